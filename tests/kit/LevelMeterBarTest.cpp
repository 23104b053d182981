/*
 * Renders the level meter bar into ARGB images and compares pixels. The checks cover when a bar
 * appears, that the track and outline are always drawn, that levels above one are clamped, and
 * that the bar's gradient depends on position rather than on level. Each case renders an empty
 * meter as a reference and compares the image under test against it.
 */
#include "kit/AshmereLookAndFeel.h"
#include "kit/Colours.h"

#include <gtest/gtest.h>

namespace
{
// Renders one meter at the given size and level; the image is at least 1×1 because an image needs
// a positive size, but the drawing still receives the raw width and height.
juce::Image meter (int width, int height, float level)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    Ashmere::AshmereLookAndFeel::drawLevelMeterBar (g, width, height, level);
    return image;
}

// Exact pixel comparison; it reads b at a's size, so both images must come from the same width and
// height.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

// For width 104 the inner width is 100 (from x = 2), so level 0.005 gives a 0.5 px bar, which must
// leave no trace, and 0.006 gives 0.6 px, which must change pixels.
TEST (LevelMeterBar, DrawsABarOnlyWhenItIsWiderThanHalfAPixel)
{
    struct Case
    {
        const char* name;
        int width, height;
        float level;
        bool bar;
    };
    // With the 2 px inset per side that width 104 shows, a width or height of 4 or 3 leaves no
    // inner area, so even a full level draws nothing.
    const Case cases[] = {
        { "level 0", 104, 12, 0.0f, false },
        { "negative level", 104, 12, -0.5f, false },
        { "bar of exactly half a pixel", 104, 12, 0.005f, false },
        { "bar of 0.6 pixels", 104, 12, 0.006f, true },
        { "full level", 104, 12, 1.0f, true },
        { "width 4", 4, 12, 1.0f, false },
        { "width 3", 3, 12, 1.0f, false },
        { "height 4", 104, 4, 1.0f, false },
        { "height 3", 104, 3, 1.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto empty = meter (c.width, c.height, 0.0f);
        const auto drawn = meter (c.width, c.height, c.level);
        // A bar counts as drawn exactly when some pixel differs from the level-0 image of the same
        // size.
        EXPECT_EQ (! samePixels (empty, drawn), c.bar);
    }

    // The track and the outline are there even without a bar.
    const auto empty = meter (104, 12, 0.0f);
    // The middle of the track at level 0 shows the plain track colour.
    EXPECT_EQ (empty.getPixelAt (50, 6), Ashmere::Colours::meterTrack);
    // The top row is the outline: darker in red than the track and fully opaque.
    const auto outline = empty.getPixelAt (50, 0);
    EXPECT_LT (outline.getRed(), Ashmere::Colours::meterTrack.getRed());
    EXPECT_EQ (outline.getAlpha(), 255);
}

TEST (LevelMeterBar, LevelAboveOneFillsLikeOne)
{
    // A level of 2 must render pixel for pixel like 1, so the level is clamped before the width is
    // computed.
    EXPECT_TRUE (samePixels (meter (104, 12, 2.0f), meter (104, 12, 1.0f)));
}

TEST (LevelMeterBar, GradientRunsAcrossTheWholeInnerWidthWhateverTheLevel)
{
    // At 0.3 the bar covers inner x 2 to about 32, and the comparison stays at x 3 to 29, away
    // from the edges.
    const auto low = meter (104, 12, 0.3f);
    const auto full = meter (104, 12, 1.0f);

    // The left 30 % of the bar (inner width 100, from x = 2) in identical colours.
    for (int x = 3; x < 30; ++x)
        EXPECT_EQ (low.getPixelAt (x, 6), full.getPixelAt (x, 6)) << "x " << x;
    // Past the low bar only the track remains.
    EXPECT_EQ (low.getPixelAt (60, 6), Ashmere::Colours::meterTrack);

    // Dark at the left, bright at the right, constant from top to bottom.
    const auto left = full.getPixelAt (2, 6);
    // x 101 is the last inner column, because the inner width of 100 starts at x = 2.
    const auto right = full.getPixelAt (101, 6);
    // A tolerance of 3 allows for the gradient having moved slightly from its end colour at the
    // first and last pixel.
    EXPECT_NEAR (left.getGreen(), Ashmere::Colours::meterTop.getGreen(), 3);
    EXPECT_NEAR (right.getGreen(), Ashmere::Colours::meterBottom.getGreen(), 3);
    // Rows 3 and 8 of one column match, so the gradient runs horizontally only.
    EXPECT_EQ (full.getPixelAt (50, 3), full.getPixelAt (50, 8));
}
