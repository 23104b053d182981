#pragma once

#include "editor/ChoiceButtonGroup.h"
#include "editor/DetentSlider.h"
#include "editor/EnvelopeDisplay.h"
#include "editor/PostedRefresh.h"
#include "editor/ShapeSelector.h"
#include "engine/BandId.h"
#include "kit/HeldValueAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

// The control card of one band: title, envelope display, shape icons, knobs, the rate row with
// its dotted and triplet switches, REV, Sync/Free, SOLO and BYP. Knobs and on/off switches are
// attached to the band's parameters; the choice controls write theirs as host gestures.
class BandPanel : public juce::Component,
                  public juce::AudioProcessorValueTreeState::Listener
{
public:
    // `gain`, `phase`, `rateHz` and `stampMs` are the band's published display values; they must
    // outlive the panel (the processor does).
    BandPanel (juce::AudioProcessorValueTreeState& apvts, BandId band, const juce::String& title,
               const std::atomic<float>& gain, const std::atomic<float>& phase,
               const std::atomic<float>& rateHz, const std::atomic<double>& stampMs);
    ~BandPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void alphaChanged() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Enables either the note-value controls (Sync) or the RATE Hz knob (Free).
    void updateEnablement();

    // While this band follows another through a band link the whole card is disabled and dimmed.
    void setLinked (bool shouldBeLinked);

    // Call after the alpha of anything above the panel has changed.
    void surroundingAlphaChanged();

private:
    void toggleRateModifier (int modifierIndex);
    void updateRateModifierButtons();

    juce::AudioProcessorValueTreeState& apvts;
    const BandId band;
    const juce::String syncModeID;
    const juce::String rateModID;
    const juce::String bypassID;
    bool linked = false;

    juce::Label titleLabel;
    EnvelopeDisplay envelopeDisplay;
    ShapeSelector shapeSelector;

    juce::Slider depthKnob, curveKnob, holdKnob, rateHzKnob;
    DetentSlider phaseKnob;
    juce::Label depthLabel { {}, "DEPTH" }, curveLabel { {}, "CURVE" }, holdLabel { {}, "HOLD" },
        phaseLabel { {}, "PHASE" }, rateHzLabel { {}, "RATE Hz" };

    // Each attachment is declared after its control, so it is destroyed first.
    std::unique_ptr<Ashmere::HeldValueSliderAttachment> depthAttachment,
        curveAttachment, holdAttachment, phaseAttachment, rateHzAttachment;

    ChoiceButtonGroup rateGroup;
    juce::TextButton dottedButton { "." };
    juce::TextButton tripletButton { "3" };
    juce::TextButton reverseButton { "REV" };
    std::unique_ptr<Ashmere::HeldValueButtonAttachment> reverseAttachment;
    ChoiceButtonGroup syncGroup;
    juce::TextButton soloButton { "SOLO" };
    juce::TextButton bypassButton { "BYP" };
    std::unique_ptr<Ashmere::HeldValueButtonAttachment> soloAttachment, bypassAttachment;

    juce::Image shadowImage;

    PostedRefresh enablementRefresh;
    PostedRefresh rateModifierRefresh;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandPanel)
};
