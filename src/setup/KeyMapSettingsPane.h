#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

/**
    The "Keymap" page: JUCE's key-mapping editor on the application's mapping
    set, with its reset-to-defaults button. The application stores every change.
*/
class KeyMapSettingsPane final : public juce::Component
{
public:
    explicit KeyMapSettingsPane (juce::KeyPressMappingSet& mappings);

    juce::KeyMappingEditorComponent& getEditor() noexcept { return keyMappingEditor; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    juce::KeyMappingEditorComponent keyMappingEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyMapSettingsPane)
};
