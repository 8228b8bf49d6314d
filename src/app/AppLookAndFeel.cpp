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

    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i))
            window->sendLookAndFeelChange();
}
