/*
 * One row of the folder tree. It draws the folder's icon and name, dimming the name while the
 * clipboard holds it as cut. A transparent Layer over the row turns presses, drags and releases
 * into requests to the owner, which is the tree view cast to OwnerMethods; each such call checks
 * for null, so an item outside a tree does nothing. showNameEditor puts an editable Label over the
 * name and reports the typed text in a posted call, finding the item again by identifier because a
 * rebuild may have replaced it in between.
 */
#include "library/FolderTreeViewItem.h"

//==============================================================================
/** What all items share: the item font and the folder icon, made once. */
struct FolderTreeViewItem::SharedResources
{
    static constexpr int iconSize = 18;

    SharedResources()
    {
        // Cleared to transparent, so the icon stays valid but empty when the look and feel has no
        // folder drawable.
        folderIcon = juce::Image (juce::Image::ARGB, iconSize, iconSize, true);

        if (const auto* drawable = juce::LookAndFeel::getDefaultLookAndFeel().getDefaultFolderImage())
        {
            juce::Graphics g (folderIcon);
            // onlyReduceInSize: a drawable under 18 px keeps its size and is centred; a larger one
            // is scaled down to fit.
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
    // Reset on each press, so one press can request at most one drag.
    dragRequested = false;
}

void FolderTreeViewItem::Layer::mouseDrag (const juce::MouseEvent& e)
{
    // Ignores menu clicks and movement that JUCE does not yet count as a drag.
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
bool FolderTreeViewItem::isPopupMenuClick (const juce::ModifierKeys& mods)
{
    // Ctrl with any button counts as a menu click as well.
    return mods.isPopupMenu() || mods.isCtrlDown();
}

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
    // getUniqueName and getItemWidth both depend on folder, so the tree must lay out again.
    treeHasChanged();
    repaintItem();
}

FolderTreeViewItem::OwnerMethods* FolderTreeViewItem::getOwner() const
{
    return dynamic_cast<OwnerMethods*> (getOwnerView());
}

// Shows the open button only when children already exist, since the tree adds every item when it
// is built.
bool FolderTreeViewItem::mightContainSubItems()          { return getNumSubItems() > 0; }
juce::String FolderTreeViewItem::getUniqueName() const   { return folder.getFullPathName(); }
int FolderTreeViewItem::getItemHeight() const            { return itemHeight; }
bool FolderTreeViewItem::canBeSelected() const           { return true; }
// False: the Layer receives mouse events itself, which is why Layer::mouseUp does the selecting.
bool FolderTreeViewItem::customComponentUsesTreeViewMouseHandler() const { return false; }

int FolderTreeViewItem::getItemWidth() const
{
    // 20 px for the icon plus 4 px of padding; a name 60.4 px wide gives 20 + 60 + 4 = 84.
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
    // Selected rows take the popup-menu highlight colours.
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

    // s is the side of the icon square: the smaller of width - 2 and height - 2. Example: a 200 x
    // 22 row gives s = 20, icon area (2, 2, 18, 18), gap 2, and text from x 23, 176 wide.
    const auto s = juce::jmin (juce::jmax (0, width - 2), juce::jmax (0, height - 2));
    const auto iconArea = juce::Rectangle<int> (2, 2, juce::jmax (0, s - 2), juce::jmax (0, height - 4));
    const auto& icon = shared->folderIcon;
    // Centred in its area without scaling.
    g.drawImageAt (icon, iconArea.getCentreX() - icon.getWidth() / 2, iconArea.getCentreY() - icon.getHeight() / 2);

    // The gap shrinks to zero when the row has no room past the icon.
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
    // At most one editor per item.
    closeNameEditor();

    auto* tree = getOwnerView();

    // A row has its component only while it is in view: a folder just created
    // far down a long tree is scrolled to first.
    if (tree != nullptr)
        tree->scrollToKeepItemVisible (this);

    auto* row = tree != nullptr ? tree->getItemComponent (this) : nullptr;

    if (row == nullptr)
        return;

    auto* viewport = tree->getViewport();
    const auto itemX = getItemPosition (false).getX();
    const auto textStart = itemX + itemHeight;

    // Scrolls left when the start of the name is hidden, so the editor opens in view.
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
    // Runs to the visible right edge, but is never narrower than itemHeight.
    label.setBounds (textStart, 0, juce::jmax (itemHeight, visibleRight - textStart), row->getHeight());

    // The SafePointer turns null if the tree is deleted before the posted call runs.
    const juce::Component::SafePointer<juce::TreeView> safeTree (tree);
    const auto identifier = getItemIdentifierString();
    // Only compared with the found item's editor; it is read only after that match proves the
    // label still exists.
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
            // The text is read first, because closing destroys the label.
            found->closeNameEditor();

            if (onEdited != nullptr)
                onEdited (*found, newName);
        });
    };

    label.showEditor();
}
