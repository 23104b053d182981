#include "BandTestSupport.h"

#include "editor/EnvelopeDisplay.h"
#include "engine/ParameterLayout.h"
#include "engine/PluginProcessor.h"
#include <thread>

using namespace bandtest;

namespace
{
// The display of the low band at the size a 253-px band panel gives it.
struct DisplayFixture
{
    DisplayFixture()
    {
        display.setSize (229, 85);
    }

    void set (const char* name, float plain)
    {
        automate (processor.apvts, bandParamID (BandId::low, name), plain);
    }

    std::vector<juce::Point<float>> curvePoints()
    {
        display.rebuildCurvePath();
        std::vector<juce::Point<float>> points;
        for (juce::Path::Iterator it (display.getCurvePath()); it.next();)
            points.emplace_back (it.x1, it.y1);
        return points;
    }

    float levelY (float level) const
    {
        const auto plot = display.getPlotArea();
        return plot.getY() + 0.93f * plot.getHeight() - 0.86f * plot.getHeight() * level;
    }

    OndrelAudioProcessor processor;
    EnvelopeDisplay display { processor.apvts, BandId::low, processor.envGain[0], processor.envPhase[0],
                              processor.envRateHz[0], processor.lastBlockTimeMs };
};

constexpr float pixelTolerance = 1.0e-3f;
} // namespace

TEST (EnvelopeDisplay, LayoutOfPlotAndMeter)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<float> plot, meter;
    };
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
            EXPECT_NEAR (shifted[i].y, plain[source].y, pixelTolerance) << "shifted point " << i;
        }

        f.set ("phase_offset", 0.0f);
        f.set ("hold", 50.0f);
        const auto held = f.curvePoints();
        for (size_t i = 0; i <= 64; ++i)
            EXPECT_NEAR (held[i].y, plain[0].y, pixelTolerance) << "held point " << i;
        for (size_t i = 64; i < 129; ++i)
            EXPECT_NEAR (held[i].y, plain[2 * (i - 64)].y, pixelTolerance) << "compressed point " << i;
    }
}

TEST (EnvelopeDisplay, CurveFollowsParameterChangesThroughThePostedRefresh)
{
    DisplayFixture f;
    f.set ("depth", 100.0f);
    pumpMessages();
    const auto before = f.display.getCurvePath();

    std::thread automation ([&] { f.set ("depth", 0.0f); });
    automation.join();
    EXPECT_TRUE (f.display.getCurvePath() == before) << "rebuilt off the message thread";

    pumpMessages();
    const auto bounds = f.display.getCurvePath().getBounds();
    EXPECT_NEAR (bounds.getHeight(), 0.0f, pixelTolerance);
    EXPECT_NEAR (bounds.getY(), f.levelY (1.0f), pixelTolerance);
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
        f.display.rebuildCurvePath();
        f.processor.envPhase[0] = c.publishedPhase;
        f.processor.envRateHz[0] = c.rateHz;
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
    f.processor.envGain[0] = 0.25f;
    f.processor.envPhase[0] = 0.5f;
    f.display.refreshFrame();

    const auto image = f.display.createComponentSnapshot (f.display.getLocalBounds(), true, 1.0f);
    const auto meter = f.display.getMeterArea();

    // Gain 0.25 fills the lowest three quarters of the meter; the top quarter shows the track.
    const auto filled = image.getPixelAt (juce::roundToInt (meter.getCentreX()), juce::roundToInt (meter.getBottom() - 4.0f));
    const auto track = image.getPixelAt (juce::roundToInt (meter.getCentreX()), juce::roundToInt (meter.getY() + 4.0f));
    EXPECT_GT (filled.getRed(), 0xB0) << "meter fill near its bottom colour";
    EXPECT_LT (track.getRed(), 0x20) << "meter track";

    savePng (f.display, "EnvelopeDisplay");
}
