#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// JUCE 7.0.5 calls a timer with its timer lock released, so a timer stopped on another thread may
// still be called once, and a timer that an instance owns can reach it while another thread
// destroys it. Here the two places where this plug-in works around that.

// Takes the hold out of `holder`, which may be the last on an object whose timer has just been
// stopped. Off the message thread the hold goes there in a posted message, behind any call JUCE
// has dispatched already; if the message loop is quitting, JUCE's shutdown frees it.
void releaseHoldOnMessageThread (juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject>&& hold);

template <typename Object>
void releaseOnMessageThread (juce::ReferenceCountedObjectPtr<Object>& holder)
{
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> hold (holder.get());
    holder = nullptr;
    releaseHoldOnMessageThread (std::move (hold));
}

// The parameter state flushes its parameter values into its tree from a timer of its own, which a
// thread destroying the instance can neither stop nor wait for. The instance stops that timer
// and runs its ticks from a timer it can close.
namespace ParameterStateTimer
{
// Stops the parameter state's timer; returns the interval it had, for the first tick.
int takeOver (juce::AudioProcessorValueTreeState& state);

// One tick of the parameter state's timer (message thread): its flush, and the interval its own
// rule chooses for the next tick after one of `intervalMs`.
int tick (juce::AudioProcessorValueTreeState& state, int intervalMs);
} // namespace ParameterStateTimer

// For tests: a tick of an instance's state work or announcer calls the probe first, before it
// takes the lock a deletion waits on, so a test can hold the message thread in a tick JUCE has
// dispatched and that has not yet begun its work while another thread deletes the instance.
namespace TimerEntryProbe
{
enum class InstanceTimer
{
    stateWork,
    announcer
};

void set (void (*probe) (InstanceTimer));
void call (InstanceTimer timer);
} // namespace TimerEntryProbe
