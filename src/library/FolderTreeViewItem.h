#pragma once

#include "app/AppGlobals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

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

    /** The right button, or the control key with the left one: what opens a context menu. */
    static bool isPopupMenuClick (const juce::ModifierKeys& mods);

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
        The row is scrolled into view first, and the editor takes the keyboard
        focus. Does nothing when the item has no row component (e.g. a closed
        parent).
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
