#include "MessageLoop.h"

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own single-step dispatcher (modal loops are off in this build, so no runDispatchLoopUntil).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace TestSupport
{
void runPendingMessages()
{
    for (int guard = 0; guard < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++guard)
    {
    }
}
} // namespace TestSupport
