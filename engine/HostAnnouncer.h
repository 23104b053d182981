#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Tells the host again, from the message thread and shortly after, the values the plug-in gave
// its own parameters: a linked band's mirrored values, a crossover the spacing rule pushed, the
// values given back on unlink, and a switch or choice that held a value in between as the value
// it stepped to. JUCE 7.0.5's VST3 and LV2 wrappers drop every notification made while they apply
// a change from the host, so the host's view and automation would keep stale values.
//
// Marking is lock-free and allocation-free, for the audio thread, where LV2 applies host changes.
// The announcement is a plain value change without a gesture; a parameter that no longer holds
// the value we wrote (the host set it since) is left alone, and the host echoing the value back
// changes nothing, so nothing loops.
class HostAnnouncer : private juce::AudioProcessorParameter::Listener
{
public:
    // Constructed after the processor's parameters exist; may be destroyed on any thread, before
    // the parameters.
    explicit HostAnnouncer (juce::AudioProcessor& processor);
    ~HostAnnouncer() override;

    // Call right after the plug-in wrote `parameter` itself; any thread.
    void announceLater (juce::AudioProcessorParameter& parameter) noexcept;

    // Ends the announcing, from any thread: afterwards no announcement runs. Waits only for one
    // that is under way. The processor calls this first when it is destroyed.
    void close();

private:
    class Poller;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    const juce::Array<juce::AudioProcessorParameter*> parameters;
    juce::ReferenceCountedObjectPtr<Poller> poller;

    JUCE_DECLARE_NON_COPYABLE (HostAnnouncer)
};
