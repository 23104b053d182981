#include "FiniteParameters.h"

#include "kit/SafeXmlReader.h"

#include <cmath>
#include <limits>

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

float FiniteFloatParameter::getValueForText (const juce::String& text) const
{
    const auto number = readParameterNumber (text);
    if (std::isnan (number))
        return static_cast<const juce::AudioProcessorParameter&> (*this).getValue();
    // Clamped while still a double: a number beyond the float range would become an infinity.
    const auto& range = getNormalisableRange();
    return convertTo0to1 (static_cast<float> (juce::jlimit<double> (range.start, range.end, number)));
}

float FiniteChoiceParameter::getValueForText (const juce::String& text) const
{
    const auto index = choices.indexOf (text);
    if (index < 0)
        return static_cast<const juce::AudioProcessorParameter&> (*this).getValue();
    return convertTo0to1 (static_cast<float> (index));
}

double readParameterNumber (const juce::String& text)
{
    auto t = text.getCharPointer().findEndOfWhitespace();
    if (*t == '-' || *t == '+')
        ++t;
    if (*t == '.')
        ++t;
    if (! t.isDigit())
        return std::numeric_limits<double>::quiet_NaN();
    return Ashmere::readUntrustedNumber (text);
}
