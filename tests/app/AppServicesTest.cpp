/*
 * Tests the settings held by AppServices against a file in a fresh temporary folder. Values set
 * through globals.settings must survive destroying AppServices and creating it again on the same
 * file. A change is written by a timer about 3000 ms later, or by the destructor if that comes
 * first. An unreadable file gives empty settings, and its bytes are copied to
 * AppServices::unreadableSettingsCopy before being overwritten. XML-valued keys whose text does
 * not parse read back as null.
 */
#include "app/AppServices.h"
#include "app/SettingsKeys.h"

#include "support/TestSupport.h"

using wavebay::test::TemporaryFolder;

namespace
{
    struct SettingsFixture : public testing::Test
    {
        TemporaryFolder temp;
        // The nested parent folders do not exist at first, so the tests that write this file
        // themselves create its parent directory first.
        juce::File settingsFile = temp.getChildFile ("Olmo/Varnix Wavebay/settings.xml");
    };

    // The description attribute holds quotes, angle brackets and an ampersand, so the round trip
    // must escape and unescape them.
    std::unique_ptr<juce::XmlElement> keyMappingsElement()
    {
        auto xml = std::make_unique<juce::XmlElement> ("KEYMAPPINGS");
        xml->setAttribute ("basedOnDefaults", true);
        auto* mapping = xml->createNewChildElement ("MAPPING");
        mapping->setAttribute ("commandId", "b");
        mapping->setAttribute ("description", "Rename \"take\" <1> & more");
        mapping->setAttribute ("key", "ctrl + R");
        return xml;
    }
}

// Every kind of value, XML elements included, survives a restart; a change made
// just before the end is written by the destructor well within the save delay.
TEST_F (SettingsFixture, ValuesOfEveryKindRoundTrip)
{
    const auto mappings = keyMappingsElement();

    {
        // Leaving this scope destroys globals, and the destructor writes the pending change, as
        // checked at 195.
        AppServices globals (settingsFile);
        globals.settings.setValue (SettingsKeys::colourScheme, 2);
        globals.settings.setValue (SettingsKeys::playerLoop, false);
        globals.settings.setValue (SettingsKeys::playerGain, -6.0206);
        globals.settings.setValue (SettingsKeys::mainWindowState, juce::String::fromUTF8 ("Ton-Aufnahme \xc3\xa4\xc3\xb6 \"1\" <2>"));
        globals.settings.setValue (SettingsKeys::keyMappingSet, mappings.get());
        EXPECT_FALSE (settingsFile.exists()); // not yet: the save is 3000 ms away
    }

    ASSERT_TRUE (settingsFile.existsAsFile());

    AppServices globals (settingsFile);
    EXPECT_EQ (globals.settings.getIntValue (SettingsKeys::colourScheme, 0), 2);
    EXPECT_FALSE (globals.settings.getBoolValue (SettingsKeys::playerLoop, true));
    // The double goes through text in the file, hence the 1e-9 tolerance.
    EXPECT_NEAR (globals.settings.getDoubleValue (SettingsKeys::playerGain), -6.0206, 1e-9);
    EXPECT_EQ (globals.settings.getValue (SettingsKeys::mainWindowState), juce::String::fromUTF8 ("Ton-Aufnahme \xc3\xa4\xc3\xb6 \"1\" <2>"));

    const auto restored = globals.settings.getXmlValue (SettingsKeys::keyMappingSet);
    ASSERT_NE (restored, nullptr);
    // With false as the second argument, attribute order must match as well as the content.
    EXPECT_TRUE (restored->isEquivalentTo (mappings.get(), false));

    // The XML value is stored as a child element, not as escaped text.
    const auto document = juce::parseXML (settingsFile);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "PROPERTIES");
    // Each setting is a VALUE child named by its "name" attribute, the same layout the
    // hand-written file at 276 uses.
    auto* value = document->getChildByAttribute ("name", SettingsKeys::keyMappingSet);
    ASSERT_NE (value, nullptr);
    ASSERT_NE (value->getFirstChildElement(), nullptr);
    EXPECT_EQ (value->getFirstChildElement()->getTagName(), "KEYMAPPINGS");
}

