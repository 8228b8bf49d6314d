/*
 * Builds the services from the settings file; every other member uses its default or in-class
 * initialiser.
 */
#include "app/AppGlobals.h"

AppGlobals::AppGlobals (const juce::File& settingsFile)
    : services (settingsFile)
{
}
