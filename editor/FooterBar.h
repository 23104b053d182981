#pragma once

#include "kit/HeldValueAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The strip along the bottom of the window with the MIX and OUTPUT knobs, placed as a pair
// around an anchor x that the window sets.
class FooterBar : public juce::Component
{
public:
    explicit FooterBar (juce::AudioProcessorValueTreeState& apvts);
    ~FooterBar() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Centres the knob pair on x (in the footer's coordinates); the same x again does nothing.
    void setAnchorX (int x);

private:
    juce::AudioProcessorValueTreeState& apvts;
    int anchorX = -1;
    juce::Slider mixKnob;
    juce::Slider outputKnob;
    juce::Label mixLabel { juce::String(), "MIX" };
    juce::Label outputLabel { juce::String(), "OUTPUT" };
    std::unique_ptr<Ashmere::HeldValueSliderAttachment> mixAttachment;
    std::unique_ptr<Ashmere::HeldValueSliderAttachment> outputAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterBar)
};
