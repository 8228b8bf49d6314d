#include "app/AppGlobals.h"
#include "app/SettingsKeys.h"

#include "support/TestSupport.h"

using wavebay::test::TemporaryFolder;

namespace
{
    struct SettingsFixture : public testing::Test
    {
        TemporaryFolder temp;
        juce::File settingsFile = temp.getChildFile ("Olmo/Varnix Wavebay/settings.xml");
    };
}

// Without a settings file every key is absent and takes its default; nothing is written.
TEST_F (SettingsFixture, FirstStartHasDefaultsAndWritesNothing)
{
    {
        AppGlobals globals (settingsFile);

        EXPECT_TRUE (globals.settings.getAllProperties().getAllKeys().isEmpty());
        EXPECT_EQ (globals.lookAndFeel.getColourScheme(), 0);
        EXPECT_EQ (AppLookAndFeel::colourSchemeNames[globals.lookAndFeel.getColourScheme()], "Dark");
        EXPECT_TRUE (globals.settings.getBoolValue (SettingsKeys::playerLoop, true));
        EXPECT_TRUE (globals.settings.getBoolValue (SettingsKeys::fileListHandleMultiMono, true));
        EXPECT_FALSE (globals.settings.getBoolValue (SettingsKeys::fileListShowUnsupportedFiles, false));
        EXPECT_EQ (globals.settings.getXmlValue (SettingsKeys::library), nullptr);
        EXPECT_EQ (globals.formatManager.getNumKnownFormats(), 0);

        // One native device type and nothing else.
        const auto& types = globals.audioDeviceManager.getAvailableDeviceTypes();
        ASSERT_EQ (types.size(), 1);
        EXPECT_EQ (types[0]->getTypeName(), "ALSA");
    }

    EXPECT_FALSE (settingsFile.exists());
}

// The globals name their services' objects: the panes and the models share one of each.
TEST (AppGlobals, NamesTheObjectsOfItsServices)
{
    TemporaryFolder temp;
    AppGlobals globals (temp.getChildFile ("settings.xml"));

    EXPECT_EQ (&globals.settings, &globals.services.settings);
    EXPECT_EQ (&globals.formatManager, &globals.services.formatManager);
    EXPECT_EQ (&globals.notificationCenter, &globals.services.notificationCenter);
    EXPECT_EQ (&globals.clipboard, &globals.services.clipboard);
    EXPECT_EQ (AppGlobals::unreadableSettingsCopy (globals.settings.getFile()),
               AppServices::unreadableSettingsCopy (globals.settings.getFile()));
}

// Scheme indexes out of range are clamped.
TEST (AppLookAndFeel, SchemeIndexIsClamped)
{
    AppLookAndFeel lookAndFeel;
    const std::vector<std::pair<int, int>> cases { { -5, 0 }, { 0, 0 }, { 1, 1 }, { 3, 3 }, { 17, 3 } };

    for (const auto& [requested, expected] : cases)
    {
        lookAndFeel.setColourScheme (requested);
        EXPECT_EQ (lookAndFeel.getColourScheme(), expected) << "requested " << requested;
    }

    lookAndFeel.setColourScheme (3);
    EXPECT_EQ (lookAndFeel.findColour (juce::Toolbar::separatorColourId), lookAndFeel.findColour (juce::Label::textColourId));
}

// The table header follows each scheme, and its sort arrow is drawn in the
// header's text colour, which shows on a dark header as on a light one.
TEST (AppLookAndFeel, TableHeaderFollowsTheSchemeWithAVisibleSortArrow)
{
    AppLookAndFeel lookAndFeel;

    for (int scheme = 0; scheme < AppLookAndFeel::colourSchemeNames.size(); ++scheme)
    {
        SCOPED_TRACE (AppLookAndFeel::colourSchemeNames[scheme].toStdString());
        lookAndFeel.setColourScheme (scheme);

        juce::TableHeaderComponent header;
        header.setLookAndFeel (&lookAndFeel);
        header.addColumn ("Name", 1, 120);
        header.setSize (120, 24);
        header.setSortColumnId (1, true);

        const auto background = lookAndFeel.findColour (juce::TableHeaderComponent::backgroundColourId);
        const auto text = lookAndFeel.findColour (juce::TableHeaderComponent::textColourId);
        EXPECT_EQ (background, lookAndFeel.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground));
        EXPECT_GT (std::abs (background.getPerceivedBrightness() - text.getPerceivedBrightness()), 0.4f) << "text readable on its header";

        juce::Image image (juce::Image::RGB, 120, 24, true);
        {
            juce::Graphics g (image);
            header.paintEntireComponent (g, false);
        }

        // The arrow sits in the right-hand square: its darkest or lightest pixel
        // stands out from the header's background as the text does.
        auto strongest = 0.0f;

        // (Above the header's bottom line and left of its column separator.)
        for (int y = 2; y < 20; ++y)
            for (int x = 120 - 14; x < 120 - 2; ++x)
                strongest = std::max (strongest, std::abs (image.getPixelAt (x, y).getPerceivedBrightness() - background.getPerceivedBrightness()));

        EXPECT_GT (strongest, 0.25f) << "the sort arrow cannot be seen";
        header.setLookAndFeel (nullptr);
    }
}
