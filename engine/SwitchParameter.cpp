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

namespace
{
// The text is `word` in any case. Compared byte by byte: JUCE 7.0.5's toLowerCase steps past the
// end of a text that is not valid UTF-8, and the words are ASCII.
bool isWord (const juce::String& text, const char* word)
{
    const auto* bytes = text.toRawUTF8();
    for (; *word != 0; ++bytes, ++word)
    {
        const auto byte = *bytes >= 'A' && *bytes <= 'Z' ? (char) (*bytes - 'A' + 'a') : *bytes;
        if (byte != *word)
            return false;
    }
    return *bytes == 0;
}
} // namespace

float SwitchParameter::getValueForText (const juce::String& text) const
{
    for (const auto* on : { "on", "yes", "true" })
        if (isWord (text, on))
            return 1.0f;
    for (const auto* off : { "off", "no", "false" })
        if (isWord (text, off))
            return 0.0f;

    // JUCE reads the whole number's integer part, so 0.7 is off.
    const auto number = readParameterNumber (text);
    if (std::isnan (number))
        return getValue();
    return std::trunc (number) != 0.0 ? 1.0f : 0.0f;
}