// A change is saved by the timer 3000 ms later, not before.
TEST_F (SettingsFixture, ChangeIsSavedAfterTheDelay)
{
    AppServices globals (settingsFile);
    // Taken before setValue, so the elapsed time measured at 228 covers the whole save delay.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    globals.settings.setValue (SettingsKeys::playerSelectMode, 2);

    wavebay::test::pumpFor (1000);
    EXPECT_FALSE (settingsFile.exists());

    // The file must appear within 15000 ms. The 2900 ms lower bound at 228 allows 100 ms of timing
    // slack against the 3000 ms delay.
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return settingsFile.existsAsFile(); }, 15000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 2900.0);
    EXPECT_FALSE (globals.settings.needsToBeSaved());
    EXPECT_TRUE (settingsFile.loadFileAsString().contains ("PlayerSelectMode"));
}

// An unreadable settings file gives defaults and is kept aside, byte for byte,
// before anything can overwrite it.
TEST_F (SettingsFixture, UnreadableFileGivesDefaultsAndIsKeptAside)
{
    // Four kinds of unreadable content: not XML, truncated XML, the wrong root element, and an
    // empty file.
    const std::vector<std::pair<const char*, juce::String>> contents {
        { "not XML at all", juce::String::fromUTF8 ("\x01\x02garbage \xc3\xa4") },
        { "truncated XML", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"ColourScheme\" val=\"3\"/>\n  <VALUE name=\"Libr" },
        { "another root element", "<?xml version=\"1.0\"?>\n<SOMETHING><VALUE name=\"ColourScheme\" val=\"3\"/></SOMETHING>" },
        { "empty file", "" },
    };

    for (const auto& [description, text] : contents)
    {
        SCOPED_TRACE (description);
        // The copy is deleted first, so a copy left by the previous case cannot satisfy the
        // comparison at 263.
        const auto copy = AppServices::unreadableSettingsCopy (settingsFile);
        copy.deleteFile();
        ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile.replaceWithText (text, false, false, nullptr));
        juce::MemoryBlock original;
        // The original bytes are read before AppServices touches the file.
        settingsFile.loadFileAsData (original);

        {
            AppServices globals (settingsFile);
            EXPECT_TRUE (globals.settings.getAllProperties().getAllKeys().isEmpty());
            EXPECT_EQ (globals.settings.getIntValue (SettingsKeys::colourScheme, 0), 0);
            // This change makes the destructor rewrite settingsFile, so the kept copy must already
            // hold the original bytes.
            globals.settings.setValue (SettingsKeys::playerLoop, false);
        }

        juce::MemoryBlock kept;
        ASSERT_TRUE (copy.loadFileAsData (kept));
        EXPECT_EQ (kept, original);

        // The new file is a readable settings file with the change.
        AppServices reread (settingsFile);
        EXPECT_TRUE (reread.settings.isValidFile());
        EXPECT_FALSE (reread.settings.getBoolValue (SettingsKeys::playerLoop, true));
    }
}

// An XML-valued key whose text does not parse is treated as absent.
TEST_F (SettingsFixture, XmlKeyThatDoesNotParseIsAbsent)
{
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
    // DeviceState unescapes to "<< >", which is not an element, and KeyMappingSet is plain text.
    // The file itself is still well-formed.
    ASSERT_TRUE (settingsFile.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n"
                                               "  <VALUE name=\"DeviceState\" val=\"&lt;&lt; &gt;\"/>\n"
                                               "  <VALUE name=\"KeyMappingSet\" val=\"nonsense\"/>\n"
                                               "</PROPERTIES>\n"));
    AppServices globals (settingsFile);
    EXPECT_TRUE (globals.settings.isValidFile());
    EXPECT_EQ (globals.settings.getXmlValue (SettingsKeys::deviceState), nullptr);
    EXPECT_EQ (globals.settings.getXmlValue (SettingsKeys::keyMappingSet), nullptr);
}
