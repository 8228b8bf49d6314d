/*
 * Builds the header strip above the folder tree: an add button and an optional menu button, each
 * firing an application command through the given command manager. Both icons are drawn as paths
 * in black and then recoloured to the look and feel's button text colour. The icons are rebuilt
 * whenever the look and feel changes, so they follow the scheme. resized lays the buttons out left
 * to right as squares, with the menu button first when it is shown.
 */
#include "library/MenuHeaderPane.h"

#include "app/AppCommands.h"

namespace
{
    /** The add button's icon: a folder outline with a plus sign, in black. */
    std::unique_ptr<juce::Drawable> makeAddIcon (juce::Colour colour)
    {
        juce::Path folder;
        folder.startNewSubPath (2.0f, 6.0f);
        folder.lineTo (2.0f, 21.0f);
        folder.lineTo (22.0f, 21.0f);
        folder.lineTo (22.0f, 8.0f);
        folder.lineTo (11.0f, 8.0f);
        folder.lineTo (9.0f, 5.0f);
        folder.lineTo (3.0f, 5.0f);
        folder.closeSubPath();

        juce::Path plus;
        plus.startNewSubPath (12.0f, 11.0f);
        plus.lineTo (12.0f, 18.0f);
        plus.startNewSubPath (8.5f, 14.5f);
        plus.lineTo (15.5f, 14.5f);

        juce::Path both;
        // DrawablePath only fills its path, so the outlines are turned into stroked shapes first;
        // the plus gets a heavier stroke than the folder.
        juce::PathStrokeType (1.5f).createStrokedPath (both, folder);
        juce::Path plusStroke;
        juce::PathStrokeType (2.0f).createStrokedPath (plusStroke, plus);
        both.addPath (plusStroke);

        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath (both);
        drawable->setFill (colour);
        return drawable;
    }

    /** The menu button's icon: three horizontal bars. */
    std::unique_ptr<juce::Drawable> makeMenuIcon (juce::Colour colour)
    {
        juce::Path bars;

        for (auto y : { 6.0f, 11.0f, 16.0f })
            bars.addRoundedRectangle (4.0f, y, 16.0f, 2.2f, 1.0f);

        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath (bars);
        drawable->setFill (colour);
        return drawable;
    }
}

MenuHeaderPane::MenuHeaderPane (juce::ApplicationCommandManager& commandManager, bool showMenuButton)
    : menuButtonShown (showMenuButton)
{
    // The final true lets the button take its tooltip from the command's description.
    addButton.setCommandToTrigger (&commandManager, AppCommands::setupLibrary, true);
    menuButton.setCommandToTrigger (&commandManager, AppCommands::showMenu, true);

    // The icons sit inset in their buttons.
    addButton.setEdgeIndent (3);
    menuButton.setEdgeIndent (3);

    addAndMakeVisible (addButton);
    // The menu button is added hidden and shown only when asked for; resized then skips it when it
    // is not shown.
    addChildComponent (menuButton);
    menuButton.setVisible (menuButtonShown);

    updateIcons();
}

void MenuHeaderPane::updateIcons()
{
    const auto colour = getLookAndFeel().findColour (juce::TextButton::textColourOffId);

    // The icon is drawn in black and then has black swapped for the look and feel's colour.
    const auto addIcon = makeAddIcon (juce::Colours::black);
    addIcon->replaceColour (juce::Colours::black, colour);
    addButton.setImages (addIcon.get());

    const auto menuIcon = makeMenuIcon (juce::Colours::black);
    menuIcon->replaceColour (juce::Colours::black, colour);
    menuButton.setImages (menuIcon.get());
}

void MenuHeaderPane::lookAndFeelChanged()
{
    updateIcons();
    repaint();
}

void MenuHeaderPane::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void MenuHeaderPane::resized()
{
    // Square buttons with room around them, apart from the pane's edge and
    // from each other, so the two never read as one.
    constexpr int margin = 6, gap = 8;
    // For example, a height of 32 gives 26-pixel squares at y = 3.
    const auto side = juce::jmax (0, getHeight() - 6);
    const auto y = (getHeight() - side) / 2;
    auto x = margin;

    const auto place = [&] (juce::DrawableButton& button)
    {
        // Each button gets at most the width left. For example, with a width of 40 and the menu
        // shown, the menu button sits at x = 6 with width 26, and the add button shrinks to width
        // 0.
        const auto width = juce::jlimit (0, side, getWidth() - margin - x);
        button.setBounds (x, y, width, side);
        x += width + gap;
    };

    if (menuButtonShown)
        place (menuButton);

    place (addButton);
}
