/*
 * Checks FooterBar's layout, its response to anchor changes, its hit testing and its
 * knob-to-parameter bindings. Each test builds an OndrelAudioProcessor, gives its apvts to a fresh
 * footer and sizes it. It then reads the footer's first four children by index, so every check
 * depends on the child order noted below.
 */
#include "editor/FooterBar.h"
#include "engine/ParameterLayout.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Children back to front: MIX knob, OUTPUT knob, MIX caption, OUTPUT caption.
struct Layout
{
    juce::Rectangle<int> mixKnob, outputKnob, mixCaption, outputCaption;
};

// Indexes children 0 to 3 directly, so the footer must hold at least four children in that order.
Layout layoutOf (FooterBar& footer)
{
    return { footer.getChildComponent (0)->getBounds(), footer.getChildComponent (1)->getBounds(),
             footer.getChildComponent (2)->getBounds(), footer.getChildComponent (3)->getBounds() };
}
} // namespace

TEST (FooterBar, KnobsAndCaptionsAroundTheAnchor)
{
    struct Case
    {
        const char* name;
        int width, height, anchor; // anchor -1: none set
        // ax is the expected anchor x: the anchor that was set, or half the width when none was
        // set, truncated, so a width of 301 gives 150. top is the expected top row for the given
        // height.
        int ax, top;
    };

    const Case cases[] = {
        { "window footer, no anchor", 900, 72, -1, 450, 5 },
        { "window footer, HIGH panel centre", 900, 72, 759, 759, 5 },
        { "odd width, no anchor", 301, 72, -1, 150, 5 },
        { "62 high: top 0", 900, 62, 759, 759, 0 },
        { "61 high: -1 / 2 truncates to 0", 900, 61, 759, 759, 0 },
        { "60 high: top goes negative", 900, 60, 759, 759, -1 },
        { "40 high", 400, 40, 100, 100, -11 },
        { "shorter than the margin", 300, 5, 150, 150, -25 },
        { "anchor 0", 900, 72, 0, 0, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor processor;
        FooterBar footer (processor.apvts);

        if (c.anchor >= 0)
            footer.setAnchorX (c.anchor);

        footer.setSize (c.width, c.height);
        const auto layout = layoutOf (footer);

        // The pair is symmetric about ax: the 54 px knobs are 32 px apart and the 86 px captions
        // meet at ax. Each caption starts 46 px below its knob's top, so it overlaps the knob's
        // bottom 8 px. With anchor 759 and top 5, the MIX knob is (689, 3, 54, 54) and its caption
        // is (673, 49, 86, 12).
        EXPECT_EQ (layout.mixKnob, juce::Rectangle<int> (c.ax - 70, c.top - 2, 54, 54));
        EXPECT_EQ (layout.outputKnob, juce::Rectangle<int> (c.ax + 16, c.top - 2, 54, 54));
        EXPECT_EQ (layout.mixCaption, juce::Rectangle<int> (c.ax - 86, c.top + 44, 86, 12));
        EXPECT_EQ (layout.outputCaption, juce::Rectangle<int> (c.ax, c.top + 44, 86, 12));
    }
}

TEST (FooterBar, SameAnchorDoesNotLayOutAgainNewAnchorDoesAtOnce)
{
    OndrelAudioProcessor processor;
    FooterBar footer (processor.apvts);
    footer.setSize (900, 72);
    footer.setAnchorX (759);

    auto& mixKnob = *footer.getChildComponent (0);
    // Arbitrary bounds that no layout produces, so any re-layout shows up as a change.
    const juce::Rectangle<int> moved (1, 2, 3, 4);
    mixKnob.setBounds (moved);

    footer.setAnchorX (759);
    EXPECT_EQ (mixKnob.getBounds(), moved);

    // The new anchor lays the footer out without a resize: 700 - 70 = 630 and 5 - 2 = 3 at height
    // 72.
    footer.setAnchorX (700);
    EXPECT_EQ (mixKnob.getBounds(), juce::Rectangle<int> (630, 3, 54, 54));
}

TEST (FooterBar, CaptionsPassClicksToWhatIsBeneath)
{
    OndrelAudioProcessor processor;
    FooterBar footer (processor.apvts);
    footer.setSize (900, 72);
    footer.setAnchorX (759);
    // Made visible because hit testing skips invisible components.
    footer.setVisible (true);

    // At (716, 53) the MIX caption (x 673..759, y 49..61) lies in front of the MIX knob (x
    // 689..743, y 3..57), so getting the knob back proves the caption lets the click through.
    // (680, 58) is inside the caption only, so the footer itself answers.
    EXPECT_EQ (footer.getComponentAt (716, 53), footer.getChildComponent (0)) << "caption over the MIX knob";
    EXPECT_EQ (footer.getComponentAt (680, 58), &footer) << "caption beside the knob";
}

TEST (FooterBar, EachKnobIsBoundToItsOwnParameter)
{
    struct Case
    {
        int child; // 0 the MIX knob, 1 the OUTPUT knob
        const char* param;
        double fromHost, fromKnob; // distinct from both defaults and from each other
    };
    const Case cases[] = { { 0, ParamIDs::mix, 37.5, 62.5 }, { 1, ParamIDs::outputGain, -7.25, 4.5 } };

    OndrelAudioProcessor processor;
    FooterBar footer (processor.apvts);
    footer.setSize (900, 72);

    // Reads a parameter's plain value by converting its normalised value through the parameter's
    // range.
    const auto plain = [&] (const char* id)
    {
        auto* parameter = processor.apvts.getParameter (id);
        return static_cast<double> (parameter->convertFrom0to1 (parameter->getValue()));
    };
    const auto knob = [&] (int child) -> juce::Slider& { return dynamic_cast<juce::Slider&> (*footer.getChildComponent (child)); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.param);
        // The case for the knob not under test, used to check that its knob and parameter stay
        // put.
        const auto& other = cases[c.child == 0 ? 1 : 0];
        const auto otherKnob = knob (other.child).getValue();
        const auto otherParameter = plain (other.param);

        auto* parameter = processor.apvts.getParameter (c.param);
        // setValueNotifyingHost takes a normalised value, hence the conversion from the plain one.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (c.fromHost)));
        EXPECT_NEAR (knob (c.child).getValue(), c.fromHost, 1.0e-3) << "the knob follows the parameter";

        // Synchronous notification, so the parameter is updated before the next check reads it.
        knob (c.child).setValue (c.fromKnob, juce::sendNotificationSync);
        EXPECT_NEAR (plain (c.param), c.fromKnob, 1.0e-3) << "the parameter follows the knob";

        EXPECT_EQ (knob (other.child).getValue(), otherKnob) << "the other knob stayed";
        EXPECT_EQ (plain (other.param), otherParameter) << "the other parameter stayed";
    }
}
