/*
 * Hosts JUCE's key-mapping editor inset by a margin on the window background, and gives the editor
 * the look-and-feel's colours at construction and after every look-and-feel change.
 */
#include "setup/KeyMapSettingsPane.h"

namespace
{
    constexpr int margin = 16;
}

KeyMapSettingsPane::KeyMapSettingsPane (juce::KeyPressMappingSet& mappings)
    : keyMappingEditor (mappings, true)
{
    addAndMakeVisible (keyMappingEditor);
    lookAndFeelChanged();
}

void KeyMapSettingsPane::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void KeyMapSettingsPane::resized()
{
    // Clamped at 0, so a pane narrower or shorter than twice the margin gives the editor no
    // negative size.
    keyMappingEditor.setBounds (margin, margin, juce::jmax (getWidth() - 2 * margin, 0),
                                juce::jmax (getHeight() - 2 * margin, 0));
}

void KeyMapSettingsPane::lookAndFeelChanged()
{
    // The editor's tree is private; setColours reaches it as well.
    keyMappingEditor.setColours (findColour (juce::KeyMappingEditorComponent::backgroundColourId),
                                 findColour (juce::KeyMappingEditorComponent::textColourId));
    repaint();
}
