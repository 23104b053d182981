/*
 * Tests for BandPanel, the editor card of one band, driven through a PanelFixture that owns a
 * processor and a panel bound to that processor's parameter tree and its per-band envelope arrays.
 * Each test changes state from the host side (automate, sometimes from another thread) or from the
 * UI (clicks, drags, direct onClick calls), then checks both the controls and the parameters.
 * Expectations that concern the panel's refresh are checked after pumpMessages, and some are also
 * checked before it to show that the controls lag until then. Layout is checked against fixed
 * rectangles at the widths 253 and 254.
 */
#include "BandTestSupport.h"

#include "editor/BandPanel.h"
#include "editor/ChoiceButtonGroup.h"
#include "editor/DetentSlider.h"
#include "editor/EnvelopeDisplay.h"
#include "editor/OndrelLookAndFeel.h"
#include "editor/ShapeSelector.h"
#include "engine/ParameterLayout.h"
#include "engine/PluginProcessor.h"

#include <thread>

using namespace bandtest;

namespace
{
// The members are declared as processor, band, then panel, and the panel's initializer reads both
// processor and band, so this order must be kept.
struct PanelFixture
{
    // The defaults are the mid band and width 253 at a fixed height of 416. The title is the band
    // name in upper case, which is the "MID" the bounds test looks for.
    explicit PanelFixture (BandId bandToShow = BandId::mid, int width = 253)
        : band (bandToShow),
          panel (processor.apvts, band, juce::String (bandNames[static_cast<size_t> (band)]).toUpperCase(), processor.envGain[static_cast<size_t> (band)],
                 processor.envPhase[static_cast<size_t> (band)], processor.envRateHz[static_cast<size_t> (band)],
                 processor.lastBlockTimeMs)
    {
        panel.setSize (width, 416);
        pumpMessages();
    }

    juce::String id (const char* name) const { return bandParamID (band, name); }
    // Both lookups dereference the found child directly, so tests only pass texts the panel shows:
    // ".", "3", "REV", "SOLO", "BYP" and the captions.
    juce::TextButton& button (const char* text) { return *childWithText<juce::TextButton> (panel, text); }
    juce::Label& caption (const char* text) { return *childWithText<juce::Label> (panel, text); }

    // The knobs in the order the panel adds them: depth, curve, hold, phase, rate Hz.
    juce::Slider& knob (size_t index) { return *childrenOfType<juce::Slider> (panel).at (index); }
    // The two ChoiceButtonGroups are told apart only by the order in which they were added: the
    // rate row first, then the sync row. In the sync row, button 0 is Sync and button 1 is Free
    // (sync_mode 0 and 1).
    ChoiceButtonGroup& rateRow() { return *childrenOfType<ChoiceButtonGroup> (panel).at (0); }
    ChoiceButtonGroup& syncRow() { return *childrenOfType<ChoiceButtonGroup> (panel).at (1); }

    OndrelAudioProcessor processor;
    BandId band;
    BandPanel panel;
};

// A component keeps its alpha in 8 bits.
constexpr float alphaStep = 1.0f / 255.0f;

// These are indices into knob(), matching the order of the comment on knob().
constexpr size_t depthKnob = 0, curveKnob = 1, holdKnob = 2, phaseKnob = 3, rateHzKnob = 4;
} // namespace

