/*
 * Takes an exclusive, non-blocking flock on an open descriptor of the folder and keeps that
 * descriptor open while the lock is held, since closing it releases the lock.
 */
#include "app/AppInstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

AppInstanceLock::AppInstanceLock (const juce::File& folder)
{
    descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (descriptor < 0)
        return;

    if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
    {
        held = true;
        return;
    }

    // EWOULDBLOCK means another process holds the lock; any other failure leaves heldElsewhere
    // false.
    heldElsewhere = (errno == EWOULDBLOCK);
    ::close (descriptor);
    descriptor = -1;
}

AppInstanceLock::~AppInstanceLock()
{
    if (descriptor >= 0)
        ::close (descriptor);
}
