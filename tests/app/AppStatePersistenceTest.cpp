/*
 * Tests how AppStatePersistence stores key mappings and audio device state in the settings of an
 * AppGlobals. The key test registers TwoCommands so that default keys exist, then checks that only
 * the changes from those defaults are stored. The device test uses an ALSA configuration, given
 * through ALSA_CONFIG_PATH, that writes output into a WAV file. A real device can then be opened
 * and chosen without hardware. The stored DEVICESETUP element is then used to initialise a fresh
 * AppGlobals on the same settings file.
 */
#include "app/AppStatePersistence.h"
#include "app/SettingsKeys.h"

#include "support/TestSupport.h"

#include <cstdlib>

using wavebay::test::TemporaryFolder;

namespace
{
    // The commandId attribute is stored as hex text, so 340 parses it with getHexValue32; for
    // example, 100 is written as "64".
    enum CommandIds { renameCommand = 100, trashCommand = 101 };

    // A target with two commands and default keys, as the main window registers them.
    struct TwoCommands final : public juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.addArray ({ renameCommand, trashCommand }); }

        // Every id other than renameCommand gets the trash info, which is sufficient because
        // getAllCommands lists only these two ids.
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            if (id == renameCommand)
            {
                info.setInfo ("Rename", "Renames the selection", "File", 0);
                info.addDefaultKeypress (juce::KeyPress::F2Key, juce::ModifierKeys::noModifiers);
            }
            else
            {
                info.setInfo ("Move to Trash", "Moves the selection to the trash", "File", 0);
                info.addDefaultKeypress (juce::KeyPress::deleteKey, juce::ModifierKeys::noModifiers);
            }
        }

        bool perform (const InvocationInfo&) override { return true; }
    };
}

// Only the differences from the default keys are stored; after restoring the
// defaults the stored element has no mappings.
TEST (AppStatePersistence, KeyMappingsAreStoredAsDifferences)
{
    TemporaryFolder temp;
    AppGlobals globals (temp.getChildFile ("settings.xml"));
    TwoCommands commands;
    globals.commandManager.registerAllCommandsForTarget (&commands);
    auto& mappings = *globals.commandManager.getKeyMappings();

    // Ctrl+R is added next to the default F2, so rename now differs from its defaults with two
    // keys.
    mappings.addKeyPress (renameCommand, juce::KeyPress ('r', juce::ModifierKeys::ctrlModifier, 0));
    AppStatePersistence::storeKeyMappings (globals);

    auto stored = globals.settings.getXmlValue (SettingsKeys::keyMappingSet);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getTagName(), "KEYMAPPINGS");
    // One mapping child: only the changed command is written, and the unchanged trash command is
    // left out.
    EXPECT_EQ (stored->getNumChildElements(), 1) << stored->toString();
    EXPECT_EQ (stored->getChildElement (0)->getStringAttribute ("commandId").getHexValue32(), renameCommand);

    // The stored differences, restored over the defaults, give the same keys.
    juce::KeyPressMappingSet restored (globals.commandManager);
    // Defaults are applied first and the stored differences on top: F2 plus Ctrl+R gives 2 keys
    // for rename, and trash keeps its 1.
    restored.resetToDefaultMappings();
    ASSERT_TRUE (restored.restoreFromXml (*stored));
    EXPECT_EQ (restored.getKeyPressesAssignedToCommand (renameCommand).size(), 2);
    EXPECT_EQ (restored.getKeyPressesAssignedToCommand (trashCommand).size(), 1);

    mappings.resetToDefaultMappings();
    AppStatePersistence::storeKeyMappings (globals);
    stored = globals.settings.getXmlValue (SettingsKeys::keyMappingSet);
    ASSERT_NE (stored, nullptr);
    // With no differences the element is still stored, but it has no children.
    EXPECT_EQ (stored->getNumChildElements(), 0);
}

// Through the real ALSA path into a WAV file: nothing is stored until a device is
// chosen; the chosen device's state is stored and opens that device again.
TEST (AppStatePersistence, DeviceStateIsStoredOnceADeviceIsChosen)
{
    TemporaryFolder temp;
    const auto capture = temp.getChildFile ("capture.wav");
    const auto config = wavebay::test::writeFileCaptureAlsaConfig (temp.getChildFile ("asound.conf"), capture);
    ::setenv ("ALSA_CONFIG_PATH", config.getFullPathName().toRawUTF8(), 1);
    const auto settingsFile = temp.getChildFile ("settings.xml");

    {
        AppGlobals globals (settingsFile);
        auto& devices = globals.audioDeviceManager;
        // Zero inputs, two outputs, no saved state, and fall back to the default device. An empty
        // error string means success.
        EXPECT_TRUE (devices.initialise (0, 2, nullptr, true).isEmpty());
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "default");

        AppStatePersistence::storeDeviceState (globals);
        // The default device was opened but not chosen, so nothing is stored.
        EXPECT_EQ (globals.settings.getXmlValue (SettingsKeys::deviceState), nullptr);

        auto setup = devices.getAudioDeviceSetup();
        setup.outputDeviceName = "capture_file";
        // Passing true marks the device as chosen, which is what lets the following
        // storeDeviceState write its state.
        EXPECT_TRUE (devices.setAudioDeviceSetup (setup, true).isEmpty());
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);

        AppStatePersistence::storeDeviceState (globals);
        const auto stored = globals.settings.getXmlValue (SettingsKeys::deviceState);
        ASSERT_NE (stored, nullptr);
        EXPECT_EQ (stored->getTagName(), "DEVICESETUP");
        EXPECT_EQ (stored->getStringAttribute ("deviceType"), "ALSA");
        EXPECT_EQ (stored->getStringAttribute ("audioOutputDeviceName"), "capture_file");
        EXPECT_GT (stored->getDoubleAttribute ("audioDeviceRate"), 0.0);
        // The device is closed while globals still exists. The check at 391 then shows that audio
        // reached the capture file.
        devices.closeAudioDevice();
    }

    EXPECT_TRUE (capture.existsAsFile());

    AppGlobals next (settingsFile);
    const auto saved = next.settings.getXmlValue (SettingsKeys::deviceState);
    ASSERT_NE (saved, nullptr);
    // Initialising with the saved XML must reopen capture_file rather than the default device.
    EXPECT_TRUE (next.audioDeviceManager.initialise (0, 2, saved.get(), true).isEmpty());
    ASSERT_NE (next.audioDeviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (next.audioDeviceManager.getCurrentAudioDevice()->getName(), "capture_file");
    next.audioDeviceManager.closeAudioDevice();
    ::unsetenv ("ALSA_CONFIG_PATH");
}
