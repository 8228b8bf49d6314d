#pragma once

#include "library/FileListBarLook.h"

#include "app/AppGlobals.h"
#include "library/FileListModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The bar above the file list that renames all selected rows at once: a
    prefix put before every name and a find-and-replace of the first
    occurrence of the target in every name. "Enter" renames, "Undo" undoes the
    last rename, and the close button triggers "Show rename bar".

    The file list pane keeps the bar's copy of the selected rows up to date and
    fills the fields when the selection changes. Message thread only.
*/
class BatchRenamePane final : public juce::Component,
                              public juce::ChangeListener
{
public:
    //==============================================================================
    /** The bar's title, drawn in bold type on a slightly darker band. */
    using TitleLabel = FileListBarLook::TitleLabel;

    //==============================================================================
    BatchRenamePane (AppGlobals& globals, FileListModel& model);
    ~BatchRenamePane() override;

    /** Keeps a copy of the table's selected rows, the rows "Enter" renames. */
    void setSelectedRows (const juce::SparseSet<int>& rows);

    /** The rows "Enter" renames. */
    const juce::SparseSet<int>& getSelectedRows() const noexcept { return selectedRows; }

    /** Sets the texts of the Prefix, Target and Change to fields. */
    void setFieldTexts (const juce::String& prefix, const juce::String& target, const juce::String& changeTo);

    /** Enables the fields and "Enter" when a row is selected, and "Undo" when
        the model can undo a rename.
    */
    void updateEnabledStates();

    /** Renames the selected rows with the texts of the three fields, or tells
        the user why it cannot. What "Enter" does.
    */
    void renameSelectedRows();

    /** Undoes the last rename when the model can. What "Undo" does. */
    void undoLastRename();

    /** Refreshes the enabled states after every change of the model. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    /** Called with every message box just before the bar shows it. */
    std::function<void (const juce::MessageBoxOptions& options)> onMessageBoxShown;

    TitleLabel& getTitleLabel() noexcept                { return titleLabel; }
    juce::Label& getPrefixLabel() noexcept              { return prefixLabel; }
    juce::Label& getTargetLabel() noexcept              { return targetLabel; }
    juce::Label& getChangeToLabel() noexcept            { return changeToLabel; }
    juce::Label& getPrefixField() noexcept              { return prefixField; }
    juce::Label& getTargetField() noexcept              { return targetField; }
    juce::Label& getChangeToField() noexcept            { return changeToField; }
    juce::TextButton& getEnterButton() noexcept         { return enterButton; }
    juce::TextButton& getUndoButton() noexcept          { return undoButton; }
    juce::DrawableButton& getCloseButton() noexcept     { return closeButton; }

private:
    void showWarning (const juce::String& message);

    FileListModel& model;
    juce::SparseSet<int> selectedRows;

    TitleLabel titleLabel;
    juce::Label prefixLabel, targetLabel, changeToLabel;
    juce::Label prefixField, targetField, changeToField;
    juce::TextButton enterButton { "Enter" };
    juce::TextButton undoButton { "Undo" };
    juce::DrawableButton closeButton { "close", juce::DrawableButton::ImageFitted };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BatchRenamePane)
};
