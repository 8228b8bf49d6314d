#include "app/AppLookAndFeel.h"

const juce::StringArray AppLookAndFeel::colourSchemeNames { "Dark", "Midnight", "Grey", "Light" };

AppLookAndFeel::AppLookAndFeel()
{
    setColourScheme (0);
}

void AppLookAndFeel::setColourScheme (int index)
{
    colourScheme = juce::jlimit (0, colourSchemeNames.size() - 1, index);

    switch (colourScheme)
    {
        case 1:  LookAndFeel_V4::setColourScheme (getMidnightColourScheme()); break;
        case 2:  LookAndFeel_V4::setColourScheme (getGreyColourScheme()); break;
        case 3:  LookAndFeel_V4::setColourScheme (getLightColourScheme()); break;
        default: LookAndFeel_V4::setColourScheme (getDarkColourScheme()); break;
    }

    setColour (juce::Toolbar::separatorColourId, findColour (juce::Label::textColourId));

    // Table headers (the file list's) follow the scheme; JUCE leaves them light grey in every one.
    const auto& scheme = getCurrentColourScheme();
    using UI = ColourScheme::UIColour;
    setColour (juce::TableHeaderComponent::backgroundColourId, scheme.getUIColour (UI::widgetBackground));
    setColour (juce::TableHeaderComponent::textColourId, scheme.getUIColour (UI::defaultText));
    setColour (juce::TableHeaderComponent::outlineColourId, scheme.getUIColour (UI::outline));
    setColour (juce::TableHeaderComponent::highlightColourId, scheme.getUIColour (UI::highlightedFill));

    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i))
            window->sendLookAndFeelChange();
}

void AppLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                            int /*columnId*/, int width, int height, bool isMouseOver, bool isMouseDown,
                                            int columnFlags)
{
    const auto highlight = header.findColour (juce::TableHeaderComponent::highlightColourId);

    if (isMouseDown)
        g.fillAll (highlight);
    else if (isMouseOver)
        g.fillAll (highlight.withMultipliedAlpha (0.625f));

    auto area = juce::Rectangle<int> (width, height).reduced (4, 0);
    const auto textColour = header.findColour (juce::TableHeaderComponent::textColourId);

    if ((columnFlags & (juce::TableHeaderComponent::sortedForwards | juce::TableHeaderComponent::sortedBackwards)) != 0)
    {
        juce::Path sortArrow;
        sortArrow.addTriangle (0.0f, 0.0f,
                               0.5f, (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0 ? -0.8f : 0.8f,
                               1.0f, 0.0f);

        g.setColour (textColour.withMultipliedAlpha (0.6f));
        g.fillPath (sortArrow, sortArrow.getTransformToScaleToFit (area.removeFromRight (height / 2).reduced (2).toFloat(), true));
    }

    const auto pointHeight = (float) height * 0.5f;
    g.setColour (textColour);
    g.setFont (juce::Font (pointHeight, juce::Font::bold).withPointHeight (pointHeight));
    g.drawFittedText (columnName, area, juce::Justification::centredLeft, 1);
}
