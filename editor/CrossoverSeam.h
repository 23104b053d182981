#pragma once

#include "kit/HeldValueAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The strip between two band panels: a readout of one crossover frequency that is changed by
// dragging anywhere on the strip, and the switch that links the two neighbouring bands.
class CrossoverSeam : public juce::Component,
                      public juce::AudioProcessorValueTreeState::Listener
{
public:
    CrossoverSeam (juce::AudioProcessorValueTreeState& apvts, const juce::String& crossoverID,
                   const juce::String& linkID);
    ~CrossoverSeam() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // While locked (the band link is on) the frequency cannot be dragged; the link still toggles.
    void setCrossoverLocked (bool shouldBeLocked);
    bool isCrossoverLocked() const noexcept { return locked; }

    juce::Rectangle<float> getLcdArea() const noexcept { return lcdArea; }

    // The readout of a frequency: whole hertz below 1 kHz, kilohertz with one decimal above.
    static juce::String readoutText (float hz);

private:
    class LinkButton;

    juce::RangedAudioParameter* crossoverParameter() const;
    void endDrag();

    juce::AudioProcessorValueTreeState& apvts;
    juce::String crossoverID;
    float dragStartValue = 0.0f;
    bool dragging = false;
    bool locked = false;
    juce::Rectangle<float> lcdArea;
    std::unique_ptr<LinkButton> linkButton;
    std::unique_ptr<Ashmere::HeldValueButtonAttachment> linkAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrossoverSeam)
};
