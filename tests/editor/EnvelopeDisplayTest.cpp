/*
 * Tests the low band's envelope display. DisplayFixture owns a processor and a display bound to
 * that processor's band-0 envelope gain, phase and rate and its last-block time. Tests automate
 * parameters through the processor's state, or write those shared values directly, then call
 * rebuildCurvePath, refreshFrame, pump messages or take snapshots. The checks cover plot and meter
 * layout, the 129-point curve for each shaping parameter, the refresh posted to the message
 * thread, repaint thresholds, playhead extrapolation, background caching at the snapshot scale and
 * the drawn colours.
 */
#include "BandTestSupport.h"

#include "editor/EnvelopeDisplay.h"
#include "engine/ParameterLayout.h"
#include "engine/PluginProcessor.h"
#include "support/WindowPeer.h"

#include <thread>

using namespace bandtest;

namespace
{
// The display of the low band at the size a 253-px band panel gives it.
struct DisplayFixture
{
    DisplayFixture()
    {
        // At 229 x 85 the plot is 203 px wide and 73 px high and the meter is 77 px high, the
        // sizes the layout, level and repaint tests rely on.
        display.setSize (229, 85);
    }

    void set (const char* name, float plain)
    {
        // Takes the plain value in the parameter's own units, for example depth 100 or shape 4,
        // not a normalised 0..1 value.
        automate (processor.apvts, bandParamID (BandId::low, name), plain);
    }

    std::vector<juce::Point<float>> curvePoints()
    {
        // Rebuilt directly so the points follow parameters set just before, with no wait for the
        // posted refresh.
        display.rebuildCurvePath();
        std::vector<juce::Point<float>> points;
        // Takes the first point of each path element; the tests expect 129 of them, a start plus
        // 128 segments.
        for (juce::Path::Iterator it (display.getCurvePath()); it.next();)
            points.emplace_back (it.x1, it.y1);
        return points;
    }

    float levelY (float level) const
    {
        const auto plot = display.getPlotArea();
        // Maps level 0..1 onto the plot with margins. For the 73-px plot at y 6, level 1 lies at 6
        // + 67.89 − 62.78 = 11.11 and level 0 at 6 + 67.89 = 73.89.
        return plot.getY() + 0.93f * plot.getHeight() - 0.86f * plot.getHeight() * level;
    }

    OndrelAudioProcessor processor;
    EnvelopeDisplay display { processor.apvts, BandId::low, processor.envGain[0], processor.envPhase[0],
                              processor.envRateHz[0], processor.lastBlockTimeMs };
};

// The absolute tolerance, in pixels, for coordinates compared with the expected formulas.
constexpr float pixelTolerance = 1.0e-3f;
} // namespace

TEST (EnvelopeDisplay, LayoutOfPlotAndMeter)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<float> plot, meter;
    };
    // First case worked through: the meter is 10 px wide at x = 229 − 10, and its height is 85 −
    // 8. The plot keeps a 6-px inset, with width 229 − 26 = 203 and height 85 − 12 = 73. The
    // smaller sizes collapse the plot to zero width and then to nothing, and at 8 px wide the
    // meter spans the whole width with zero height.
    const Case cases[] = {
        { 229, 85, { 6, 6, 203, 73 }, { 219, 4, 10, 77 } },
        { 26, 20, { 6, 6, 0, 8 }, { 16, 4, 10, 12 } },
        { 8, 6, { 6, 6, 0, 0 }, { 0, 4, 8, 0 } },
    };

    DisplayFixture f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.height));
        f.display.setSize (c.width, c.height);
        EXPECT_EQ (f.display.getPlotArea(), c.plot);
        EXPECT_EQ (f.display.getMeterArea(), c.meter);
        // An empty plot must give an empty curve path rather than points squeezed into no space.
        if (c.plot.isEmpty())
        {
            EXPECT_TRUE (f.display.getCurvePath().isEmpty());
        }
    }
}

