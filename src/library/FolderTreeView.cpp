#include "FolderTreeView.h"

//==============================================================================
/** What all items share: the item font and the folder icon, made once. */
struct FolderTreeViewItem::SharedResources
{
    static constexpr int iconSize = 18;

    SharedResources()
    {
        folderIcon = juce::Image (juce::Image::ARGB, iconSize, iconSize, true);

        if (const auto* drawable = juce::LookAndFeel::getDefaultLookAndFeel().getDefaultFolderImage())
        {
            juce::Graphics g (folderIcon);
            drawable->drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, (float) iconSize, (float) iconSize),
                                  juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                                  1.0f);
        }
    }

    juce::Font font { 14.0f };
    juce::Image folderIcon;
};

//==============================================================================
FolderTreeViewItem::Layer::Layer (FolderTreeViewItem& ownerItem)
    : item (ownerItem)
{
    setOpaque (false);
}

void FolderTreeViewItem::Layer::mouseDown (const juce::MouseEvent&)
{
    dragRequested = false;
}

namespace
{
    /** The right button, or the control key with the left one: what opens a context menu. */
    bool isPopupMenuClick (const juce::ModifierKeys& mods)
    {
        return mods.isPopupMenu() || mods.isCtrlDown();
    }
}

void FolderTreeViewItem::Layer::mouseDrag (const juce::MouseEvent& e)
{
    if (dragRequested || isPopupMenuClick (e.mods) || ! e.mouseWasDraggedSinceMouseDown())
        return;

    dragRequested = true;

    if (auto* owner = item.getOwner())
        owner->requestItemDrag (item);
}

void FolderTreeViewItem::Layer::mouseUp (const juce::MouseEvent& e)
{
    auto* owner = item.getOwner();

    if (owner == nullptr)
        return;

    if (isPopupMenuClick (e.mods))
        owner->requestContextMenu (&item);
    else if (e.getDistanceFromDragStart() <= 3)
        item.setSelected (true, true, juce::sendNotification);
}

//==============================================================================
FolderTreeViewItem::FolderTreeViewItem (const juce::File& folderToShow)
    : folder (folderToShow)
{
}

FolderTreeViewItem::~FolderTreeViewItem()
{
    nameEditor.reset();
}

void FolderTreeViewItem::setFolder (const juce::File& newFolder)
{
    folder = newFolder;
    treeHasChanged();
    repaintItem();
}

FolderTreeViewItem::OwnerMethods* FolderTreeViewItem::getOwner() const
{
    return dynamic_cast<OwnerMethods*> (getOwnerView());
}

bool FolderTreeViewItem::mightContainSubItems()          { return getNumSubItems() > 0; }
juce::String FolderTreeViewItem::getUniqueName() const   { return folder.getFullPathName(); }
int FolderTreeViewItem::getItemHeight() const            { return itemHeight; }
bool FolderTreeViewItem::canBeSelected() const           { return true; }
bool FolderTreeViewItem::customComponentUsesTreeViewMouseHandler() const { return false; }

int FolderTreeViewItem::getItemWidth() const
{
    return 20 + juce::roundToInt (shared->font.getStringWidthFloat (folder.getFileName())) + 4;
}

std::unique_ptr<juce::Component> FolderTreeViewItem::createItemComponent()
{
    auto newLayer = std::make_unique<Layer> (*this);
    layer = newLayer.get();
    return newLayer;
}

void FolderTreeViewItem::itemSelectionChanged (bool isNowSelected)
{
    if (auto* owner = getOwner())
        owner->itemSelectionChangedInTree (*this, isNowSelected);
}

void FolderTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    auto* tree = getOwnerView();

    if (tree == nullptr)
        return;

    const auto isItemSelected = isSelected();
    const auto background = tree->findColour (isItemSelected ? (int) juce::PopupMenu::highlightedBackgroundColourId
                                                             : (int) juce::ListBox::backgroundColourId, true);
    auto textColour = tree->findColour (isItemSelected ? (int) juce::PopupMenu::highlightedTextColourId
                                                       : (int) juce::Label::textColourId, true);

    // A folder that was cut stays dimmed until it is pasted or the clipboard changes.
    if (auto* owner = getOwner())
    {
        const auto& clipboard = owner->getAppGlobals().clipboard;
        const auto files = clipboard.getItemAs<CbFileList> (AppClipboard::fileList);
        const auto marker = clipboard.getItemAs<CbCutMoveMarker> (AppClipboard::cutMoveMarker);

        if (files != nullptr && marker != nullptr && marker->isCut && files->files.contains (folder))
            textColour = textColour.withAlpha ((juce::uint8) 0x80);
    }

    g.setColour (background);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 3.0f);

    const auto s = juce::jmin (juce::jmax (0, width - 2), juce::jmax (0, height - 2));
    const auto iconArea = juce::Rectangle<int> (2, 2, juce::jmax (0, s - 2), juce::jmax (0, height - 4));
    const auto& icon = shared->folderIcon;
    g.drawImageAt (icon, iconArea.getCentreX() - icon.getWidth() / 2, iconArea.getCentreY() - icon.getHeight() / 2);

    const auto gap = juce::jmax (0, juce::jmin (2, width - 2 - s));
    g.setColour (textColour);
    g.setFont (shared->font);
    g.drawText (folder.getFileName(),
                juce::Rectangle<int> (s + 1 + gap, 1, juce::jmax (0, width - 2 - s - gap), juce::jmax (0, height - 2)),
                juce::Justification::centredLeft, true);
}

void FolderTreeViewItem::closeNameEditor()
{
    nameEditor.reset();
}

void FolderTreeViewItem::showNameEditor (NameEditedCallback onEdited)
{
    closeNameEditor();

    auto* tree = getOwnerView();
    auto* row = tree != nullptr ? tree->getItemComponent (this) : nullptr;

    if (row == nullptr)
        return;

    auto* viewport = tree->getViewport();
    const auto itemX = getItemPosition (false).getX();
    const auto textStart = itemX + itemHeight;

    if (textStart < viewport->getViewPositionX())
        viewport->setViewPosition (textStart, viewport->getViewPositionY());

    const auto visibleRight = viewport->getViewPositionX() + viewport->getMaximumVisibleWidth();

    nameEditor = std::make_unique<juce::Label> ("name editor", folder.getFileName());
    auto& label = *nameEditor;
    label.setColour (juce::Label::backgroundWhenEditingColourId,
                     tree->getLookAndFeel().findColour (juce::TextEditor::backgroundColourId));
    label.setColour (juce::Label::outlineWhenEditingColourId,
                     tree->getLookAndFeel().findColour (juce::TextEditor::focusedOutlineColourId));
    label.setFont (shared->font);
    label.setEditable (true, false, false);
    row->addAndMakeVisible (label);
    label.setBounds (textStart, 0, juce::jmax (itemHeight, visibleRight - textStart), row->getHeight());

    const juce::Component::SafePointer<juce::TreeView> safeTree (tree);
    const auto identifier = getItemIdentifierString();
    auto* labelPtr = &label;

    // The label takes the typed text only after this callback (and keeps the
    // old one after Escape), so the text is read in the posted call.
    label.onEditorHide = [safeTree, identifier, labelPtr, onEdited]
    {
        juce::MessageManager::callAsync ([safeTree, identifier, labelPtr, onEdited]
        {
            if (safeTree == nullptr)
                return;

            auto* found = dynamic_cast<FolderTreeViewItem*> (safeTree->findItemFromIdentifierString (identifier));

            // A rebuild in between took the item, and its editor, away.
            if (found == nullptr || found->nameEditor.get() != labelPtr)
                return;

            const auto newName = labelPtr->getText();
            found->closeNameEditor();

            if (onEdited != nullptr)
                onEdited (*found, newName);
        });
    };

    label.showEditor();
}

