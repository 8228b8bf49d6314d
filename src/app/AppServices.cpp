#include "app/AppServices.h"

AppServices::AppServices (const juce::File& settingsFile)
    : settings (settingsFile, juce::PropertiesFile::Options())
{
    if (! settings.isValidFile() && settingsFile.existsAsFile())
        settingsFile.copyFileTo (unreadableSettingsCopy (settingsFile));
}

AppServices::~AppServices()
{
    // Every listener is destroyed before the services; the properties file
    // writes pending changes as it goes.
    jassert (notificationCenter.getNumListeners() == 0);
}

juce::File AppServices::unreadableSettingsCopy (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".unreadable");
}