TEST (BandPanel, EachKnobIsBoundToItsOwnParameter)
{
    // Values distinct from every default and from each other.
    struct Case
    {
        size_t knob;
        const char* param;
        float fromHost;
    };
    const Case cases[] = {
        { depthKnob, "depth", 37.5f }, { curveKnob, "curve", -42.0f }, { holdKnob, "hold", 12.5f },
        { phaseKnob, "phase_offset", 23.0f }, { rateHzKnob, "rate_hz", 7.5f },
    };

    PanelFixture f;
    auto& apvts = f.processor.apvts;
    // In Sync the RATE Hz knob is disabled (see SyncAndFreeEnableTheirOwnControls), so its drag
    // would not reach the parameter.
    automate (apvts, f.id ("sync_mode"), 1.0f); // Free, so that the RATE Hz knob takes drags
    pumpMessages();

    // Entry i pairs the knob's value with the parameter's plain value for cases[i], so index i
    // lines up with the case under test.
    const auto snapshot = [&]
    {
        std::vector<std::pair<double, float>> knobAndParameter;
        for (const auto& c : cases)
            knobAndParameter.emplace_back (f.knob (c.knob).getValue(), plainValue (apvts, f.id (c.param)));
        return knobAndParameter;
    };
    // The fixture shows the mid band, so the same-named parameters of low and high must never
    // move.
    const auto otherBands = [&] (const char* name)
    {
        std::vector<float> values;
        for (auto other : { BandId::low, BandId::high })
            values.push_back (plainValue (apvts, bandParamID (other, name)));
        return values;
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.param);
        const auto othersBefore = otherBands (c.param);

        auto before = snapshot();
        automate (apvts, f.id (c.param), c.fromHost);
        pumpMessages();
        auto after = snapshot();
        EXPECT_NEAR (after[i].first, c.fromHost, 1.0e-3) << "the knob follows the parameter";
        // Both snapshots are cleared at index i, so the comparison checks only the other four knob
        // and parameter pairs.
        after[i] = before[i] = {};
        EXPECT_EQ (after, before) << "no other knob or parameter moved";

        // A drag of 60 px, a quarter of the knob's travel, is one host gesture.
        before = snapshot();
        // The spy records the begin and end events the host would see, and the checks look only at
        // the first and last.
        GestureSpy spy (*apvts.getParameter (f.id (c.param)));
        dragVertically (f.knob (c.knob), 60.0f);
        after = snapshot();
        EXPECT_GT (std::abs (after[i].first - c.fromHost), 1.0) << "the drag moved the knob";
        // The knob's value and the parameter's plain value share units here, so they can be
        // compared directly.
        EXPECT_NEAR (after[i].second, after[i].first, 1.0e-3) << "the parameter follows the knob";
        ASSERT_FALSE (spy.events.empty());
        EXPECT_EQ (spy.events.front(), "begin");
        EXPECT_EQ (spy.events.back(), "end");
        after[i] = before[i] = {};
        EXPECT_EQ (after, before) << "no other knob or parameter moved";
        EXPECT_EQ (otherBands (c.param), othersBefore) << "the other bands' parameter stayed";
    }
}

TEST (BandPanel, RateModifierSwitchesStepThroughStraightDottedTriplet)
{
    struct Case
    {
        const char* click;
        int expectedRateMod;
    };
    // Each switch toggles its own value, and clicking the other switch moves there directly.
    // Starting at 0: "." gives 1, "." gives 0, "." gives 1, "3" gives 2, "." gives 1, "3" gives 2,
    // "3" gives 0, "3" gives 2, "." gives 1.
    const Case steps[] = {
        { ".", 1 }, { ".", 0 }, { ".", 1 }, { "3", 2 }, { ".", 1 }, { "3", 2 }, { "3", 0 }, { "3", 2 }, { ".", 1 },
    };

    PanelFixture f;
    auto& dotted = f.button (".");
    auto& triplet = f.button ("3");
    GestureSpy spy (*f.processor.apvts.getParameter (f.id ("rate_mod")));

    int step = 0;
    for (const auto& c : steps)
    {
        SCOPED_TRACE ("step " + std::to_string (++step) + ": \"" + c.click + "\"");
        auto& clicked = f.button (c.click);
        const bool dottedBefore = dotted.getToggleState();
        const bool tripletBefore = triplet.getToggleState();

        spy.clear();
        // Calling onClick directly skips the button's own toggling and message, so the parameter
        // changes at once while the lit states change only after pumpMessages.
        clicked.onClick();
        EXPECT_EQ (spy.events, oneGesture);
        EXPECT_EQ (juce::roundToInt (plainValue (f.processor.apvts, f.id ("rate_mod"))), c.expectedRateMod);
        EXPECT_EQ (dotted.getToggleState(), dottedBefore) << "lit before the refresh";
        EXPECT_EQ (triplet.getToggleState(), tripletBefore) << "lit before the refresh";

        pumpMessages();
        EXPECT_EQ (dotted.getToggleState(), c.expectedRateMod == 1);
        EXPECT_EQ (triplet.getToggleState(), c.expectedRateMod == 2);
    }

    // A real click (through the button's message) and host automation from another thread.
    spy.clear();
    // The loop leaves rate_mod at 1 (dotted), so this click moves it to 2 and lights the triplet
    // switch.
    triplet.triggerClick();
    pumpMessages();
    EXPECT_EQ (spy.events, oneGesture);
    EXPECT_TRUE (triplet.getToggleState());

    // The host value is set from a thread other than the message thread, and the panel still shows
    // it after pumpMessages.
    std::thread automation ([&] { automate (f.processor.apvts, f.id ("rate_mod"), 1.0f); });
    automation.join();
    pumpMessages();
    EXPECT_TRUE (dotted.getToggleState());
    EXPECT_FALSE (triplet.getToggleState());
}

