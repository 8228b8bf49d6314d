/*
 * Builds and runs the folder tree. rebuild() deletes every item and makes one FolderTreeViewItem
 * per FolderNode from the repository. It then finds the selection, the context item, the openness
 * and the scroll position again by identifier string, because the old item pointers are gone.
 * Items report clicks, drags and selection changes through the OwnerMethods overrides, which pass
 * them on to the callbacks the pane sets. During a file drag from outside, the highlighter
 * outlines the row under the pointer and the HoverDetector opens a closed row the pointer rests
 * on; on exit or drop the outline goes back to the context item.
 */
#include "library/FolderTreeView.h"

//==============================================================================
void FolderTreeView::HoverDetector::hover (FolderTreeViewItem* item)
{
    // Each fileDragMove over the same row returns here, so the timer is not restarted and the wait
    // counts from when the pointer first reached that row.
    if (item == hoveredItem)
        return;

    hoveredItem = item;

    // startTimer restarts the countdown, so moving to another row waits the full hoverTimeMs
    // again.
    if (item != nullptr)
        startTimer (hoverTimeMs);
    else
        stopTimer();
}

void FolderTreeView::HoverDetector::stop()
{
    hoveredItem = nullptr;
    stopTimer();
}

void FolderTreeView::HoverDetector::timerCallback()
{
    // Copied before stop() clears hoveredItem; stop() also ends the timer, so each wait fires at
    // most once.
    auto* item = hoveredItem;
    stop();

    if (item != nullptr && onHoverTimeout != nullptr)
        onHoverTimeout (*item);
}

//==============================================================================
FolderTreeView::ItemHighlighter::ItemHighlighter()
{
    // Clicks and drops pass through the outline to the rows beneath it.
    setInterceptsMouseClicks (false, false);
}

void FolderTreeView::ItemHighlighter::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::TreeView::dragAndDropIndicatorColourId, true));
    // Inset by one pixel so the 2 px stroke stays inside the bounds; jmax keeps the size from
    // going negative on a tiny component.
    g.drawRoundedRectangle (1.0f, 1.0f,
                            (float) juce::jmax (0, getWidth() - 2), (float) juce::jmax (0, getHeight() - 2),
                            3.0f, 2.0f);
}

//==============================================================================
FolderTreeView::FolderTreeView (AppGlobals& appGlobals, LibraryRepository& libraryRepository)
    : globals (appGlobals), repository (libraryRepository)
{
    // rootItem is a member, so the tree only borrows it; the destructor detaches it before
    // deleting its children.
    setRootItem (&rootItem);
    setRootItemVisible (false);
    setDefaultOpenness (false);
    setMultiSelectEnabled (false);

    addChildComponent (highlighter);
    // Rows opened this way stay open after the drag ends.
    hoverDetector.onHoverTimeout = [] (FolderTreeViewItem& item)
    {
        if (! item.isOpen())
            item.setOpen (true);
    };
    // Listening to child components too lets mouseUp see releases that land on rows as well as on
    // empty space.
    addMouseListener (this, true);
    lookAndFeelChanged();
}

FolderTreeView::~FolderTreeView()
{
    removeMouseListener (this);
    hoverDetector.stop();
    lastReportedItem = nullptr;
    contextItem = nullptr;
    // Detached and emptied only after the hover timer and the two raw item pointers are cleared,
    // so nothing is left pointing at deleted items.
    setRootItem (nullptr);
    rootItem.clearSubItems();
}

void FolderTreeView::addItemsFor (juce::TreeViewItem& parentItem, const FolderNode& node)
{
    auto* item = new FolderTreeViewItem (node.folder);
    parentItem.addSubItem (item);

    for (const auto* child : node.children)
        addItemsFor (*item, *child);
}

bool FolderTreeView::rebuild()
{
    // Taken before clearSubItems, because the openness state and identifier strings come from the
    // old items.
    const auto openness = rootItem.getOpennessState();
    const auto scrollPosition = getViewport()->getViewPosition();
    const auto* selected = getFirstSelectedFolderItem();
    const auto selectedId = selected != nullptr ? selected->getItemIdentifierString() : juce::String();
    const auto contextId = contextItem != nullptr ? contextItem->getItemIdentifierString() : juce::String();

    // The items go now; the ones reported or remembered are found again below.
    lastReportedItem = nullptr;
    contextItem = nullptr;
    hoverDetector.stop();
    // Deletes every item, which is why the hover target, lastReportedItem and contextItem are
    // cleared just above.
    rootItem.clearSubItems();

    for (const auto* libraryFolder : repository.getLibraryFolders())
        addItemsFor (rootItem, *libraryFolder);

    // The new item starts unselected and lastReportedItem is null, so onSelectionChanged fires
    // again even when the same folder is selected anew.
    if (selectedId.isNotEmpty())
        if (auto* item = findItemFromIdentifierString (selectedId))
            item->setSelected (true, true, juce::sendNotification);

    setContextItem (contextId.isNotEmpty() ? dynamic_cast<FolderTreeViewItem*> (findItemFromIdentifierString (contextId))
                                           : nullptr);

    // Example: if the selected folder left the library, its identifier finds nothing and the first
    // library folder is selected instead; with no library folders nothing is selected and rebuild
    // returns false.
    if (getNumSelectedItems() == 0 && rootItem.getNumSubItems() > 0)
        rootItem.getSubItem (0)->setSelected (true, true, juce::sendNotification);

    if (openness != nullptr)
        rootItem.restoreOpennessState (*openness);

    // Restored after the openness, so the content height it scrolls within is already back.
    getViewport()->setViewPosition (scrollPosition);

    placeHighlighter();
    return getNumSelectedItems() > 0;
}

