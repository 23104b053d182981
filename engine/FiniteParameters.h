#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Float and choice parameters that keep their value when a host sends a normalised value that is
// not finite: JUCE would store a NaN as the plain value, or clamp an infinity to an end of the
// range, and either reaches the audio path. Everything a host sees stays JUCE's own.
class FiniteFloatParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

private:
    void setValue (float newValue) override;
};

class FiniteChoiceParameter final : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;

private:
    void setValue (float newValue) override;
};