TEST (BandPanel, SyncAndFreeEnableTheirOwnControls)
{
    PanelFixture f;
    auto& dotted = f.button (".");
    auto& triplet = f.button ("3");

    // The order Free, Sync, Free checks that each direction of the switch re-applies both
    // enablement and dimming.
    for (const bool free : { true, false, true })
    {
        SCOPED_TRACE (free ? "Free" : "Sync");
        f.syncRow().buttons[free ? 1 : 0]->triggerClick();
        pumpMessages();
        ASSERT_EQ (juce::roundToInt (plainValue (f.processor.apvts, f.id ("sync_mode"))), free ? 1 : 0);

        EXPECT_EQ (f.knob (rateHzKnob).isEnabled(), free);
        // The RATE Hz knob is disabled in Sync but keeps full alpha, unlike the note-value
        // controls below, which dim to 0.4.
        EXPECT_FLOAT_EQ (f.knob (rateHzKnob).getAlpha(), 1.0f);
        for (juce::Component* c : std::initializer_list<juce::Component*> { &f.rateRow(), &dotted, &triplet })
        {
            EXPECT_EQ (c->isEnabled(), ! free);
            // Alpha is compared within one 8-bit step (0.4 is 102/255).
            EXPECT_NEAR (c->getAlpha(), free ? 0.4f : 1.0f, alphaStep);
        }
        for (juce::Component* c : std::initializer_list<juce::Component*> { &f.syncRow(), &f.knob (depthKnob),
                                                                             &f.knob (phaseKnob), &f.button ("REV") })
        {
            EXPECT_TRUE (c->isEnabled());
            EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);
        }
    }

    // In Free the note-value controls ignore clicks.
    GestureSpy spy (*f.processor.apvts.getParameter (f.id ("rate_mod")));
    dotted.triggerClick();
    f.rateRow().buttons[0]->triggerClick();
    pumpMessages();
    EXPECT_TRUE (spy.events.empty());
    EXPECT_EQ (juce::roundToInt (plainValue (f.processor.apvts, f.id ("rate"))), 3);
}

