#include "SwitchParameter.h"

#include "FiniteParameters.h"

#include <cmath>

SwitchParameter::SwitchParameter (const juce::ParameterID& id, const juce::String& name, bool defaultValue)
    : juce::AudioParameterBool (id, name, defaultValue),
      held (defaultValue ? 1.0f : 0.0f)
{
}

SwitchParameter& SwitchParameter::operator= (bool newValue)
{
    if (get() != newValue)
        setValueNotifyingHost (newValue ? 1.0f : 0.0f);
    return *this;
}

float SwitchParameter::getValue() const
{
    return held.load();
}

void SwitchParameter::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;
    held.store (newValue >= 0.5f ? 1.0f : 0.0f);
    valueChanged (get());
}

float SwitchParameter::getValueForText (const juce::String& text) const
{
    const auto word = text.toLowerCase();
    for (const auto* on : { "on", "yes", "true" })
        if (word == on)
            return 1.0f;
    for (const auto* off : { "off", "no", "false" })
        if (word == off)
            return 0.0f;

    // JUCE reads the whole number's integer part, so 0.7 is off.
    const auto number = readParameterNumber (text);
    if (std::isnan (number))
        return getValue();
    return std::trunc (number) != 0.0 ? 1.0f : 0.0f;
}
