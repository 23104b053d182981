#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// An on/off parameter that holds exactly 0 or 1 whatever finite normalised value it is sent (0.5
// and above is on; a NaN or an infinity leaves it as it is), so what a host reads back, what the
// state saves and what a restore brings back agree. JUCE 7.0.5's AudioParameterBool keeps the raw
// float and its storage is private, so the switch keeps its own and hides the members that read
// the other. Its text is read as JUCE reads it ("on", "yes", "true", "off", "no", "false" in any
// case, otherwise a number other than 0 is on); text that is none of these keeps the switch as it is.
class SwitchParameter : public juce::AudioParameterBool
{
public:
    SwitchParameter (const juce::ParameterID& id, const juce::String& name, bool defaultValue);

    bool get() const noexcept { return held.load() >= 0.5f; }
    operator bool() const noexcept { return get(); }
    SwitchParameter& operator= (bool newValue);

private:
    float getValue() const override;
    void setValue (float newValue) override;
    float getValueForText (const juce::String& text) const override;

    std::atomic<float> held;
};
