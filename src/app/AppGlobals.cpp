#include "AppGlobals.h"

AppGlobals::AppGlobals (const juce::File& settingsFile)
    : settings (settingsFile, juce::PropertiesFile::Options())
{
    if (! settings.isValidFile() && settingsFile.existsAsFile())
        settingsFile.copyFileTo (unreadableSettingsCopy (settingsFile));
}

AppGlobals::~AppGlobals()
{
    // Every listener is destroyed before the bundle; the properties file
    // writes pending changes as it goes.
    jassert (notificationCenter.getNumListeners() == 0);
}

juce::File AppGlobals::unreadableSettingsCopy (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".unreadable");
}
