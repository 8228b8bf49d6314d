#pragma once

#include "app/AppGlobals.h"
#include "library/FileListModel.h"

/**
    The "Misc." page: the colour scheme and three options of the file list.
    A choice takes effect at once; the scheme is stored under "ColourScheme",
    the list options by the model.
*/
class MiscSettingsPane final : public juce::Component
{
public:
    MiscSettingsPane (AppGlobals& globals, FileListModel& fileListModel);

    juce::ComboBox& getColourSchemeBox() noexcept          { return colourSchemeBox; }
    juce::ToggleButton& getShowUnsupportedToggle() noexcept { return showUnsupportedToggle; }
    juce::ToggleButton& getRecurseToggle() noexcept        { return recurseToggle; }
    juce::ToggleButton& getMultiMonoToggle() noexcept      { return multiMonoToggle; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    AppGlobals& appGlobals;
    FileListModel& fileListModel;
    juce::Label colourSchemeLabel;
    juce::ComboBox colourSchemeBox;
    juce::ToggleButton showUnsupportedToggle { "Show unsupported files" };
    juce::ToggleButton recurseToggle { "Automatically load items in subfolders" };
    juce::ToggleButton multiMonoToggle { "Display a set of multimono files as a single item" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiscSettingsPane)
};
