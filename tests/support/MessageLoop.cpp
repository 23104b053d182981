#include "MessageLoop.h"

#include <juce_events/juce_events.h>

// JUCE 7.0.5 offers runDispatchLoopUntil only with modal loops, which the plug-in turns off;
// the Linux message loop's own dispatch step is reachable though it has no public header.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace TestSupport
{
bool runPendingMessages (int maxMilliseconds)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) maxMilliseconds;
    while (juce::Time::getMillisecondCounter() < deadline)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            return true;
    return false;
}

bool runMessagesUntil (const std::function<bool()>& condition, int maxMilliseconds)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) maxMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}
} // namespace TestSupport
