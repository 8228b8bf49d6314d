/*
 * Shows a resizable 1280×960 window centred on screen, whose content only paints the title in
 * 24-point text, centred over the look and feel's background colour.
 */
#include "ShellWindow.h"

namespace
{
    constexpr int defaultWidth = 1280;
    constexpr int defaultHeight = 960;

    class ShellContent final : public juce::Component
    {
    public:
        explicit ShellContent (const juce::String& titleToShow) : title (titleToShow) {}

        void paint (juce::Graphics& g) override
        {
            g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
            g.setColour (findColour (juce::Label::textColourId));
            g.setFont (juce::Font (24.0f));
            g.drawText (title, getLocalBounds(), juce::Justification::centred);
        }

    private:
        juce::String title;
    };
}

ShellWindow::ShellWindow (const juce::String& title, AppGlobals& globals)
    : juce::DocumentWindow (title,
                            globals.lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    // With false, the window does not follow the content's size; centreWithSize below sets the
    // size instead.
    setContentOwned (new ShellContent (title), false);
    setResizable (true, false);
    centreWithSize (defaultWidth, defaultHeight);
    setVisible (true);
}

void ShellWindow::closeButtonPressed()
{
    // getInstance is null when no application object exists; then the click does nothing.
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}