TEST (EnvelopeDisplay, CurveAtDepthZeroIsFlatAtFullLevelForEveryShape)
{
    DisplayFixture f;
    f.set ("depth", 0.0f);
    f.set ("curve", 40.0f);

    // All six shapes, 0 to 5, are tried, since depth 0 must flatten each of them.
    for (int shape = 0; shape <= 5; ++shape)
    {
        SCOPED_TRACE ("shape " + std::to_string (shape));
        f.set ("shape", static_cast<float> (shape));
        const auto points = f.curvePoints();
        ASSERT_EQ (points.size(), 129u);

        const auto plot = f.display.getPlotArea();
        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_NEAR (points[i].y, f.levelY (1.0f), pixelTolerance) << "point " << i;
            // Points are evenly spaced over the width in 128 steps; point 64, for example, lies at
            // 6 + 203 × 64 / 128 = 107.5.
            EXPECT_NEAR (points[i].x, plot.getX() + plot.getWidth() * static_cast<float> (i) / 128.0f, pixelTolerance)
                << "point " << i;
        }
    }
}

TEST (EnvelopeDisplay, SquareAtFullDepthReachesBothLevelsAndEndsOnTheCyclesEnd)
{
    DisplayFixture f;
    f.set ("depth", 100.0f);
    f.set ("shape", 4.0f);
    const auto points = f.curvePoints();
    ASSERT_EQ (points.size(), 129u);

    // Curve 0 puts the square's edge half-way: silent first half, full second half.
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR (points[i].y, f.levelY (i < 64 ? 0.0f : 1.0f), pixelTolerance) << "point " << i;

    // The last point lands on the plot's right edge, so u = 1 is drawn as the cycle's end and not
    // wrapped back to 0.
    EXPECT_NEAR (points.back().x, f.display.getPlotArea().getRight(), pixelTolerance);
}

TEST (EnvelopeDisplay, ReversePhaseOffsetAndHoldReshapeTheCurve)
{
    DisplayFixture f;
    f.set ("depth", 80.0f);
    f.set ("curve", 35.0f);

    for (int shape : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE ("shape " + std::to_string (shape));
        f.set ("shape", static_cast<float> (shape));
        // All three are reset for each shape so every shape's plain curve is taken from the same
        // baseline.
        f.set ("reverse", 0.0f);
        f.set ("phase_offset", 0.0f);
        f.set ("hold", 0.0f);
        const auto plain = f.curvePoints();
        ASSERT_EQ (plain.size(), 129u);

        f.set ("reverse", 1.0f);
        const auto reversed = f.curvePoints();
        for (size_t i = 0; i < 129; ++i)
            EXPECT_NEAR (reversed[i].y, plain[128 - i].y, pixelTolerance) << "reversed point " << i;

        f.set ("reverse", 0.0f);
        f.set ("phase_offset", 25.0f);
        const auto shifted = f.curvePoints();
        for (size_t i = 0; i < 129; ++i)
        {
            // A quarter cycle is 32 points; past the cycle's end the curve starts over.
            const size_t source = i + 32 <= 127 ? i + 32 : i + 32 - 128;
            // For example, i = 95 reads plain[127], i = 96 wraps to plain[0] and i = 128 reads
            // plain[32].
            EXPECT_NEAR (shifted[i].y, plain[source].y, pixelTolerance) << "shifted point " << i;
        }

        f.set ("phase_offset", 0.0f);
        f.set ("hold", 50.0f);
        const auto held = f.curvePoints();
        // Hold 50 keeps the first half of the cycle, points 0 to 64, at the curve's starting
        // level.
        for (size_t i = 0; i <= 64; ++i)
            EXPECT_NEAR (held[i].y, plain[0].y, pixelTolerance) << "held point " << i;
        for (size_t i = 64; i < 129; ++i)
            EXPECT_NEAR (held[i].y, plain[2 * (i - 64)].y, pixelTolerance) << "compressed point " << i;
    }
}

