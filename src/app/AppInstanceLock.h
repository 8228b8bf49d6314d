#pragma once

#include <juce_core/juce_core.h>

/**
    Keeps a second copy of the program from running for the same user: an
    exclusive, non-blocking advisory lock on the user's settings folder, held
    for the lock object's lifetime and released by the system if the process
    dies.

    JUCE's own single-instance check locks one fixed file under /var/tmp for
    every user of the machine, so a copy run by one user (or a lock file that
    user left behind) would stop every other user's copy from starting.
*/
class AppInstanceLock final
{
public:
    /** Tries to take the lock on the folder. */
    explicit AppInstanceLock (const juce::File& folder);
    ~AppInstanceLock();

    /** True when this process holds the lock. */
    bool isHeld() const noexcept { return held; }

    /** True when another process holds it. When the folder cannot be opened at
        all (it could not be created) nobody can hold it, and this is false.
    */
    bool isHeldElsewhere() const noexcept { return heldElsewhere; }

private:
    int descriptor = -1;
    bool held = false;
    bool heldElsewhere = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppInstanceLock)
};
