#pragma once

#include "library/LibraryRepository.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The "Library" page: the library folders in their order, with buttons to
    add, remove and reorder them. Folders can also be dropped on the list.
    The list follows the repository's change broadcast.
*/
class LibraryRepositorySettingsPane final : public juce::Component,
                                            public juce::ListBoxModel,
                                            public juce::ChangeListener
{
public:
    /** A list box that hands external file drags to its two callbacks. */
    class FileDroppableListBox final : public juce::ListBox,
                                       public juce::FileDragAndDropTarget
    {
    public:
        /** Answers whether a drag of these paths is welcome; empty refuses all. */
        std::function<bool (const juce::StringArray&)> canAcceptFiles;

        /** Receives the dropped paths; empty ignores the drop. */
        std::function<void (const juce::StringArray&)> onFilesDropped;

        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        void filesDropped (const juce::StringArray& files, int x, int y) override;
    };

    explicit LibraryRepositorySettingsPane (LibraryRepository& repository);
    ~LibraryRepositorySettingsPane() override;

    /** Adds the folders in order, as a choice of the folder chooser or a drop
        does; the reasons for the refused ones are shown in one warning box.
    */
    void addFolders (const juce::Array<juce::File>& folders);

    /** Called with every message box just before the pane shows it. */
    std::function<void (const juce::MessageBoxOptions& options)> onMessageBoxShown;

    FileDroppableListBox& getListBox() noexcept      { return listBox; }
    juce::Label& getHintLabel() noexcept              { return hintLabel; }
    juce::DrawableButton& getAddButton() noexcept     { return addButton; }
    juce::DrawableButton& getRemoveButton() noexcept  { return removeButton; }
    juce::DrawableButton& getDownButton() noexcept    { return downButton; }
    juce::DrawableButton& getUpButton() noexcept      { return upButton; }
    const juce::StringArray& getFolderPaths() const noexcept { return folderPaths; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void reloadFolders();
    void updateButtons();

    void chooseFoldersToAdd();
    void removeSelectedFolders();
    void moveSelectedFolder (int offset);
    static bool areAllExistingFolders (const juce::StringArray& paths);

    LibraryRepository& repository;
    juce::Font rowFont;
    juce::Label titleLabel;
    juce::DrawableButton addButton { "add", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton removeButton { "remove", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton downButton { "down", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton upButton { "up", juce::DrawableButton::ImageOnButtonBackground };
    FileDroppableListBox listBox;
    juce::Label hintLabel;
    juce::StringArray folderPaths;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryRepositorySettingsPane)
};