TEST (BandPanel, SetLinkedDisablesAndDimsTheWholeCard)
{
    PanelFixture f;
    // Free is set so that, after unlinking, the rate row must come back disabled and dimmed rather
    // than enabled.
    automate (f.processor.apvts, f.id ("sync_mode"), 1.0f);
    pumpMessages();

    f.panel.setLinked (true);
    EXPECT_FALSE (f.panel.isEnabled());
    EXPECT_NEAR (f.panel.getAlpha(), 0.5f, alphaStep);
    EXPECT_FALSE (f.knob (depthKnob).isEnabled()) << "children take no input while the card is disabled";

    // A second call with the same value does nothing, not even re-applying the dimming.
    f.panel.setAlpha (0.8f);
    f.panel.setLinked (true);
    EXPECT_NEAR (f.panel.getAlpha(), 0.8f, alphaStep);

    // Unlinking re-applies the enablement from the parameter (the row is put out of step first
    // so that the re-apply shows).
    f.rateRow().setEnabled (true);
    f.rateRow().setAlpha (1.0f);
    f.panel.setLinked (false);
    EXPECT_TRUE (f.panel.isEnabled());
    EXPECT_NEAR (f.panel.getAlpha(), 1.0f, alphaStep);
    EXPECT_FALSE (f.rateRow().isEnabled()) << "Free still holds";
    EXPECT_NEAR (f.rateRow().getAlpha(), 0.4f, alphaStep);
    EXPECT_TRUE (f.knob (rateHzKnob).isEnabled());

    // The same no-op rule holds for a repeated unlink.
    f.panel.setAlpha (0.7f);
    f.panel.setLinked (false);
    EXPECT_NEAR (f.panel.getAlpha(), 0.7f, alphaStep) << "unchanged state does nothing";
}

