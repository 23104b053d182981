#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace Ashmere
{
// Slider and button attachments that show the value the parameter holds. JUCE 7.0.5's own
// attachments show whatever normalised value reached the parameter's listeners, and its
// setValueNotifyingHost passes on a value the parameter refused: a NaN from a host made a slider
// post change messages for ever, an infinity moved it to an end of its range. Everything else
// (ranges, texts, gestures, undo) is JUCE's attachment.
class HeldValueSliderAttachment : private juce::Slider::Listener
{
public:
    HeldValueSliderAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Slider& slider);
    ~HeldValueSliderAttachment() override;

private:
    void showHeldValue();
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { attachment.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { attachment.endGesture(); }

    juce::Slider& slider;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (HeldValueSliderAttachment)
};

class HeldValueButtonAttachment : private juce::Button::Listener
{
public:
    HeldValueButtonAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Button& button);
    ~HeldValueButtonAttachment() override;

private:
    void showHeldValue();
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (HeldValueButtonAttachment)
};
} // namespace Ashmere
