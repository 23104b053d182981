#include "FiniteParameters.h"

#include <cmath>

namespace
{
// JUCE 7.0.5 keeps setValue and the stored value private in AudioParameterFloat and
// AudioParameterChoice, so a subclass cannot pass an accepted value on to the base; an explicit
// instantiation may name private members, which gives the subclass the base's own storage.
template <typename Tag, typename Tag::Pointer pointer>
struct ExposeStoredValue
{
    friend typename Tag::Pointer storedValue (Tag) { return pointer; }
};

struct FloatValue
{
    using Pointer = std::atomic<float> juce::AudioParameterFloat::*;
    friend Pointer storedValue (FloatValue);
};

struct ChoiceValue
{
    using Pointer = std::atomic<float> juce::AudioParameterChoice::*;
    friend Pointer storedValue (ChoiceValue);
};

template struct ExposeStoredValue<FloatValue, &juce::AudioParameterFloat::value>;
template struct ExposeStoredValue<ChoiceValue, &juce::AudioParameterChoice::value>;
} // namespace

// Both bodies are JUCE 7.0.5's own, behind the finiteness check.
void FiniteFloatParameter::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;
    (this->*storedValue (FloatValue {})) = convertFrom0to1 (newValue);
    valueChanged (get());
}

void FiniteChoiceParameter::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;
    (this->*storedValue (ChoiceValue {})) = convertFrom0to1 (newValue);
    valueChanged (getIndex());
}