TEST (BandPanel, ChildBoundsAtBothPanelWidths)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        int width;
        R title, display, shapes, depth, depthCaption, curve, curveCaption, hold, holdCaption, rate, dotted, triplet,
            reverse, sync, phase, phaseCaption, rateHz, rateHzCaption, solo, bypass;
    };
    // The single extra pixel at 254 goes to the right: the knob row shifts right by 1, SOLO and
    // BYP split 237 px as 118 + 119 but 238 px as 119 + 119, and the sync row widens from 133 to
    // 134.
    const Case cases[] = {
        { 253, { 12, 8, 229, 14 }, { 12, 30, 229, 85 }, { 8, 122, 237, 34 }, { 17, 160, 74, 74 }, { 25, 226, 58, 12 },
          { 97, 176, 58, 58 }, { 105, 226, 42, 12 }, { 175, 188, 46, 46 }, { 177, 226, 42, 12 }, { 8, 248, 237, 26 },
          { 8, 284, 34, 28 }, { 38, 284, 34, 28 }, { 68, 284, 48, 28 }, { 112, 284, 133, 28 }, { 46, 322, 46, 46 },
          { 12, 362, 114, 12 }, { 160, 322, 46, 46 }, { 126, 362, 115, 12 }, { 8, 384, 118, 28 }, { 126, 384, 119, 28 } },
        { 254, { 12, 8, 230, 14 }, { 12, 30, 230, 85 }, { 8, 122, 238, 34 }, { 18, 160, 74, 74 }, { 26, 226, 58, 12 },
          { 98, 176, 58, 58 }, { 106, 226, 42, 12 }, { 176, 188, 46, 46 }, { 178, 226, 42, 12 }, { 8, 248, 238, 26 },
          { 8, 284, 34, 28 }, { 38, 284, 34, 28 }, { 68, 284, 48, 28 }, { 112, 284, 134, 28 }, { 46, 322, 46, 46 },
          { 12, 362, 115, 12 }, { 161, 322, 46, 46 }, { 127, 362, 115, 12 }, { 8, 384, 119, 28 }, { 127, 384, 119, 28 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("width " + std::to_string (c.width));
        PanelFixture f (BandId::mid, c.width);
        auto& p = f.panel;

        EXPECT_EQ (childWithText<juce::Label> (p, "MID")->getBounds(), c.title);
        EXPECT_EQ (childrenOfType<EnvelopeDisplay> (p).at (0)->getBounds(), c.display);
        EXPECT_EQ (childrenOfType<ShapeSelector> (p).at (0)->getBounds(), c.shapes);
        EXPECT_EQ (f.knob (depthKnob).getBounds(), c.depth);
        EXPECT_EQ (f.caption ("DEPTH").getBounds(), c.depthCaption);
        EXPECT_EQ (f.knob (curveKnob).getBounds(), c.curve);
        EXPECT_EQ (f.caption ("CURVE").getBounds(), c.curveCaption);
        EXPECT_EQ (f.knob (holdKnob).getBounds(), c.hold);
        EXPECT_EQ (f.caption ("HOLD").getBounds(), c.holdCaption);
        EXPECT_EQ (f.rateRow().getBounds(), c.rate);
        EXPECT_EQ (f.button (".").getBounds(), c.dotted);
        EXPECT_EQ (f.button ("3").getBounds(), c.triplet);
        EXPECT_EQ (f.button ("REV").getBounds(), c.reverse);
        EXPECT_EQ (f.syncRow().getBounds(), c.sync);
        EXPECT_EQ (f.knob (phaseKnob).getBounds(), c.phase);
        EXPECT_EQ (f.caption ("PHASE").getBounds(), c.phaseCaption);
        EXPECT_EQ (f.knob (rateHzKnob).getBounds(), c.rateHz);
        EXPECT_EQ (f.caption ("RATE Hz").getBounds(), c.rateHzCaption);
        EXPECT_EQ (f.button ("SOLO").getBounds(), c.solo);
        EXPECT_EQ (f.button ("BYP").getBounds(), c.bypass);

        // The phase knob is the detented one; captions never take the knobs' clicks.
        EXPECT_NE (dynamic_cast<DetentSlider*> (&f.knob (phaseKnob)), nullptr);
        bool allowsClicks = true, allowsChildClicks = true;
        // Both flags start true, so a false result shows the caption really refuses clicks for
        // itself and its children.
        f.caption ("DEPTH").getInterceptsMouseClicks (allowsClicks, allowsChildClicks);
        EXPECT_FALSE (allowsClicks);
        EXPECT_FALSE (allowsChildClicks);
    }
}

TEST (BandPanel, ShortPanelLosesItsLowestRowsFirst)
{
    PanelFixture f (BandId::low, 253);
    // At height 300 the rate row (248 to 274) fits whole, the modifier row starting at 284 gets 12
    // of its 28 px and ends at 296, and the switches below are squeezed.
    f.panel.setSize (253, 300);

    EXPECT_EQ (f.rateRow().getBounds(), juce::Rectangle<int> (8, 248, 237, 26)) << "rows above the cut keep their place";
    EXPECT_EQ (f.button (".").getBounds(), juce::Rectangle<int> (8, 284, 34, 12)) << "the modifier row takes what remains";
    EXPECT_EQ (f.button ("SOLO").getBounds().getHeight(), 8) << "nothing remains for the switches";
}

TEST (BandPanel, PhaseKnobSnapsToHalfACycleOnlyWhileDragged)
{
    struct Case
    {
        double attempted;
        juce::Slider::DragMode mode;
        double expected;
    };
    // The detent reaches 3 either side of 50 inclusive: 47 and 53 snap, 46.9 and 53.1 do not. A
    // velocity drag snaps too, and notDragging never does.
    const Case cases[] = {
        { 47.0, juce::Slider::absoluteDrag, 50.0 },  { 53.0, juce::Slider::absoluteDrag, 50.0 },
        { 46.9, juce::Slider::absoluteDrag, 46.9 },  { 53.1, juce::Slider::absoluteDrag, 53.1 },
        { 51.2, juce::Slider::velocityDrag, 50.0 },  { 52.0, juce::Slider::notDragging, 52.0 },
    };

    PanelFixture f;
    auto& phase = dynamic_cast<DetentSlider&> (f.knob (phaseKnob));
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (phase.snapValue (c.attempted, c.mode), c.expected)
            << c.attempted << " in drag mode " << static_cast<int> (c.mode);

    // A DetentSlider built by default has no detent until the panel enables one.
    DetentSlider plain;
    EXPECT_DOUBLE_EQ (plain.snapValue (0.5, juce::Slider::absoluteDrag), 0.5) << "no detent unless enabled";

    // A mouse drag through the knob: 250 px is the full range, so 127 px lands on 50.8 and snaps.
    GestureSpy spy (*f.processor.apvts.getParameter (f.id ("phase_offset")));
    dragVertically (phase, 127.0f);
    EXPECT_FLOAT_EQ (plainValue (f.processor.apvts, f.id ("phase_offset")), 50.0f);
    ASSERT_FALSE (spy.events.empty());
    EXPECT_EQ (spy.events.front(), "begin");
    EXPECT_EQ (spy.events.back(), "end");

    // 140 px lands on 56, outside the detent.
    automate (f.processor.apvts, f.id ("phase_offset"), 0.0f);
    dragVertically (phase, 140.0f);
    EXPECT_NEAR (plainValue (f.processor.apvts, f.id ("phase_offset")), 56.0f, 1.0e-3f);

    // Values from the host are never snapped.
    automate (f.processor.apvts, f.id ("phase_offset"), 52.0f);
    pumpMessages();
    EXPECT_NEAR (phase.getValue(), 52.0, 1.0e-4);
}

TEST (BandPanel, OnOffSwitchesFollowTheirParameters)
{
    PanelFixture f;
    struct Case
    {
        const char* text;
        const char* param;
        const char* accent;
    };
    // Each switch starts off, so one click turns it on. Only BYP carries an accent property,
    // "red", and the other two have an empty one.
    for (const auto& c : { Case { "REV", "reverse", "" }, Case { "SOLO", "solo", "" }, Case { "BYP", "bypass", "red" } })
    {
        SCOPED_TRACE (c.text);
        auto& button = f.button (c.text);
        EXPECT_EQ (button.getProperties()["accent"].toString(), c.accent);

        button.triggerClick();
        pumpMessages();
        EXPECT_FLOAT_EQ (plainValue (f.processor.apvts, f.id (c.param)), 1.0f);
        EXPECT_TRUE (button.getToggleState());

        automate (f.processor.apvts, f.id (c.param), 0.0f);
        pumpMessages();
        EXPECT_FALSE (button.getToggleState());
    }
}

TEST (BandPanel, RendersToPictures)
{
    OndrelLookAndFeel lookAndFeel;
    PanelFixture f (BandId::low);
    f.panel.setLookAndFeel (&lookAndFeel);

    automate (f.processor.apvts, f.id ("depth"), 80.0f);
    automate (f.processor.apvts, f.id ("rate_mod"), 1.0f);
    automate (f.processor.apvts, f.id ("bypass"), 1.0f);
    automate (f.processor.apvts, f.id ("hold"), 20.0f);
    // Slot 0 of the envelope arrays is set by hand for the display to draw, as the panel shows the
    // low band here.
    f.processor.envGain[0] = 0.4f;
    f.processor.envPhase[0] = 0.35f;
    pumpMessages();
    // The frame is refreshed directly, so the snapshot includes the envelope values set above.
    childrenOfType<EnvelopeDisplay> (f.panel).at (0)->refreshFrame();

    const auto image = f.panel.createComponentSnapshot (f.panel.getLocalBounds(), true, 1.0f);
    // Point (126, 240) falls between the knob captions, which end at 238, and the rate row, which
    // starts at 248, so only the card body is drawn there.
    const auto cardColour = image.getPixelAt (126, 240);
    EXPECT_NEAR (cardColour.getRed(), 0x1E, 0x10) << "card body between the knob row and the rate row";
    savePng (f.panel, "BandPanel");

    // One picture is saved for each value of shape, from 0 to 4.
    for (int shape = 0; shape < 5; ++shape)
    {
        automate (f.processor.apvts, f.id ("shape"), static_cast<float> (shape));
        pumpMessages();
        savePng (f.panel, "BandPanel-shape" + juce::String (shape));
    }

    // The panel stops using the local look-and-feel before both go out of scope.
    f.panel.setLookAndFeel (nullptr);
}