TEST (EnvelopeDisplay, CurveFollowsParameterChangesThroughThePostedRefresh)
{
    struct Case
    {
        const char* param;
        float plain; // changes the curve drawn from the base state below
    };
    // Each case changes one parameter away from baseState, and every case starts again from that
    // base.
    const Case cases[] = {
        { "depth", 0.0f }, { "shape", 2.0f }, { "curve", 60.0f },
        { "hold", 50.0f }, { "reverse", 1.0f }, { "phase_offset", 25.0f },
    };

    const auto differingPixels = [] (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return count;
    };

    const std::pair<const char*, float> baseState[] = {
        { "depth", 100.0f }, { "shape", 0.0f }, { "curve", 0.0f }, { "hold", 0.0f }, { "reverse", 0.0f }, { "phase_offset", 0.0f },
    };

    DisplayFixture f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.param);
        for (const auto& [name, plain] : baseState)
            f.set (name, plain);
        // Delivers the refresh posted by the base-state changes, so "before" is a settled curve.
        pumpMessages();
        const auto before = f.display.getCurvePath();
        // The snapshot paints the display, which caches the background checked on the next line.
        const auto pictureBefore = f.display.createComponentSnapshot (f.display.getLocalBounds(), true, 1.0f);
        ASSERT_TRUE (f.display.getBackground().isValid());

        // Automation from another thread must not rebuild the curve there. Joining first makes
        // sure the set has finished before the path is compared.
        std::thread automation ([&] { f.set (c.param, c.plain); });
        automation.join();
        EXPECT_TRUE (f.display.getCurvePath() == before) << "rebuilt off the message thread";

        // Only after the message loop runs may the curve change and the cached background be
        // dropped.
        pumpMessages();
        const auto after = f.display.getCurvePath();
        EXPECT_FALSE (after == before) << "the curve was not rebuilt";
        EXPECT_FALSE (f.display.getBackground().isValid()) << "the cached curve was kept";

        // What is on screen now is what a display opened with these parameters draws.
        const auto picture = f.display.createComponentSnapshot (f.display.getLocalBounds(), true, 1.0f);
        // A display built fresh from the same state gives the reference picture. Zero differing
        // pixels means no stale cached curve survived.
        EnvelopeDisplay fresh { f.processor.apvts, BandId::low, f.processor.envGain[0], f.processor.envPhase[0],
                                f.processor.envRateHz[0], f.processor.lastBlockTimeMs };
        fresh.setSize (f.display.getWidth(), f.display.getHeight());
        const auto expected = fresh.createComponentSnapshot (fresh.getLocalBounds(), true, 1.0f);
        // Over 100 differing pixels shows that the change is really visible, so the equality check
        // below cannot pass by both pictures being unchanged.
        EXPECT_GT (differingPixels (picture, pictureBefore), 100) << "nothing changed on screen";
        EXPECT_EQ (differingPixels (picture, expected), 0) << "the old curve is still on screen";

        // A second rebuild matching the refreshed path shows that the posted refresh read the
        // current parameters.
        f.display.rebuildCurvePath();
        EXPECT_TRUE (f.display.getCurvePath() == after) << "the rebuilt curve shows the current parameters";

        // Depth 0 flattens the curve to a zero-height line at level 1.
        if (juce::String (c.param) == "depth")
        {
            const auto bounds = after.getBounds();
            EXPECT_NEAR (bounds.getHeight(), 0.0f, pixelTolerance);
            EXPECT_NEAR (bounds.getY(), f.levelY (1.0f), pixelTolerance);
        }
    }
}

TEST (EnvelopeDisplay, RepaintsOnTheFirstFrameAndThenOnlyForAQuarterPixel)
{
    DisplayFixture f;
    const auto plot = f.display.getPlotArea();
    const auto meter = f.display.getMeterArea();
    ASSERT_EQ (plot.getWidth(), 203.0f);
    ASSERT_EQ (meter.getHeight(), 77.0f);

    // Playhead and meter positions in pixels from where they stand before the first block.
    struct Case
    {
        const char* name;
        float playheadPx, meterPx;
        bool repaints;
    };
    // Distances are measured from the position at the last repaint, not the last frame. After
    // 0.24, a playhead at 0.48 repaints, and the step back to 0.24 does not. The 0.26-px meter
    // move repaints and resets the reference to 0.26, so the playhead at 0.50 repaints, being 0.26
    // from 0.24. The final 0.20-px moves stay under a quarter pixel.
    const Case frames[] = {
        { "first frame, before any block", 0.0f, 0.0f, true },
        { "nothing moved", 0.0f, 0.0f, false },
        { "playhead 0.24 px", 0.24f, 0.0f, false },
        { "playhead 0.48 px from the last repaint", 0.48f, 0.0f, true },
        { "playhead 0.24 px back", 0.24f, 0.0f, false },
        { "meter 0.24 px", 0.24f, 0.24f, false },
        { "meter 0.26 px", 0.24f, 0.26f, true },
        { "playhead 0.26 px", 0.50f, 0.26f, true },
        { "both 0.2 px", 0.70f, 0.46f, false },
    };

    // A zero rate keeps extrapolation from moving the phase, so the playhead sits exactly at the
    // phase set for each frame.
    f.processor.envRateHz[0] = 0.0f;
    f.processor.lastBlockTimeMs = 0.0;
    // A display repaints only in a window that can be seen.
    TestSupport::TestWindow window (f.display);
    RepaintCounter repaints (f.display);

    for (const auto& c : frames)
    {
        SCOPED_TRACE (c.name);
        // Playhead pixels become a phase over the 203-px plot, so 0.24 px is a phase of about
        // 0.00118.
        f.processor.envPhase[0] = c.playheadPx / plot.getWidth();
        // Meter pixels count down from full gain over the 77-px meter, so 0.26 px is a gain of
        // about 0.99662.
        f.processor.envGain[0] = 1.0f - c.meterPx / meter.getHeight();

        const auto before = repaints.count;
        f.display.refreshFrame();
        EXPECT_EQ (repaints.count > before, c.repaints);
        EXPECT_NEAR (f.display.getPlayheadX(), plot.getX() + c.playheadPx, 1.0e-4f) << "the phase is updated every frame";
    }
}

