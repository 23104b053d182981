/*
 * Tests the shape selector bound to one band's shape parameter: which icon button is lit for each
 * value, what a select or click writes, the buttons' names and layout, and how lit and unlit icons
 * render. Each test builds a fresh processor and a ShapeSelector on its apvts. A value written
 * through `automate` reaches the buttons only after `pumpMessages`, and every check of the lit
 * icon waits for that.
 */
#include "BandTestSupport.h"

#include "editor/ShapeSelector.h"
#include "engine/ParameterLayout.h"
#include "engine/PluginProcessor.h"

using namespace bandtest;

namespace
{
// Returns the index of the one toggled button, -1 when none is on and -2 as soon as a second is
// found, so a check can tell "none" from "several".
int litIcon (const ShapeSelector& selector)
{
    int lit = -1;
    for (int i = 0; i < ShapeSelector::numIcons; ++i)
    {
        if (selector.buttons[static_cast<size_t> (i)]->getToggleState())
        {
            if (lit >= 0)
                return -2; // more than one
            lit = i;
        }
    }
    return lit;
}
} // namespace

TEST (ShapeSelector, LightsTheIconOfTheParameterWithHoldPumpOnPump)
{
    struct Case
    {
        int shape;
        int expectedIcon;
    };
    // Shape 5 has no icon of its own and lights icon 0; the final {2, 2} checks that stepping back
    // from 5 clears that.
    const Case cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 0 }, { 2, 2 } };

    OndrelAudioProcessor processor;
    const auto id = bandParamID (BandId::mid, "shape");
    ShapeSelector selector (processor.apvts, id);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("shape " + std::to_string (c.shape));
        automate (processor.apvts, id, static_cast<float> (c.shape));
        pumpMessages();
        EXPECT_EQ (litIcon (selector), c.expectedIcon);
    }
}

TEST (ShapeSelector, ClickWritesItsShapeAsOneGesture)
{
    OndrelAudioProcessor processor;
    const auto id = bandParamID (BandId::low, "shape");
    auto* parameter = processor.apvts.getParameter (id);
    ShapeSelector selector (processor.apvts, id);

    // Starts at shape 5, where icon 0 is lit but no icon's own value is held.
    automate (processor.apvts, id, 5.0f);
    pumpMessages();
    ASSERT_EQ (litIcon (selector), 0);

    GestureSpy spy (*parameter);
    for (int i : { 3, 4, 1, 0, 2 })
    {
        SCOPED_TRACE (selector.buttons[static_cast<size_t> (i)]->getName());
        spy.clear();
        const int before = litIcon (selector);

        // onSelect writes i / 5 as a normalised value (icon 3 gives 0.6, plain 3 on the 0 to 5
        // range) in one gesture; the lit icon stays `before` until messages are pumped.
        selector.buttons[static_cast<size_t> (i)]->onSelect();
        EXPECT_EQ (spy.events, oneGesture);
        ASSERT_EQ (spy.values.size(), 1u);
        EXPECT_FLOAT_EQ (spy.values[0], static_cast<float> (i) / 5.0f);
        EXPECT_EQ (litIcon (selector), before) << "lit before the refresh";

        spy.clear();
        // After the refresh this icon is already lit, yet a click on it must still write one full
        // gesture.
        selector.buttons[static_cast<size_t> (i)]->triggerClick();
        pumpMessages();
        EXPECT_EQ (spy.events, oneGesture) << "a click on the lit icon writes again";
        EXPECT_EQ (juce::roundToInt (plainValue (processor.apvts, id)), i);
        EXPECT_EQ (litIcon (selector), i);
    }
}

TEST (ShapeSelector, IconsNamesAndBoundsAtThePanelsSize)
{
    OndrelAudioProcessor processor;
    ShapeSelector selector (processor.apvts, bandParamID (BandId::low, "shape"));
    // At 237 wide, the five 49-wide buttons sit 47 apart, so neighbours overlap by 2 pixels and
    // the last ends at 188 + 49 = 237.
    selector.setSize (237, 34);

    struct Case
    {
        const char* name;
        juce::Path (*path)();
        int x;
    };
    const Case cases[] = {
        { "Pump", &ShapeSelector::pathPump, 0 },
        { "Double Pump", &ShapeSelector::pathDoublePump, 47 },
        { "Sine", &ShapeSelector::pathSine, 94 },
        { "Triangle", &ShapeSelector::pathTriangle, 141 },
        { "Square", &ShapeSelector::pathSquare, 188 },
    };

    for (int i = 0; i < ShapeSelector::numIcons; ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        auto& button = *selector.buttons[static_cast<size_t> (i)];
        EXPECT_EQ (button.getName(), c.name);
        EXPECT_EQ (button.getButtonText(), c.name);
        EXPECT_EQ (button.getTooltip(), c.name);
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (c.x, 0, 49, 34));
        EXPECT_FALSE (button.getClickingTogglesState());

        // All icons share one design box (control points included), so they draw at one scale.
        const auto icon = c.path();
        EXPECT_EQ (icon.getBounds(), juce::Rectangle<float> (1.0f, 2.0f, 24.0f, 12.0f));
        EXPECT_EQ (button.icon.getBounds(), icon.getBounds());
    }
}

TEST (ShapeSelector, RendersLitAndUnlitIcons)
{
    OndrelAudioProcessor processor;
    const auto id = bandParamID (BandId::low, "shape");
    ShapeSelector selector (processor.apvts, id);
    selector.setSize (237, 34);

    automate (processor.apvts, id, 2.0f);
    pumpMessages();

    // Renders the selector at scale 1 with shape 2 lit, so icon 2 is the one expected in the lit
    // colour.
    const auto image = selector.createComponentSnapshot (selector.getLocalBounds(), true, 1.0f);

    // Every icon crosses its button's vertical centre line; the lit one is drawn in the lit amber.
    const auto litColour = juce::Colour (0xFFFFC873);
    // The same ARGB values as Theme::Colours::indicatorTop and Theme::Colours::label in the
    // palette table.
    const auto unlitColour = juce::Colour (0xFF8A7758);
    for (int i = 0; i < ShapeSelector::numIcons; ++i)
    {
        SCOPED_TRACE (selector.buttons[static_cast<size_t> (i)]->getName());
        // Only the centre column inside a 9-pixel inset is scanned, and each channel may differ by
        // up to 12, which allows for antialiased edges.
        const auto bounds = selector.buttons[static_cast<size_t> (i)]->getBounds().reduced (9);
        const auto expected = i == 2 ? litColour : unlitColour;
        bool found = false;
        for (int y = bounds.getY(); y < bounds.getBottom() && ! found; ++y)
        {
            const auto pixel = image.getPixelAt (bounds.getCentreX(), y);
            found = std::abs (pixel.getRed() - expected.getRed()) <= 12
                    && std::abs (pixel.getGreen() - expected.getGreen()) <= 12
                    && std::abs (pixel.getBlue() - expected.getBlue()) <= 12;
        }
        EXPECT_TRUE (found);
    }

    savePng (selector, "ShapeSelector");
}
