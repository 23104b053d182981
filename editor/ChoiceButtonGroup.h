#pragma once

#include "editor/PostedRefresh.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A row of text buttons over one choice parameter. A click writes that choice as one host
// gesture; the lit button always follows the parameter, whoever wrote it, through a refresh on
// the message thread (a click never lights its button directly).
class ChoiceButtonGroup : public juce::Component,
                          public juce::AudioProcessorValueTreeState::Listener
{
public:
    ChoiceButtonGroup (juce::AudioProcessorValueTreeState& apvts, const juce::String& paramID,
                       const juce::StringArray& choices);
    ~ChoiceButtonGroup() override;

    void resized() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Lights exactly the button of the parameter's current index (none when out of range).
    void updateToggleStates();

    juce::AudioProcessorValueTreeState& apvts;
    const juce::String paramID;
    juce::OwnedArray<juce::TextButton> buttons;

    // Pixels between adjacent button bodies; set before the row is first laid out.
    int gap = 3;

private:
    void select (int index);

    PostedRefresh toggleRefresh;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceButtonGroup)
};
