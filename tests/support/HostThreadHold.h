#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <thread>

// Holds a host's thread inside the first change of the parameter it listens to after `armed`
// (only off the message thread) until `released`, then for `lingerAfterRelease`, so that a test
// can act while that thread is half-way through a call.
struct HostThreadHold : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override
    {
        if (! armed || juce::MessageManager::getInstance()->isThisTheMessageThread() || held.exchange (true))
            return;
        while (! released)
            std::this_thread::yield();
        std::this_thread::sleep_for (lingerAfterRelease);
    }
    void parameterGestureChanged (int, bool) override {}

    std::atomic<bool> armed { false }, held { false }, released { false };
    std::chrono::microseconds lingerAfterRelease { 0 };
};
