/*
 * Lays out the mix and output gain knobs with captions below a two-line engraved top edge, and
 * binds each knob to its parameter through a HeldValueSliderAttachment. The pair centres on an
 * anchor x, which is the bar's middle until setAnchorX supplies one.
 */
#include "editor/FooterBar.h"

#include "editor/Theme.h"
#include "engine/ParameterLayout.h"

namespace
{
constexpr int knobSize = 54;

void setUpKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // The arc runs from 1.25π to 2.75π, a 270° sweep, and stops at its ends instead of wrapping
    // around.
    knob.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

void setUpCaption (juce::Label& caption)
{
    caption.setJustificationType (juce::Justification::centred);
    caption.setColour (juce::Label::textColourId, Theme::Colours::label);
    caption.setFont (Theme::Fonts::spaceMonoRegular (8.5f).withExtraKerningFactor (0.2f));
    // Clicks on the part of a caption over its knob reach the knob, elsewhere the footer.
    caption.setInterceptsMouseClicks (false, false);
}
} // namespace

FooterBar::FooterBar (juce::AudioProcessorValueTreeState& state) : apvts (state)
{
    for (auto* knob : { &mixKnob, &outputKnob })
    {
        setUpKnob (*knob);
        addAndMakeVisible (*knob);
    }

    for (auto* caption : { &mixLabel, &outputLabel })
    {
        setUpCaption (*caption);
        addAndMakeVisible (*caption);
    }

    mixAttachment = std::make_unique<Ashmere::HeldValueSliderAttachment> (apvts, ParamIDs::mix, mixKnob);
    outputAttachment = std::make_unique<Ashmere::HeldValueSliderAttachment> (apvts, ParamIDs::outputGain, outputKnob);
}

FooterBar::~FooterBar() = default;

void FooterBar::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());

    g.setColour (Theme::Colours::engravedLight);
    g.drawLine (0.0f, 0.5f, width, 0.5f, 1.0f);

    g.setColour (Theme::Colours::panelEdge);
    g.drawLine (0.0f, 1.5f, width, 1.5f, 1.0f);
}

void FooterBar::resized()
{
    // A negative anchorX means no anchor has been set yet.
    const auto ax = anchorX < 0 ? getWidth() / 2 : anchorX;
    // Example: a height of 80 gives (68 − 50) / 2 = 9, so the knobs sit at y 7 and the captions at
    // y 53.
    const auto top = (juce::jmax (getHeight() - 12, 0) - 50) / 2;

    mixKnob.setBounds (ax - 70, top - 2, knobSize, knobSize);
    mixLabel.setBounds (ax - 86, top + 44, 86, 12);
    outputKnob.setBounds (ax + 16, top - 2, knobSize, knobSize);
    outputLabel.setBounds (ax, top + 44, 86, 12);
}

void FooterBar::setAnchorX (int x)
{
    // Relayout happens only when the anchor actually moves.
    if (x == anchorX)
        return;

    anchorX = x;
    resized();
}
