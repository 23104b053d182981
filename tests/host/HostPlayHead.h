#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The test host's transport: always playing, from a start position in quarter notes, advanced by
// the host after every block it renders, with a tempo map (a tempo from quarter 0 and later
// changes) and one time signature. Its time in samples counts from quarter 0, as a host's
// timeline does. Tempos are given per quarter note.
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    enum class Report
    {
        // Tempo per quarter and the position in quarters, bar start and bar, as VST3 hosts give.
        musicalPosition,
        // Some hosts place a block only by its time in samples and the tempo.
        timeAndTempoOnly,
        // What JUCE's LV2 host can send of a host that has no beat position: tempo per quarter
        // note (Ardour's default pulse), time signature, time in samples and bar, no quarters.
        lv2ClientPosition
    };

    HostPlayHead (double sampleRate, double bpm, double startQuarters, Report report = Report::musicalPosition,
                  juce::AudioPlayHead::TimeSignature signature = {});

    // From `quarters` on, the tempo is `bpm`; changes are added in song order.
    void changeTempoAt (double quarters, double bpm);
    // Jumps to `quarters`, as a locate during playback does.
    void locate (double quarters);

    // Time of a song position, in samples since quarter 0.
    double sampleAt (double quarters) const;

    juce::Optional<PositionInfo> getPosition() const override;
    void advance (int numSamples) noexcept;

private:
    struct TempoChange
    {
        double quarters;
        double bpm;
    };

    double quartersAt (juce::int64 sample) const;
    const TempoChange& tempoAt (double quarters) const;

    double sampleRate;
    std::vector<TempoChange> tempoMap;
    Report report;
    juce::AudioPlayHead::TimeSignature signature;
    juce::int64 samplePosition = 0;
};
