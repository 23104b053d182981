#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Float and choice parameters that keep their value when a host sends a normalised value that is
// not finite: JUCE would store a NaN as the plain value, or clamp an infinity to an end of the
// range, and either reaches the audio path. A host's text that names no usable value gives the
// value the parameter holds. Everything else a host sees stays JUCE's own.
class FiniteFloatParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

private:
    void setValue (float newValue) override;
    float getValueForText (const juce::String& text) const override;
};

class FiniteChoiceParameter final : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;

private:
    void setValue (float newValue) override;
    float getValueForText (const juce::String& text) const override;
};

// The number a host's parameter text starts with, read as the state reads numbers (JUCE's own
// reader overflows on a long exponent); NaN when the text starts with no number, or with one
// that is not finite.
double readParameterNumber (const juce::String& text);
