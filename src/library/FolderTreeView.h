#pragma once

#include "AppGlobals.h"
#include "LibraryRepository.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

//==============================================================================
/**
    One folder of the folder tree. Paints its icon and name, and takes the
    mouse through its row component, so that a click selects on release and a
    right click asks for a context menu without selecting.
*/
class FolderTreeViewItem final : public juce::TreeViewItem
{
public:
    /** What an item needs from the tree it belongs to; the tree implements it. */
    class OwnerMethods
    {
    public:
        virtual ~OwnerMethods() = default;

        /** The application globals. */
        virtual AppGlobals& getAppGlobals() = 0;

        /** Asks for the context menu of the item. */
        virtual void requestContextMenu (FolderTreeViewItem* item) = 0;

        /** Reports a change of the item's selection. */
        virtual void itemSelectionChangedInTree (FolderTreeViewItem& item, bool isNowSelected) = 0;

        /** Asks for an outgoing drag of the item's folder. */
        virtual void requestItemDrag (FolderTreeViewItem& item) = 0;
    };

    /** The row component of an item: transparent, it receives the row's mouse events. */
    class Layer final : public juce::Component
    {
    public:
        explicit Layer (FolderTreeViewItem& ownerItem);

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        FolderTreeViewItem& item;
        bool dragRequested = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Layer)
    };

    /** Called with the item and the edited name when the inline name editor closes. */
    using NameEditedCallback = std::function<void (FolderTreeViewItem& item, const juce::String& newName)>;

    /** Row height of every item. */
    static constexpr int itemHeight = 20;

    explicit FolderTreeViewItem (const juce::File& folder);
    ~FolderTreeViewItem() override;

    /** The folder this item shows. */
    const juce::File& getFolder() const noexcept { return folder; }

    /** Makes the item show another folder (after a rename). */
    void setFolder (const juce::File& newFolder);

    /** The owner of this item, or null while it belongs to no tree. */
    OwnerMethods* getOwner() const;

    /** Opens the inline name editor over the row; when it closes (Return, Escape
        or loss of focus) the text is posted to onEdited and the editor goes.
        Does nothing when the item has no row component (e.g. a closed parent).
    */
    void showNameEditor (NameEditedCallback onEdited);

    /** The inline name editor's label while it is open, else null. */
    juce::Label* getNameEditor() const noexcept { return nameEditor.get(); }

    /** The row component while the row exists, else null. */
    Layer* getLayer() const noexcept { return layer.getComponent(); }

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    int getItemHeight() const override;
    int getItemWidth() const override;
    bool canBeSelected() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    bool customComponentUsesTreeViewMouseHandler() const override;
    void itemSelectionChanged (bool isNowSelected) override;
    void paintItem (juce::Graphics& g, int width, int height) override;

private:
    struct SharedResources;

    void closeNameEditor();

    juce::File folder;
    std::unique_ptr<juce::Label> nameEditor;
    juce::Component::SafePointer<Layer> layer;
    juce::SharedResourcePointer<SharedResources> shared;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderTreeViewItem)
};

//==============================================================================
/**
    The tree of library folders. Builds itself from the repository on
    rebuild(), keeping openness, selection and the context menu's item, and
    reports what happens through callbacks set by the pane.
*/
class FolderTreeView final : public juce::TreeView,
                             public FolderTreeViewItem::OwnerMethods
{
public:
    /** The invisible root of the tree. */
    class HiddenRootTVItem final : public juce::TreeViewItem
    {
    public:
        HiddenRootTVItem() = default;

        bool mightContainSubItems() override { return true; }
        juce::String getUniqueName() const override { return "root"; }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HiddenRootTVItem)
    };

    /** Opens the item that a drag from outside rests on for a while. */
    class HoverDetector final : public juce::Timer
    {
    public:
        HoverDetector() = default;

        /** How long a drag must rest on a closed folder before it opens. */
        static constexpr int hoverTimeMs = 500;

        /** Waits anew when item differs from the one waited for; null stops. */
        void hover (FolderTreeViewItem* item);

        /** Forgets the item and stops waiting. */
        void stop();

        /** Called with the item when the drag has rested on it long enough. */
        std::function<void (FolderTreeViewItem& item)> onHoverTimeout;

        void timerCallback() override;

    private:
        FolderTreeViewItem* hoveredItem = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverDetector)
    };

    /** The outline drawn over one item, e.g. the one a context menu belongs to. */
    class ItemHighlighter final : public juce::Component
    {
    public:
        ItemHighlighter();
        void paint (juce::Graphics& g) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemHighlighter)
    };

    FolderTreeView (AppGlobals& globals, LibraryRepository& repository);
    ~FolderTreeView() override;

    /** Builds the tree again from the repository and returns true when an item
        is selected afterwards. Keeps openness, selection and the context item;
        selects the first library folder when the old selection is gone.
    */
    bool rebuild();

    /** The item of folder, found by walking down from the root, or null. */
    FolderTreeViewItem* findItemForFolder (const juce::File& folder) const;

    /** The first selected item, or null. */
    FolderTreeViewItem* getFirstSelectedFolderItem() const;

    /** The item a context menu is open for, or null. */
    FolderTreeViewItem* getContextItem() const noexcept { return contextItem; }

    /** Makes item (may be null) the context item and places the highlighter over it. */
    void setContextItem (FolderTreeViewItem* item);

    /** The highlighter, for checking where it is. */
    const ItemHighlighter& getItemHighlighter() const noexcept { return highlighter; }

    AppGlobals& getAppGlobals() override;
    void requestContextMenu (FolderTreeViewItem* item) override;
    void itemSelectionChangedInTree (FolderTreeViewItem& item, bool isNowSelected) override;
    void requestItemDrag (FolderTreeViewItem& item) override;

    /** The item whose row holds the point (in this component), or null. */
    FolderTreeViewItem* getItemAtPoint (juce::Point<int> point) const;

    void lookAndFeelChanged() override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    std::function<void (FolderTreeViewItem* item)> onContextMenu;
    std::function<void (FolderTreeViewItem* item)> onSelectionChanged;
    std::function<void (FolderTreeViewItem& item)> onDragItem;
    std::function<bool (const juce::StringArray& paths)> isInterestedInFiles;
    std::function<void (FolderTreeViewItem& item, const juce::StringArray& paths)> onFilesDropped;

private:
    void addItemsFor (juce::TreeViewItem& parentItem, const FolderNode& node);
    void placeHighlighter();
    void placeHighlighterOver (FolderTreeViewItem* item);
    void followFileDrag (int x, int y);

    AppGlobals& globals;
    LibraryRepository& repository;
    ItemHighlighter highlighter;
    HoverDetector hoverDetector;
    HiddenRootTVItem rootItem;
    FolderTreeViewItem* lastReportedItem = nullptr;
    FolderTreeViewItem* contextItem = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderTreeView)
};
