#include "SwitchParameter.h"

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
