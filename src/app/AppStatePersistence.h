#pragma once

#include "app/AppGlobals.h"

/**
    Stores the two pieces of state that the application persists as they
    change: the key mappings and the audio device's explicit setup.
    Message thread only.
*/
namespace AppStatePersistence
{
    /** Stores the key mappings' differences from the defaults (a "KEYMAPPINGS"
        element based on the defaults) under "KeyMappingSet".
    */
    void storeKeyMappings (AppGlobals& globals);

    /** Stores the device manager's explicit setup ("DEVICESETUP") under
        "DeviceState". Nothing is stored while no device was explicitly chosen.
    */
    void storeDeviceState (AppGlobals& globals);
}
