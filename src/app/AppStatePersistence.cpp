/*
 * Serialises the key mappings and audio device state to XML and writes them into the settings
 * under their SettingsKeys entries. Nothing is written when there is no XML.
 */
#include "app/AppStatePersistence.h"

#include "app/SettingsKeys.h"

void AppStatePersistence::storeKeyMappings (AppGlobals& globals)
{
    if (auto* mappings = globals.commandManager.getKeyMappings())
        if (const auto xml = mappings->createXml (true))
            globals.settings.setValue (SettingsKeys::keyMappingSet, xml.get());
}

void AppStatePersistence::storeDeviceState (AppGlobals& globals)
{
    if (const auto xml = globals.audioDeviceManager.createStateXml())
        globals.settings.setValue (SettingsKeys::deviceState, xml.get());
}
