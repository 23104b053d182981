/*
 * Builds one band's card: title, envelope display, shape selector, five rotary knobs with
 * captions, and rows of buttons and choice groups, each bound to this band's parameter by an
 * attachment. Sync mode and rate modifier are also listened to directly. Sync mode decides which
 * rate controls are enabled, and the rate modifier drives the dotted and triplet buttons, whose
 * clicks write that parameter instead of toggling. resized caches the card's inner shadow and lays
 * controls out top to bottom; paint draws the card, which the display also uses as its backdrop.
 */
#include "editor/BandPanel.h"

#include "editor/ChoiceControls.h"
#include "editor/Theme.h"
#include "engine/ChoiceOrders.h"
#include "engine/ParameterLayout.h"

namespace
{
constexpr float cardCornerSize = 8.0f;
// Indices into the rate_mod and sync_mode choices; rate_mod index 0 is the straight rate that
// toggleRateModifier returns to.
constexpr int rateModDotted = 1;
constexpr int rateModTriplet = 2;
constexpr int syncModeFree = 1;

// 225 to 495 degrees: the knob's travel, a quarter turn short of a full circle, gap at the bottom.
constexpr float knobStartAngle = 1.25f * juce::MathConstants<float>::pi;
constexpr float knobEndAngle = 2.75f * juce::MathConstants<float>::pi;

// The phase knob rests on half a cycle when dragged within 3 % of it.
constexpr double phaseDetent = 50.0;
constexpr double phaseSnapDistance = 3.0;

// dimmedAlpha fades the synced rate controls while sync mode is free; linkedAlpha fades the whole
// panel while linked.
constexpr float dimmedAlpha = 0.4f;
constexpr float linkedAlpha = 0.5f;

// A button's body is drawn 4 px inside its bounds, so each button gets its slot grown by 4.
juce::Rectangle<int> buttonBounds (juce::Rectangle<int> slot)
{
    // A 26 by 20 slot becomes 34 by 28, so neighbouring bounds overlap across the 4 px gaps
    // between slots.
    return slot.expanded (4);
}
} // namespace

BandPanel::BandPanel (juce::AudioProcessorValueTreeState& state, BandId bandToShow,
                      const juce::String& title, const std::atomic<float>& gain,
                      const std::atomic<float>& phase, const std::atomic<float>& rateHz,
                      const std::atomic<double>& stampMs)
    : apvts (state),
      band (bandToShow),
      syncModeID (bandParamID (band, "sync_mode")),
      rateModID (bandParamID (band, "rate_mod")),
      bypassID (bandParamID (band, "bypass")),
      envelopeDisplay (apvts, band, gain, phase, rateHz, stampMs),
      shapeSelector (apvts, bandParamID (band, "shape")),
      rateGroup (apvts, bandParamID (band, "rate"), ChoiceOrders::rate),
      syncGroup (apvts, syncModeID, ChoiceOrders::syncMode),
      enablementRefresh (*this, [this] { updateEnablement(); }),
      rateModifierRefresh (*this, [this] { updateRateModifierButtons(); })
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, Theme::Colours::label);
    titleLabel.setFont (Theme::Fonts::spaceMonoBold (11.0f).withExtraKerningFactor (0.3f));
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (envelopeDisplay);
    // The card lies behind the display, which bakes it into its cached background.
    envelopeDisplay.setBackdrop ([this] (juce::Graphics& g) { paint (g); });
    addAndMakeVisible (shapeSelector);

    for (auto* knob : { &depthKnob, &curveKnob, &holdKnob, static_cast<juce::Slider*> (&phaseKnob), &rateHzKnob })
    {
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setRotaryParameters (knobStartAngle, knobEndAngle, true);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        addAndMakeVisible (*knob);
    }

    phaseKnob.detentValue = phaseDetent;
    phaseKnob.snapDistance = phaseSnapDistance;
    phaseKnob.detentEnabled = true;

    for (auto* caption : { &depthLabel, &curveLabel, &holdLabel, &phaseLabel, &rateHzLabel })
    {
        caption->setJustificationType (juce::Justification::centred);
        caption->setColour (juce::Label::textColourId, Theme::Colours::label);
        caption->setFont (Theme::Fonts::spaceMonoRegular (8.5f).withExtraKerningFactor (0.2f));
        // The captions overlap the knobs' lowest pixels and must not swallow their drags.
        caption->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*caption);
    }

    using SliderAttachment = Ashmere::HeldValueSliderAttachment;
    depthAttachment = std::make_unique<SliderAttachment> (apvts, bandParamID (band, "depth"), depthKnob);
    curveAttachment = std::make_unique<SliderAttachment> (apvts, bandParamID (band, "curve"), curveKnob);
    holdAttachment = std::make_unique<SliderAttachment> (apvts, bandParamID (band, "hold"), holdKnob);
    phaseAttachment = std::make_unique<SliderAttachment> (apvts, bandParamID (band, "phase_offset"), phaseKnob);
    rateHzAttachment = std::make_unique<SliderAttachment> (apvts, bandParamID (band, "rate_hz"), rateHzKnob);

    addAndMakeVisible (rateGroup);
    addAndMakeVisible (dottedButton);
    addAndMakeVisible (tripletButton);
    // Their lit state is set only from rate_mod in updateRateModifierButtons, so what they show
    // follows the parameter, not the click.
    dottedButton.setClickingTogglesState (false);
    tripletButton.setClickingTogglesState (false);
    dottedButton.onClick = [this] { toggleRateModifier (rateModDotted); };
    tripletButton.onClick = [this] { toggleRateModifier (rateModTriplet); };

    using ButtonAttachment = Ashmere::HeldValueButtonAttachment;
    addAndMakeVisible (reverseButton);
    reverseButton.setClickingTogglesState (true);
    reverseAttachment = std::make_unique<ButtonAttachment> (apvts, bandParamID (band, "reverse"), reverseButton);

    syncGroup.gap = 0;
    addAndMakeVisible (syncGroup);

    addAndMakeVisible (soloButton);
    soloButton.setClickingTogglesState (true);
    soloAttachment = std::make_unique<ButtonAttachment> (apvts, bandParamID (band, "solo"), soloButton);

    addAndMakeVisible (bypassButton);
    bypassButton.setClickingTogglesState (true);
    bypassButton.getProperties().set ("accent", "red");
    bypassAttachment = std::make_unique<ButtonAttachment> (apvts, bypassID, bypassButton);

    // Run once so the controls match current parameter values before the listeners, added next and
    // removed in the destructor, report any change.
    updateEnablement();
    updateRateModifierButtons();

    apvts.addParameterListener (syncModeID, this);
    apvts.addParameterListener (rateModID, this);
}

