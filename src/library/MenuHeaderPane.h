#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The strip below the logo with the add button and, where asked for, the menu button. */
class MenuHeaderPane final : public juce::Component
{
public:
    /** The buttons trigger "Setup Library..." and "Show Menu" through the command manager. */
    MenuHeaderPane (juce::ApplicationCommandManager& commandManager, bool showMenuButton);

    juce::DrawableButton& getAddButton() noexcept  { return addButton; }
    juce::DrawableButton& getMenuButton() noexcept { return menuButton; }

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void updateIcons();

    juce::DrawableButton menuButton { "menu", juce::DrawableButton::ImageFitted };
    juce::DrawableButton addButton { "add", juce::DrawableButton::ImageFitted };
    bool menuButtonShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuHeaderPane)
};
