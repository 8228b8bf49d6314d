#pragma once

#include "app/AppGlobals.h"
#include "library/FolderTreeViewItem.h"
#include "library/LibraryRepository.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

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