FolderTreeViewItem* FolderTreeView::findItemForFolder (const juce::File& folder) const
{
    // Walks down one level per pass, following only the first child that equals folder or contains
    // it, so a single branch is visited; a level with no such child ends the walk with null.
    const juce::TreeViewItem* level = &rootItem;

    while (level != nullptr)
    {
        const juce::TreeViewItem* next = nullptr;

        for (int i = 0; i < level->getNumSubItems(); ++i)
        {
            auto* item = dynamic_cast<FolderTreeViewItem*> (level->getSubItem (i));

            if (item == nullptr)
                continue;

            if (item->getFolder() == folder)
                return item;

            if (folder.isAChildOf (item->getFolder()))
            {
                next = item;
                break;
            }
        }

        level = next;
    }

    return nullptr;
}

FolderTreeViewItem* FolderTreeView::getFirstSelectedFolderItem() const
{
    return dynamic_cast<FolderTreeViewItem*> (getSelectedItem (0));
}

void FolderTreeView::setContextItem (FolderTreeViewItem* item)
{
    contextItem = item;
    placeHighlighter();
}

void FolderTreeView::placeHighlighter()
{
    placeHighlighterOver (contextItem);
}

void FolderTreeView::placeHighlighterOver (FolderTreeViewItem* item)
{
    if (item == nullptr)
    {
        highlighter.setVisible (false);
        return;
    }

    // withHeight limits the outline to the item's own row.
    highlighter.setBounds (item->getItemPosition (true).withHeight (item->getItemHeight()));
    highlighter.setVisible (true);
    // toFront(false) keeps the outline above the row components without taking keyboard focus.
    highlighter.toFront (false);
}

FolderTreeViewItem* FolderTreeView::getItemAtPoint (juce::Point<int> point) const
{
    // getItemAt goes by y alone; the position check then rejects points in the indent or past the
    // row's width, which is the width of icon and name.
    auto* item = dynamic_cast<FolderTreeViewItem*> (getItemAt (point.y));

    if (item == nullptr || ! item->getItemPosition (true).withHeight (item->getItemHeight()).contains (point))
        return nullptr;

    return item;
}

bool FolderTreeView::isInterestedInFileDrag (const juce::StringArray& files)
{
    return isInterestedInFiles != nullptr && isInterestedInFiles (files);
}

void FolderTreeView::followFileDrag (int x, int y)
{
    auto* item = getItemAtPoint ({ x, y });
    placeHighlighterOver (item);
    hoverDetector.hover (item);
    // Clamping x 30 px inside the right edge keeps a pointer near that edge from scrolling the
    // tree sideways; near the top or bottom edge it scrolls vertically.
    getViewport()->autoScroll (juce::jmin (x, getWidth() - 30), y, 20, 10);
}

void FolderTreeView::fileDragEnter (const juce::StringArray&, int x, int y)
{
    followFileDrag (x, y);
}

void FolderTreeView::fileDragMove (const juce::StringArray&, int x, int y)
{
    followFileDrag (x, y);
}

void FolderTreeView::fileDragExit (const juce::StringArray&)
{
    hoverDetector.stop();
    placeHighlighter();
}

void FolderTreeView::filesDropped (const juce::StringArray& files, int x, int y)
{
    hoverDetector.stop();
    // Sends the outline back to the context item, or hides it when there is none.
    placeHighlighter();

    // A drop beside or below the rows goes nowhere.
    if (auto* item = getItemAtPoint ({ x, y }))
        if (onFilesDropped != nullptr)
            onFilesDropped (*item, files);
}

AppGlobals& FolderTreeView::getAppGlobals()
{
    return globals;
}

void FolderTreeView::requestContextMenu (FolderTreeViewItem* item)
{
    if (onContextMenu != nullptr)
        onContextMenu (item);
}

void FolderTreeView::itemSelectionChangedInTree (FolderTreeViewItem& item, bool isNowSelected)
{
    // Only changes of the reported item get through: a repeat select of lastReportedItem is
    // dropped, and so is a deselect of any other item.
    if (isNowSelected && &item != lastReportedItem)
    {
        lastReportedItem = &item;

        if (onSelectionChanged != nullptr)
            onSelectionChanged (&item);
    }
    else if (! isNowSelected && &item == lastReportedItem)
    {
        lastReportedItem = nullptr;

        if (onSelectionChanged != nullptr)
            onSelectionChanged (nullptr);
    }
}

void FolderTreeView::requestItemDrag (FolderTreeViewItem& item)
{
    if (onDragItem != nullptr)
        onDragItem (item);
}

void FolderTreeView::lookAndFeelChanged()
{
    juce::TreeView::lookAndFeelChanged();
    // Same colour as unselected rows in paintItem, so the rows blend into the tree.
    setColour (juce::TreeView::backgroundColourId, getLookAndFeel().findColour (juce::ListBox::backgroundColourId));
}

void FolderTreeView::mouseUp (const juce::MouseEvent& e)
{
    // Rows handle their own clicks; a right click below or beside them asks
    // for the menu without a folder.
    if (dynamic_cast<FolderTreeViewItem::Layer*> (e.originalComponent) != nullptr
        || e.originalComponent->findParentComponentOfClass<FolderTreeViewItem::Layer>() != nullptr)
        return;

    if (! FolderTreeViewItem::isPopupMenuClick (e.mods))
        return;

    // getItemAt goes by y only, so a menu click to the right of a row's name counts as on the row
    // and asks for no menu here.
    if (getItemAt (e.getEventRelativeTo (this).y) == nullptr)
        requestContextMenu (nullptr);
}
