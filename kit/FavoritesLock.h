#pragma once

#include <juce_core/juce_core.h>

#include <chrono>

namespace Ashmere
{
// One lock for every window and process on this file. flock, not fcntl (which JUCE's
// InterProcessLock takes): an fcntl lock belongs to the whole process, so two windows of one
// process would both hold it, and closing either would drop it for both.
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
} // namespace Ashmere
