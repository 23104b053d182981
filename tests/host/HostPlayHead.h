#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The test host's transport: always playing in 4/4 at a fixed tempo, from a start position in
// quarter notes, advanced by the host after every block it renders.
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    HostPlayHead (double sampleRate, double bpm, double startQuarters);

    juce::Optional<PositionInfo> getPosition() const override;
    void advance (int numSamples) noexcept;

private:
    double sampleRate;
    double bpm;
    double startQuarters;
    juce::int64 samplePosition = 0;
};
