#pragma once

#include <juce_core/juce_core.h>

#include <chrono>

namespace Ashmere
{
// One lock for every window and process on this file. flock, not fcntl (which JUCE's
// InterProcessLock takes): an fcntl lock belongs to the whole process, so two windows of one
// process would both hold it, and closing either would drop it for both.
//
// flock gives a released lock to whoever asks next, not to whoever waited longest (blocking
// waiters too), so a writer changing back to back takes it again between a window's polls. A
// writer that cannot take it at once therefore waits in line: in an entry file beside the lock,
// named by when it came and held with a flock of its own while it waits. Nobody takes the lock
// while a writer that came earlier still waits. The line only orders; the flock on the lock file
// alone keeps writers apart, also from copies of the plug-in that know no line.
class ScopedFavoritesLock
{
public:
    ScopedFavoritesLock (const juce::File& lockFile, std::chrono::milliseconds wait);
    ~ScopedFavoritesLock();

    bool held = true;
    // Held for real, not gone ahead without a lock: no other writer is at work.
    bool exclusive = false;

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (ScopedFavoritesLock)
};

// For tests: called on each turn of a wait for the favourites lock, once the writer stands in line
// and before it sleeps, so that a test can have another writer release the lock and ask for it
// again between two turns of a waiter.
namespace FavoritesLockWaitProbe
{
void set (void (*probe)());
}
} // namespace Ashmere
