#include "FavoritesLock.h"

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Ashmere
{
ScopedFavoritesLock::ScopedFavoritesLock (const juce::File& lockFile, std::chrono::milliseconds wait)
{
    const auto path = lockFile.getFullPathName();
    descriptor = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0)
        descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);

    // Without a lock file, or on a file system without locks, the change goes ahead as it
    // would with one window; only a lock held by someone else stops it.
    if (descriptor < 0)
        return;

    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;)
    {
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
        {
            exclusive = true;
            return;
        }

        const auto error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK)
            return;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            held = false;
            return;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

ScopedFavoritesLock::~ScopedFavoritesLock()
{
    if (descriptor >= 0)
        ::close (descriptor);
}
} // namespace Ashmere