//==============================================================================
void FolderTreeView::HoverDetector::hover (FolderTreeViewItem* item)
{
    if (item == hoveredItem)
        return;

    hoveredItem = item;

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
    auto* item = hoveredItem;
    stop();

    if (item != nullptr && onHoverTimeout != nullptr)
        onHoverTimeout (*item);
}

//==============================================================================
FolderTreeView::ItemHighlighter::ItemHighlighter()
{
    setInterceptsMouseClicks (false, false);
}

void FolderTreeView::ItemHighlighter::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::TreeView::dragAndDropIndicatorColourId, true));
    g.drawRoundedRectangle (1.0f, 1.0f,
                            (float) juce::jmax (0, getWidth() - 2), (float) juce::jmax (0, getHeight() - 2),
                            3.0f, 2.0f);
}

//==============================================================================
FolderTreeView::FolderTreeView (AppGlobals& appGlobals, LibraryRepository& libraryRepository)
    : globals (appGlobals), repository (libraryRepository)
{
    setRootItem (&rootItem);
    setRootItemVisible (false);
    setDefaultOpenness (false);
    setMultiSelectEnabled (false);

    addChildComponent (highlighter);
    hoverDetector.onHoverTimeout = [] (FolderTreeViewItem& item)
    {
        if (! item.isOpen())
            item.setOpen (true);
    };
    addMouseListener (this, true);
    lookAndFeelChanged();
}

FolderTreeView::~FolderTreeView()
{
    removeMouseListener (this);
    hoverDetector.stop();
    lastReportedItem = nullptr;
    contextItem = nullptr;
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
    const auto openness = rootItem.getOpennessState();
    const auto scrollPosition = getViewport()->getViewPosition();
    const auto* selected = getFirstSelectedFolderItem();
    const auto selectedId = selected != nullptr ? selected->getItemIdentifierString() : juce::String();
    const auto contextId = contextItem != nullptr ? contextItem->getItemIdentifierString() : juce::String();

    // The items go now; the ones reported or remembered are found again below.
    lastReportedItem = nullptr;
    contextItem = nullptr;
    hoverDetector.stop();
    rootItem.clearSubItems();

    for (const auto* libraryFolder : repository.getLibraryFolders())
        addItemsFor (rootItem, *libraryFolder);

    if (selectedId.isNotEmpty())
        if (auto* item = findItemFromIdentifierString (selectedId))
            item->setSelected (true, true, juce::sendNotification);

    setContextItem (contextId.isNotEmpty() ? dynamic_cast<FolderTreeViewItem*> (findItemFromIdentifierString (contextId))
                                           : nullptr);

    if (getNumSelectedItems() == 0 && rootItem.getNumSubItems() > 0)
        rootItem.getSubItem (0)->setSelected (true, true, juce::sendNotification);

    if (openness != nullptr)
        rootItem.restoreOpennessState (*openness);

    getViewport()->setViewPosition (scrollPosition);

    placeHighlighter();
    return getNumSelectedItems() > 0;
}

FolderTreeViewItem* FolderTreeView::findItemForFolder (const juce::File& folder) const
{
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

    highlighter.setBounds (item->getItemPosition (true).withHeight (item->getItemHeight()));
    highlighter.setVisible (true);
    highlighter.toFront (false);
}

FolderTreeViewItem* FolderTreeView::getItemAtPoint (juce::Point<int> point) const
{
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
    setColour (juce::TreeView::backgroundColourId, getLookAndFeel().findColour (juce::ListBox::backgroundColourId));
}

void FolderTreeView::mouseUp (const juce::MouseEvent& e)
{
    // Rows handle their own clicks; a right click below or beside them asks
    // for the menu without a folder.
    if (dynamic_cast<FolderTreeViewItem::Layer*> (e.originalComponent) != nullptr
        || e.originalComponent->findParentComponentOfClass<FolderTreeViewItem::Layer>() != nullptr)
        return;

    if (! isPopupMenuClick (e.mods))
        return;

    if (getItemAt (e.getEventRelativeTo (this).y) == nullptr)
        requestContextMenu (nullptr);
}