TEST (EnvelopeDisplay, PhaseExtrapolation)
{
    struct Case
    {
        const char* name;
        float phase, rateHz;
        double stampMs, nowMs;
        float expected;
    };
    // Each expected value is phase + rate × elapsed seconds, wrapped into 0..1. For example, 0.25
    // + 2 × 0.1 = 0.45, 0.9 + 1 × 0.2 = 1.1 wraps to 0.1, and 0.5 + 4 × 1 = 4.5 wraps to 0.5. A
    // stamp later than now counts as no elapsed time.
    const Case cases[] = {
        { "no time elapsed", 0.3f, 2.0f, 5000.0, 5000.0, 0.3f },
        { "runs on at the rate", 0.25f, 2.0f, 1000.0, 1100.0, 0.45f },
        { "wraps past the cycle's end", 0.9f, 1.0f, 0.0, 200.0, 0.1f },
        { "several cycles", 0.5f, 4.0f, 10000.0, 11000.0, 0.5f },
        { "stopped rate stands still", 0.7f, 0.0f, 0.0, 1.0e6, 0.7f },
        { "stamp in the future does not run backwards", 0.5f, 4.0f, 2000.0, 1000.0, 0.5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (EnvelopeDisplay::extrapolatePhase (c.phase, c.rateHz, c.stampMs, c.nowMs), c.expected, 1.0e-5f)
            << c.name;
}

TEST (EnvelopeDisplay, PlayheadBeforeTheFirstBlockAndWithAFutureStamp)
{
    struct Case
    {
        const char* name;
        float phaseOffset, publishedPhase, rateHz;
        double stampFromNowMs;
        float expectedFraction;
    };
    // Expected positions are the published phase less the phase offset, wrapped: 0 − 0.25 gives
    // 0.75 and 0.25 − 0.25 gives 0. The future stamp must not move the phase backwards from 0.6.
    const Case cases[] = {
        { "nothing published yet", 0.0f, 0.0f, 0.0f, -1.0e9, 0.0f },
        { "offset 25 % before the first block", 25.0f, 0.0f, 0.0f, -1.0e9, 0.75f },
        { "offset 25 % at published phase 0.25", 25.0f, 0.25f, 0.0f, 0.0, 0.0f },
        { "stamp in the future", 0.0f, 0.6f, 3.0f, 60000.0, 0.6f },
    };

    DisplayFixture f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        f.set ("phase_offset", c.phaseOffset);
        // No messages are pumped in this test, so the curve is rebuilt here after the offset
        // changes.
        f.display.rebuildCurvePath();
        f.processor.envPhase[0] = c.publishedPhase;
        f.processor.envRateHz[0] = c.rateHz;
        // Stamps far in the past mark "nothing published yet" and are set to 0. All others are
        // placed relative to the current high-resolution counter.
        f.processor.lastBlockTimeMs = c.stampFromNowMs < -1.0e8 ? 0.0 : juce::Time::getMillisecondCounterHiRes() + c.stampFromNowMs;

        f.display.refreshFrame();
        const auto plot = f.display.getPlotArea();
        EXPECT_NEAR (f.display.getPlayheadX(), plot.getX() + c.expectedFraction * plot.getWidth(), 1.0e-3f);
    }
}

TEST (EnvelopeDisplay, BackgroundIsCachedAtThePhysicalPixelScale)
{
    DisplayFixture f;
    struct Case
    {
        float scale;
        int width, height;
    };

    // The scale-2 snapshot caches a 458 x 170 image, twice 229 x 85. Going back to scale 1 must
    // recache at 229 x 85 rather than keep the larger image.
    for (const auto& c : { Case { 1.0f, 229, 85 }, Case { 2.0f, 458, 170 }, Case { 1.0f, 229, 85 } })
    {
        SCOPED_TRACE ("scale " + std::to_string (c.scale));
        f.display.createComponentSnapshot (f.display.getLocalBounds(), true, c.scale);
        ASSERT_TRUE (f.display.getBackground().isValid());
        EXPECT_EQ (f.display.getBackground().getWidth(), c.width);
        EXPECT_EQ (f.display.getBackground().getHeight(), c.height);
    }

    f.display.setSize (100, 40);
    EXPECT_FALSE (f.display.getBackground().isValid()) << "dropped on resize";
}

TEST (EnvelopeDisplay, DrawsCurvePlayheadAndMeter)
{
    DisplayFixture f;
    f.set ("depth", 100.0f);
    f.set ("shape", 0.0f);
    pumpMessages();
    f.processor.envGain[0] = 0.25f;
    f.processor.envPhase[0] = 0.5f;
    f.display.refreshFrame();

    const auto image = f.display.createComponentSnapshot (f.display.getLocalBounds(), true, 1.0f);
    const auto plot = f.display.getPlotArea();
    const auto meter = f.display.getMeterArea();

    // Pump at curve 0 and full depth rises in a straight line from level 0 to level 1; the
    // default depth of 50 would start it half-way up.
    const int x = 30;
    // The centre of pixel column 30 as a fraction of the plot: (30.5 − 6) / 203 ≈ 0.121.
    const float u = (static_cast<float> (x) + 0.5f - plot.getX()) / plot.getWidth();
    const auto onCurve = image.getPixelAt (x, static_cast<int> (f.levelY (u)));
    const auto atHalfDepth = image.getPixelAt (x, static_cast<int> (f.levelY (0.5f + 0.5f * u)));
    EXPECT_GT (onCurve.getRed(), 0xC0) << "amber curve at full depth: " << onCurve.toString();
    EXPECT_LT (atHalfDepth.getRed(), 0x40) << "no curve where depth 50 would draw it: " << atHalfDepth.toString();

    // Phase 0.5 puts the 2-px playhead half-way across the plot.
    EXPECT_FLOAT_EQ (f.display.getPlayheadX(), plot.getX() + 0.5f * plot.getWidth());
    const int playheadColumn = static_cast<int> (f.display.getPlayheadX()); // 107..108, inside the line
    const auto playhead = image.getPixelAt (playheadColumn, 15);
    // Six pixels left of the 2-px playhead is outside the line, where the dark plot shows.
    const auto besidePlayhead = image.getPixelAt (playheadColumn - 6, 15);
    EXPECT_GT (playhead.getRed(), 0xD0) << playhead.toString();
    EXPECT_GT (playhead.getGreen(), 0xA0) << playhead.toString();
    EXPECT_LT (besidePlayhead.getRed(), 0x30) << besidePlayhead.toString();

    // Gain 0.25 fills the lowest three quarters of the meter; the top quarter shows the track.
    const auto filled = image.getPixelAt (juce::roundToInt (meter.getCentreX()), juce::roundToInt (meter.getBottom() - 4.0f));
    const auto track = image.getPixelAt (juce::roundToInt (meter.getCentreX()), juce::roundToInt (meter.getY() + 4.0f));
    // Red thresholds separate the meter fill from the dark track; these probes sit 4 px inside the
    // meter's bottom and top.
    EXPECT_GT (filled.getRed(), 0xB0) << "meter fill near its bottom colour";
    EXPECT_LT (track.getRed(), 0x20) << "meter track";

    savePng (f.display, "EnvelopeDisplay");
}
