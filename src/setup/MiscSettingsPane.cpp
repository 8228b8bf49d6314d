/*
 * Builds the miscellaneous settings page: a colour scheme combo box and three toggles, each acting
 * as soon as it changes. The combo box sets the scheme on the shared look and feel and stores its
 * index in the settings, while each toggle passes its new state to a model setter. The layout puts
 * the combo box on the top row and stacks the toggles below a gap.
 */
#include "setup/MiscSettingsPane.h"

#include "app/SettingsKeys.h"

namespace
{
    constexpr int margin = 16;
    constexpr int rowHeight = 24;
    constexpr int labelWidth = 144;
    constexpr int comboWidth = 144;
    constexpr int gap = 16;
}

MiscSettingsPane::MiscSettingsPane (AppGlobals& globals, FileListModel& model)
    : appGlobals (globals), fileListModel (model)
{
    colourSchemeLabel.setText ("Color Scheme", juce::dontSendNotification);
    addAndMakeVisible (colourSchemeLabel);

    // Item IDs are scheme index + 1, as a combo box cannot use ID 0.
    colourSchemeBox.addItemList (AppLookAndFeel::colourSchemeNames, 1);
    // dontSendNotification keeps construction from writing the setting back.
    colourSchemeBox.setSelectedId (appGlobals.lookAndFeel.getColourScheme() + 1, juce::dontSendNotification);
    colourSchemeBox.onChange = [this]
    {
        const auto index = colourSchemeBox.getSelectedItemIndex();

        // An index of -1 means nothing is selected, so nothing is stored.
        if (index < 0)
            return;

        appGlobals.lookAndFeel.setColourScheme (index);
        appGlobals.settings.setValue (SettingsKeys::colourScheme, index);
    };
    addAndMakeVisible (colourSchemeBox);

    const auto addToggle = [this] (juce::ToggleButton& toggle, bool state, void (FileListModel::*setter) (bool))
    {
        toggle.setToggleState (state, juce::dontSendNotification);
        // The toggle is captured by reference; it is a member of this pane, so it lives as long as
        // its handler.
        toggle.onClick = [this, &toggle, setter] { (fileListModel.*setter) (toggle.getToggleState()); };
        addAndMakeVisible (toggle);
    };

    addToggle (showUnsupportedToggle, fileListModel.getShowUnsupportedFiles(), &FileListModel::setShowUnsupportedFiles);
    addToggle (recurseToggle, fileListModel.getRecurseSubfolders(), &FileListModel::setRecurseSubfolders);
    addToggle (multiMonoToggle, fileListModel.getHandleMultiMono(), &FileListModel::setHandleMultiMono);

    lookAndFeelChanged();
    setSize (600, 400);
}

void MiscSettingsPane::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void MiscSettingsPane::resized()
{
    const auto w = juce::jmax (getWidth() - 2 * margin, 0);
    const auto h = juce::jmax (getHeight() - 2 * margin, 0);
    const auto r = juce::jmin (h, rowHeight);

    const auto labelW = juce::jmin (w, labelWidth);
    colourSchemeLabel.setBounds (margin, margin, labelW, r);
    colourSchemeBox.setBounds (margin + labelW, margin, juce::jmin (w - labelW, comboWidth), r);

    // Example at 600 by 400: w is 568, h is 368 and r is 24. The toggles start at y 56 with 328
    // pixels left, each 24 high, at 56, 80 and 104. On a pane only 30 high, the gap shrinks to 6
    // and the toggles get height 0.
    auto y = margin + r + juce::jmin (h - r, gap);
    auto remaining = h - r - juce::jmin (h - r, gap);

    for (auto* toggle : { &showUnsupportedToggle, &recurseToggle, &multiMonoToggle })
    {
        const auto toggleHeight = juce::jmax (juce::jmin (remaining, rowHeight), 0);
        toggle->setBounds (margin, y, w, toggleHeight);
        toggle->changeWidthToFitText();
        // Each toggle ends a quarter wider than the width fitted to its text, at the row height.
        toggle->setSize (juce::jmax (0, (int) (toggle->getWidth() * 1.25)), toggleHeight);
        y += toggleHeight;
        remaining -= toggleHeight;
    }
}

void MiscSettingsPane::lookAndFeelChanged()
{
    // Re-runs the layout so the toggles' fitted widths are measured again with the new look and
    // feel.
    resized();
    repaint();
}
