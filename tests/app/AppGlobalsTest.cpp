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
