#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The test host's transport: always playing in 4/4 at a fixed tempo, from a start position in
// quarter notes, advanced by the host after every block it renders. Its time in samples counts
// from quarter 0, as a host's timeline does.
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    // Some hosts place a block only by its time in samples and the tempo, without a position in
    // quarters.
    enum class Report { musicalPosition, timeAndTempoOnly };

    HostPlayHead (double sampleRate, double bpm, double startQuarters, Report report = Report::musicalPosition);

    juce::Optional<PositionInfo> getPosition() const override;
    void advance (int numSamples) noexcept;

private:
    double sampleRate;
    double bpm;
    Report report;
    juce::int64 samplePosition;
};
