#pragma once

#include "engine/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// A transport the test drives itself, reported the way a host's play head reports it.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    void setPlaying (double bpm, double quarters);
    void setStopped (double bpm, double quarters);

    PositionInfo info;
    bool reportsPosition = true;
};

// Lays out the buses as a host does (mono or stereo in and out), announces the rate and block
// size and prepares. Returns false when the layout was refused.
bool prepareProcessor (OndrelAudioProcessor& processor, double sampleRate, int blockSize, int numChannels = 2);

// Sets a parameter by its plain value through the host-notifying call, as automation does.
void setPlain (OndrelAudioProcessor& processor, const juce::String& id, float plainValue);
float rawValue (OndrelAudioProcessor& processor, const juce::String& id);

// Every band at depth 0, so only the crossover acts on the audio.
void setAllDepths (OndrelAudioProcessor& processor, float depth);

void processBuffer (OndrelAudioProcessor& processor, juce::AudioBuffer<float>& buffer);

// Runs one block of `numSamples` of the constant `value` and returns channel 0 after processing.
std::vector<float> processConstant (OndrelAudioProcessor& processor, int numChannels, int numSamples, float value = 0.0f);
