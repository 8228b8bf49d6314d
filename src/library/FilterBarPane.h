#pragma once

#include "library/FileListBarLook.h"

#include "app/AppGlobals.h"
#include "library/FileListModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The bar above the file list where the user types the filter words of the
    file list model, picks an earlier filter text from a drop-down, and reads
    how many rows are shown. Its close button triggers "Show filter bar".

    The filter is applied 500 ms after the last edit of the filter text, at once
    on Return or when the editor loses the focus, and at once when an entry of
    the history box is chosen. It filters only while the bar is visible (its
    owner also tells the model when the bar starts out hidden). Message thread
    only.
*/
class FilterBarPane final : public juce::Component,
                            public juce::Timer
{
public:
    //==============================================================================
    /** The bar's title, drawn in bold type on a slightly darker band. */
    using TitleLabel = FileListBarLook::TitleLabel;

    //==============================================================================
    /** Shows "<n> items" ("1 item" for one), n being the model's number of rows, and follows the model. */
    class FileListStatusLabel final : public juce::Label,
                                      public juce::ChangeListener
    {
    public:
        explicit FileListStatusLabel (FileListModel& model);
        ~FileListStatusLabel() override;

        /** Refreshes the text from the model. */
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    private:
        void updateText();

        FileListModel& model;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileListStatusLabel)
    };

    //==============================================================================
    /** How long after the last edit the filter is applied. */
    static constexpr int filterDelayMs = 500;

    /** The editor shows the model's filter text and the history box its history. */
    FilterBarPane (AppGlobals& globals, FileListModel& model);
    ~FilterBarPane() override;

    /** Stops the timer and gives the editor's trimmed text to the model when it
        differs from the model's filter text; the history box is then refilled.
    */
    void applyFilter();

    /** Applies the filter once the editor has been left alone for a while. */
    void timerCallback() override;

    /** The model's rows are filtered only while the bar is visible; the words
        stay in the editor (and in the model) while it is hidden.
    */
    void visibilityChanged() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    TitleLabel& getTitleLabel() noexcept                { return titleLabel; }
    juce::TextEditor& getFilterEditor() noexcept        { return filterEditor; }
    juce::ComboBox& getHistoryBox() noexcept            { return historyBox; }
    FileListStatusLabel& getStatusLabel() noexcept      { return statusLabel; }
    juce::DrawableButton& getCloseButton() noexcept     { return closeButton; }

private:
    void fillHistoryBox();
    void historyEntryChosen();

    FileListModel& model;

    TitleLabel titleLabel;
    juce::TextEditor filterEditor;
    juce::ComboBox historyBox;
    FileListStatusLabel statusLabel;
    juce::DrawableButton closeButton { "close", juce::DrawableButton::ImageFitted };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterBarPane)
};