BandPanel::~BandPanel()
{
    apvts.removeParameterListener (syncModeID, this);
    apvts.removeParameterListener (rateModID, this);
}

void BandPanel::parameterChanged (const juce::String& parameterID, float)
{
    // Only posts the matching refresh rather than touching components, since a parameter listener
    // can be called from whichever thread changed the value.
    if (parameterID == syncModeID)
        enablementRefresh.post();
    else if (parameterID == rateModID)
        rateModifierRefresh.post();
}

void BandPanel::toggleRateModifier (int modifierIndex)
{
    auto* parameter = apvts.getParameter (rateModID);
    if (parameter == nullptr)
        return;

    // Each switch turns its own modifier on from either other state, and back to Straight when
    // it is the one on.
    const int current = ChoiceControls::currentIndex (*parameter);
    // With dotted 1 and triplet 2: from 0, dotted writes 1; pressed again it writes 0; from 2,
    // dotted writes 1.
    ChoiceControls::writeIndex (*parameter, current == modifierIndex ? 0 : modifierIndex);
}

void BandPanel::updateRateModifierButtons()
{
    auto* parameter = apvts.getParameter (rateModID);
    if (parameter == nullptr)
        return;

    const int current = ChoiceControls::currentIndex (*parameter);
    dottedButton.setToggleState (current == rateModDotted, juce::dontSendNotification);
    tripletButton.setToggleState (current == rateModTriplet, juce::dontSendNotification);
}

void BandPanel::updateEnablement()
{
    auto* parameter = apvts.getParameter (syncModeID);
    if (parameter == nullptr)
        return;

    // In free mode the Hz knob is enabled and the rate group, dotted and triplet are disabled and
    // dimmed to 0.4; any other mode reverses this.
    const bool free = ChoiceControls::currentIndex (*parameter) == syncModeFree;

    // The look-and-feel dims a disabled knob itself, so RATE Hz gets no alpha of its own.
    rateHzKnob.setEnabled (free);
    rateHzKnob.repaint();

    for (auto* control : { static_cast<juce::Component*> (&rateGroup), static_cast<juce::Component*> (&dottedButton),
                           static_cast<juce::Component*> (&tripletButton) })
    {
        control->setEnabled (! free);
        control->setAlpha (free ? dimmedAlpha : 1.0f);
    }
}

void BandPanel::setLinked (bool shouldBeLinked)
{
    // Only a change touches enablement and alpha.
    if (shouldBeLinked == linked)
        return;

    linked = shouldBeLinked;
    setEnabled (! linked);
    setAlpha (linked ? linkedAlpha : 1.0f);

    // Unlinking re-enables the panel and then reapplies the sync-dependent states from the
    // parameter's current value.
    if (! linked)
        updateEnablement();
}

void BandPanel::surroundingAlphaChanged()
{
    envelopeDisplay.updateOpacity();
}

void BandPanel::alphaChanged()
{
    juce::Component::alphaChanged();
    // The envelope display then recomputes its opacity, so a fade such as the linked 0.5 reaches
    // it too.
    surroundingAlphaChanged();
}

void BandPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    g.setGradientFill (juce::ColourGradient (Theme::Colours::bandCardTop, 0.0f, 0.0f,
                                             Theme::Colours::bandCardBottom, 0.0f, bounds.getHeight(), false));
    g.fillRoundedRectangle (bounds, cardCornerSize);

    // Valid only once resized has run at a positive size; before that the card has no inner
    // shadow.
    if (shadowImage.isValid())
        g.drawImageAt (shadowImage, 0, 0);

    g.setColour (Theme::Colours::bandCardInnerRing);
    g.drawRoundedRectangle (bounds.reduced (0.5f), cardCornerSize, 1.0f);

    g.setColour (Theme::Colours::cardEdgeLight);
    // A one-pixel highlight along the bottom row, inset 8 px at each end.
    g.drawLine (8.0f, bounds.getHeight() - 1.0f, bounds.getWidth() - 8.0f, bounds.getHeight() - 1.0f, 1.0f);
}

void BandPanel::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    // The inner shadow is the costly part of the card, so it is rendered once per size.
    if (width > 0 && height > 0)
    {
        shadowImage = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (shadowImage);

        const auto card = getLocalBounds().toFloat();
        juce::Path cardPath;
        cardPath.addRoundedRectangle (card, cardCornerSize);
        g.reduceClipRegion (cardPath);

        juce::Path outside;
        outside.addRectangle (card.expanded (16.0f));
        outside.addRoundedRectangle (card, cardCornerSize);
        // Even-odd winding makes the path the ring between the card and a rectangle 16 px larger;
        // its shadow, blurred 8 px and moved 2 px down, falls inward over the card's edges within
        // the clip.
        outside.setUsingNonZeroWinding (false);

        juce::DropShadow (Theme::Colours::bandCardShadow, 8, { 0, 2 }).drawForPath (g, outside);
    }

    // From the top: title 14, gap 8, display 85, gap 11, selector 26, gap 14, knob row 72, gap 14,
    // rate group 18, gap 18, button row 20, gap 22, phase and Hz row 44, gap 14, solo and bypass
    // row 20.
    auto area = getLocalBounds().reduced (12, 8);

    titleLabel.setBounds (area.removeFromTop (14));
    area.removeFromTop (8);
    envelopeDisplay.setBounds (area.removeFromTop (85));
    area.removeFromTop (11);
    shapeSelector.setBounds (buttonBounds (area.removeFromTop (26)));
    area.removeFromTop (14);

    {
        const auto row = area.removeFromTop (72);
        const int middle = row.getX() + row.getWidth() / 2;
        const int bottom = row.getBottom();
        // Every knob ends 4 px above the row's bottom, centred at middle - 72, middle and middle +
        // 72; depth, 78 px up, rises 6 px above the row. Each caption is centred under its knob in
        // the last 12 px, over the knobs' lowest 8 px.
        depthKnob.setBounds (middle - 109, bottom - 78, 74, 74);
        curveKnob.setBounds (middle - 29, bottom - 62, 58, 58);
        holdKnob.setBounds (middle + 49, bottom - 50, 46, 46);
        depthLabel.setBounds (middle - 101, bottom - 12, 58, 12);
        curveLabel.setBounds (middle - 21, bottom - 12, 42, 12);
        holdLabel.setBounds (middle + 51, bottom - 12, 42, 12);
    }
    area.removeFromTop (14);

    rateGroup.setBounds (buttonBounds (area.removeFromTop (18)));
    area.removeFromTop (18);

    {
        auto row = area.removeFromTop (20);
        dottedButton.setBounds (buttonBounds (row.removeFromLeft (26)));
        row.removeFromLeft (4);
        tripletButton.setBounds (buttonBounds (row.removeFromLeft (26)));
        row.removeFromLeft (4);
        reverseButton.setBounds (buttonBounds (row.removeFromLeft (40)));
        row.removeFromLeft (4);
        syncGroup.setBounds (buttonBounds (row));
    }
    area.removeFromTop (22);

    {
        auto right = area.removeFromTop (44);
        // right starts as the whole row and keeps what left leaves. Each 46 px knob is centred
        // across its half and raised 8 px into the gap above; captions take each half's bottom 12
        // px.
        auto left = right.removeFromLeft (area.getWidth() / 2);
        const auto placeKnob = [] (juce::Slider& knob, juce::Rectangle<int> half)
        {
            knob.setBounds (half.getX() + (half.getWidth() - 46) / 2, half.getY() - 8, 46, 46);
        };
        placeKnob (phaseKnob, left);
        placeKnob (rateHzKnob, right);
        phaseLabel.setBounds (left.removeFromBottom (12));
        rateHzLabel.setBounds (right.removeFromBottom (12));
    }
    area.removeFromTop (14);

    {
        auto row = area.removeFromTop (20);
        // Solo gets half the width less 4 and bypass the rest after 8 px, so 200 px gives 96, 8,
        // 96; jmax stops solo's width going negative below 8 px.
        soloButton.setBounds (buttonBounds (row.removeFromLeft (juce::jmax (0, area.getWidth() / 2 - 4))));
        row.removeFromLeft (8);
        bypassButton.setBounds (buttonBounds (row));
    }
}
