/*
 * Unit tests for OndrelLookAndFeel; each draws one element into a fresh transparent image and
 * probes its pixels. They cover the colour scheme and colour ids, and button bodies by toggle
 * state, accent, hover and press. They also cover caption and dialog fonts, disabled captions and
 * knobs, the per-size knob caches and the knob's parts. Finally they check the LCD and popup menu
 * backgrounds, the level meter against the kit's own bar, and the favourite star in menu items.
 * Because each drawing starts from a cleared image, any nonzero alpha means something was drawn.
 */
#include "editor/OndrelLookAndFeel.h"
#include "editor/Theme.h"
#include "kit/AshmereLookAndFeel.h"
#include "kit/Colours.h"

#include <gtest/gtest.h>

namespace
{
// Cleared to transparent black, so untouched pixels have alpha 0.
juce::Image blank (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true);
}

// Checks alpha too, so a faded or missing drawing fails even when its colour matches.
void expectNear (juce::Colour actual, juce::Colour expected, int tolerance, const juce::String& what)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what;
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << what;
}

// Hotpink is passed as the button's colour. The tests expect theme colours at every probe, so the
// look must draw its own colours whatever this argument is.
juce::Image buttonBody (OndrelLookAndFeel& lf, juce::TextButton& button, bool hovered = false, bool down = false)
{
    auto image = blank (button.getWidth(), button.getHeight());
    juce::Graphics g (image);
    lf.drawButtonBackground (g, button, juce::Colours::hotpink, hovered, down);
    return image;
}

// Draws the knob at the image origin over a sweep of -2.4 to 2.4 radians; the position defaults to
// the middle of that sweep.
juce::Image knob (OndrelLookAndFeel& lf, juce::Slider& slider, int size, float position = 0.5f)
{
    auto image = blank (size, size);
    juce::Graphics g (image);
    lf.drawRotarySlider (g, 0, 0, size, size, position, -2.4f, 2.4f, slider);
    return image;
}

float pointHeight (const juce::Font& font)
{
    // Font height times the typeface's height-to-points factor gives the size in points, the unit
    // the expected values use.
    return font.getHeight() * font.getTypefacePtr()->getHeightToPointsFactor();
}

// The body gradient at the vertical centre of a 30 px high button (body from y 4, 22 px high).
juce::Colour bodyMiddle (juce::Colour top, juce::Colour bottom)
{
    // Row 15's centre at 15.5 is 11.5 px into a 22 px body that starts at y 4, so the fraction is
    // 11.5/22, about 0.52.
    return top.interpolatedWith (bottom, (15.5f - 4.0f) / 22.0f);
}
} // namespace

TEST (OndrelLookAndFeel, ColourSchemeFromTheKitAndColourIdsFromTheProduct)
{
    OndrelLookAndFeel lf;
    using Scheme = juce::LookAndFeel_V4::ColourScheme;
    struct SchemeCase
    {
        Scheme::UIColour slot;
        juce::Colour expected;
    };
    // Each scheme slot must hold the kit colour listed beside it.
    const SchemeCase slots[] = {
        { Scheme::windowBackground, Ashmere::Colours::panelGradientBottom }, { Scheme::widgetBackground, Ashmere::Colours::panelGradientMid },
        { Scheme::menuBackground, Ashmere::Colours::bandCardTop },           { Scheme::outline, Ashmere::Colours::btnOffBorder },
        { Scheme::defaultText, Ashmere::Colours::ink },                      { Scheme::defaultFill, Ashmere::Colours::accent },
        { Scheme::highlightedText, Ashmere::Colours::btnOnAmberText },       { Scheme::highlightedFill, Ashmere::Colours::btnOnAmberTop },
        { Scheme::menuText, Ashmere::Colours::ink },
    };
    for (const auto& c : slots)
        EXPECT_EQ (lf.getCurrentColourScheme().getUIColour (c.slot), c.expected) << "slot " << (int) c.slot;

    struct IdCase
    {
        const char* name;
        int id;
        juce::Colour expected;
    };
    // Colour ids must resolve to the product's Theme colours.
    const IdCase ids[] = {
        { "window", juce::ResizableWindow::backgroundColourId, Theme::Colours::panelGradientBottom },
        { "label text", juce::Label::textColourId, Theme::Colours::ink },
        { "label editing", juce::Label::textWhenEditingColourId, Theme::Colours::ink },
        { "editor background", juce::TextEditor::backgroundColourId, Theme::Colours::lcdBgTop },
        { "editor text", juce::TextEditor::textColourId, Theme::Colours::lcdAmber },
        { "editor outline", juce::TextEditor::outlineColourId, Theme::Colours::btnOffBorder },
        { "menu background", juce::PopupMenu::backgroundColourId, Theme::Colours::bandCardTop },
        { "menu text", juce::PopupMenu::textColourId, Theme::Colours::ink },
        { "menu highlight", juce::PopupMenu::highlightedBackgroundColourId, Theme::Colours::btnOnAmberTop },
        { "menu highlighted text", juce::PopupMenu::highlightedTextColourId, Theme::Colours::btnOnAmberText },
        { "menu header", juce::PopupMenu::headerTextColourId, Theme::Colours::label },
        { "alert background", juce::AlertWindow::backgroundColourId, Theme::Colours::bandCardTop },
        { "alert text", juce::AlertWindow::textColourId, Theme::Colours::ink },
        { "alert outline", juce::AlertWindow::outlineColourId, Theme::Colours::btnOffBorder },
    };
    for (const auto& c : ids)
        EXPECT_EQ (lf.findColour (c.id), c.expected) << c.name;
}

// A lit button turns red only when the accent property is exactly the lowercase string "red".
// "Red" and any other value fall back to amber, and an off button ignores the accent entirely.
TEST (OndrelLookAndFeel, LitButtonsAreRedOnlyForTheExactAccentRed)
{
    namespace C = Theme::Colours;
    struct Case
    {
        const char* name;
        const char* accent; // nullptr: no property
        bool on;
        juce::Colour top, bottom, border;
        bool glow;
    };
    const Case cases[] = {
        { "on, no accent", nullptr, true, C::btnOnAmberTop, C::btnOnAmberBottom, C::btnOnAmberBorder, true },
        { "on, red", "red", true, C::btnOnRedTop, C::btnOnRedBottom, C::btnOnRedBorder, true },
        { "on, Red", "Red", true, C::btnOnAmberTop, C::btnOnAmberBottom, C::btnOnAmberBorder, true },
        { "on, amber", "amber", true, C::btnOnAmberTop, C::btnOnAmberBottom, C::btnOnAmberBorder, true },
        { "on, other", "blue", true, C::btnOnAmberTop, C::btnOnAmberBottom, C::btnOnAmberBorder, true },
        { "off, red", "red", false, C::btnOffTop, C::btnOffBottom, C::btnOffBorder, false },
        { "off, no accent", nullptr, false, C::btnOffTop, C::btnOffBottom, C::btnOffBorder, false },
    };

    OndrelLookAndFeel lf;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button;
        button.setSize (80, 30);
        button.setToggleState (c.on, juce::dontSendNotification);
        // Without an accent the property is not set at all, which differs from setting it to some
        // value.
        if (c.accent != nullptr)
            button.getProperties().set ("accent", c.accent);

        const auto image = buttonBody (lf, button);
        // (40, 15) is mid body and (4, 15) the border at the body's left edge. (1, 15) lies
        // outside the border, where only a lit button's glow leaves any alpha.
        expectNear (image.getPixelAt (40, 15), bodyMiddle (c.top, c.bottom), 3, "body");
        expectNear (image.getPixelAt (4, 15), c.border, 3, "border");
        EXPECT_EQ (image.getPixelAt (1, 15).getAlpha() > 0, c.glow) << "glow";
        if (! c.on)
        {
            // The top highlight line just under the border.
            EXPECT_NE (image.getPixelAt (40, 5), image.getPixelAt (40, 6));
        }
    }
}

// Hover brightens the body by 0.05 and press darkens it by 0.15, and press wins when both are set.
// The border and glow pixels stay identical to the plain drawing.
TEST (OndrelLookAndFeel, PressedDarkensAndHoveredBrightensOnlyTheBody)
{
    namespace C = Theme::Colours;
    OndrelLookAndFeel lf;
    juce::TextButton button;
    button.setSize (80, 30);
    button.setToggleState (true, juce::dontSendNotification);

    struct Case
    {
        const char* name;
        bool hovered, down;
        juce::Colour top, bottom;
    };
    const Case cases[] = {
        { "plain", false, false, C::btnOnAmberTop, C::btnOnAmberBottom },
        { "hovered", true, false, C::btnOnAmberTop.brighter (0.05f), C::btnOnAmberBottom.brighter (0.05f) },
        { "pressed", false, true, C::btnOnAmberTop.darker (0.15f), C::btnOnAmberBottom.darker (0.15f) },
        { "pressed wins over hovered", true, true, C::btnOnAmberTop.darker (0.15f), C::btnOnAmberBottom.darker (0.15f) },
    };
    // Reference drawing of the lit button with neither hover nor press.
    const auto plain = buttonBody (lf, button);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = buttonBody (lf, button, c.hovered, c.down);
        expectNear (image.getPixelAt (40, 15), bodyMiddle (c.top, c.bottom), 3, "body");
        // Exact equality rather than a tolerance: the button state must not touch these pixels at
        // all.
        EXPECT_EQ (image.getPixelAt (4, 15), plain.getPixelAt (4, 15)) << "border";
        EXPECT_EQ (image.getPixelAt (1, 15), plain.getPixelAt (1, 15)) << "glow";
    }
}

TEST (OndrelLookAndFeel, CaptionPointSizeFollowsButtonHeight)
{
    struct Case
    {
        int height;
        float points;
    };
    // Heights up to 26 get 7 points, 27 gets 8, 28 gets 9, and 29 or more get 10. So the size
    // rises one point per pixel between the two clamps.
    const Case cases[] = { { 10, 7.0f }, { 20, 7.0f }, { 26, 7.0f }, { 27, 8.0f }, { 28, 9.0f }, { 29, 10.0f }, { 40, 10.0f } };

    OndrelLookAndFeel lf;
    juce::TextButton button;
    for (const auto& c : cases)
    {
        const auto font = lf.getTextButtonFont (button, c.height);
        EXPECT_NEAR (pointHeight (font), c.points, 1.0e-3f) << "height " << c.height;
        // Every caption also carries 0.14 extra kerning and the Space Mono regular typeface.
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.14f) << "height " << c.height;
        EXPECT_EQ (font.getTypefacePtr(), Theme::Fonts::spaceMonoRegularTypeface()) << "height " << c.height;
    }

    struct FontCase
    {
        const char* name;
        juce::Font font;
        juce::Typeface::Ptr typeface;
        float points;
    };
    // Dialog and menu fonts, each with its expected typeface and point size.
    const FontCase fonts[] = {
        { "alert title", lf.getAlertWindowTitleFont(), Theme::Fonts::barlowSemiCondensedSemiBoldTypeface(), 20.0f },
        { "alert message", lf.getAlertWindowMessageFont(), Theme::Fonts::spaceMonoRegularTypeface(), 13.0f },
        { "alert", lf.getAlertWindowFont(), Theme::Fonts::spaceMonoRegularTypeface(), 13.0f },
        { "menu", lf.getPopupMenuFont(), Theme::Fonts::spaceMonoRegularTypeface(), 10.0f },
    };
    for (const auto& c : fonts)
    {
        EXPECT_EQ (c.font.getTypefacePtr(), c.typeface) << c.name;
        EXPECT_NEAR (pointHeight (c.font), c.points, 1.0e-3f) << c.name;
    }

    juce::Label label;
    // An italic 23 font, far from any theme font, shows the label keeps whatever font it was
    // given.
    label.setFont (juce::Font (23.0f, juce::Font::italic));
    EXPECT_EQ (lf.getLabelFont (label), label.getFont());
}

// Disabling through the parent fades the caption to at most 0x66 alpha but keeps it visible, while
// the body and glow pixels stay identical.
TEST (OndrelLookAndFeel, DisabledButtonFadesOnlyItsCaption)
{
    OndrelLookAndFeel lf;
    juce::Component panel;
    juce::TextButton button ("BYPASS");
    // The button sits in a panel so it can be disabled through its parent, which isEnabled takes
    // into account.
    panel.addAndMakeVisible (button);
    button.setSize (80, 30);
    button.setToggleState (true, juce::dontSendNotification);

    const auto maxCaptionAlpha = [&]
    {
        // A fresh blank image on each call, so only the caption's own pixels count. The highest
        // alpha anywhere stands for the caption's strength without knowing where its glyphs land.
        auto image = blank (80, 30);
        juce::Graphics g (image);
        lf.drawButtonText (g, button, false, false);
        int alpha = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x)
                alpha = juce::jmax (alpha, (int) image.getPixelAt (x, y).getAlpha());
        return alpha;
    };

    const auto enabledBody = buttonBody (lf, button);
    const auto enabledAlpha = maxCaptionAlpha();
    // Disables the panel, not the button, so the button's disabled state comes only from its
    // parent.
    panel.setEnabled (false);
    const auto disabledBody = buttonBody (lf, button);
    const auto disabledAlpha = maxCaptionAlpha();

    EXPECT_GT (enabledAlpha, 0xB0);
    EXPECT_GT (disabledAlpha, 0);
    EXPECT_LE (disabledAlpha, 0x66);
    EXPECT_EQ (enabledBody.getPixelAt (40, 15), disabledBody.getPixelAt (40, 15));
    EXPECT_EQ (enabledBody.getPixelAt (1, 15), disabledBody.getPixelAt (1, 15));
}

TEST (OndrelLookAndFeel, KnobPartsAreCachedOncePerSize)
{
    struct Case
    {
        int size;
        int body; // 0: none drawn
        int face;
    };
    // body and face are the cache keys expected for each knob size, with 0 meaning that part gets
    // no entry. A 20 px knob draws neither part, and a 21 px knob only a body.
    const Case cases[] = { { 46, 30, 24 }, { 20, 0, 0 }, { 21, 5, 0 }, { 22, 6, 5 }, { 64, 48, 38 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        OndrelLookAndFeel lf;
        juce::Slider slider;
        knob (lf, slider, c.size);
        // A second drawing at another position must reuse the entries rather than add new ones.
        knob (lf, slider, c.size, 0.9f);

        ASSERT_EQ (lf.getKnobBodyCache().size(), c.body > 0 ? 1u : 0u);
        ASSERT_EQ (lf.getKnobFaceCache().size(), c.face > 0 ? 1u : 0u);
        if (c.body > 0)
        {
            const auto& body = lf.getKnobBodyCache().at (c.body);
            // The body image is 2 × key + 32 px square, so 92 px for size 46; the face is 2 × key
            // wide, so 48 px for size 46.
            EXPECT_EQ (body.getWidth(), 2 * c.body + 32);
            EXPECT_EQ (body.getHeight(), 2 * c.body + 32);
        }
        if (c.face > 0)
        {
            const auto& face = lf.getKnobFaceCache().at (c.face);
            EXPECT_EQ (face.getWidth(), 2 * c.face);
            // Clipped to a disc: corners clear, the middle textured and opaque.
            EXPECT_EQ (face.getPixelAt (0, 0).getAlpha(), 0);
            EXPECT_EQ (face.getPixelAt (c.face, c.face).getAlpha(), 255);
        }
    }

    OndrelLookAndFeel lf;
    juce::Slider slider;
    knob (lf, slider, 46);
    // Addresses of the cached images' pixel data; unchanged addresses after a redraw show the same
    // images were reused, not rebuilt.
    const auto* bodyPixels = lf.getKnobBodyCache().at (30).getPixelData();
    const auto* facePixels = lf.getKnobFaceCache().at (24).getPixelData();
    knob (lf, slider, 46, 0.1f);
    EXPECT_EQ (lf.getKnobBodyCache().at (30).getPixelData(), bodyPixels);
    EXPECT_EQ (lf.getKnobFaceCache().at (24).getPixelData(), facePixels);
    // A new size adds one entry to each cache.
    knob (lf, slider, 56);
    EXPECT_EQ (lf.getKnobBodyCache().size(), 2u);
    EXPECT_EQ (lf.getKnobFaceCache().size(), 2u);
}

TEST (OndrelLookAndFeel, KnobDrawsBodyFaceAndIndicator)
{
    OndrelLookAndFeel lf;
    juce::Slider slider;
    auto image = blank (46, 46);
    {
        juce::Graphics g (image);
        lf.drawRotarySlider (g, 0, 0, 46, 46, 0.0f, 0.0f, 2.0f, slider); // indicator straight up
    }
    // Indicator from radius 11.25 to 14.7 above the centre (23, 23).
    const auto tip = image.getPixelAt (23, 23 - 13);
    EXPECT_GT (tip.getRed(), 200);
    EXPECT_GT (tip.getGreen(), 130);
    // Face inside radius 12, body ring between 12 and 15, drop shadow below the body.
    EXPECT_EQ (image.getPixelAt (23, 28).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (23 + 13, 23).getAlpha(), 255);
    // (23, 40) is 17 px below the centre, beyond the body's 15 px radius, so only the shadow can
    // give it partial alpha.
    EXPECT_GT (image.getPixelAt (23, 23 + 17).getAlpha(), 0);
    EXPECT_LT (image.getPixelAt (23, 23 + 17).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

// Disabling either the slider itself or only its parent draws the same knob with alpha scaled to
// 0.4, within 3 steps, and with red and green within 4.
TEST (OndrelLookAndFeel, DisabledKnobIsTheSameKnobAtFortyPercentOpacity)
{
    struct Case
    {
        const char* name;
        bool disableParent;
    };
    const Case cases[] = { { "slider disabled", false }, { "panel disabled", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelLookAndFeel lf;
        juce::Component panel;
        juce::Slider slider;
        panel.addAndMakeVisible (slider);
        const auto enabled = knob (lf, slider, 46);
        (c.disableParent ? static_cast<juce::Component&> (panel) : slider).setEnabled (false);
        const auto disabled = knob (lf, slider, 46);

        // Probes in the face, the body ring, the indicator and the shadow, each with some alpha
        // when enabled.
        const juce::Point<int> probes[] = { { 23, 28 }, { 36, 23 }, { 23, 10 }, { 30, 30 }, { 23, 40 } };
        for (auto p : probes)
        {
            const auto a = enabled.getPixelAt (p.x, p.y);
            const auto b = disabled.getPixelAt (p.x, p.y);
            ASSERT_GT (a.getAlpha(), 0) << p.toString();
            // For example, an enabled alpha of 255 must become about 102 when disabled.
            EXPECT_NEAR (b.getAlpha(), a.getAlpha() * 0.4f, 3.0f) << p.toString();
            // Same colour underneath the fade.
            EXPECT_NEAR (b.getRed(), a.getRed(), 4) << p.toString();
            EXPECT_NEAR (b.getGreen(), a.getGreen(), 4) << p.toString();
        }
    }
}

TEST (OndrelLookAndFeel, LcdBackgroundAndPopupMenuBackground)
{
    auto lcd = blank (120, 60);
    {
        juce::Graphics g (lcd);
        OndrelLookAndFeel::drawLcdBackground (g, { 10.0f, 10.0f, 100.0f, 40.0f }, 5.0f);
    }
    namespace C = Theme::Colours;
    // The box starts at y 10 and is 40 high: row 13's centre is 3.5 px in and row 46's is 36.5 px
    // in, hence these gradient fractions.
    expectNear (lcd.getPixelAt (60, 13), C::lcdBgTop.interpolatedWith (C::lcdBgBottom, 3.5f / 40.0f), 2, "top");
    expectNear (lcd.getPixelAt (60, 46), C::lcdBgTop.interpolatedWith (C::lcdBgBottom, 36.5f / 40.0f), 2, "bottom");
    // The outline on the top edge is darker than the body just inside it.
    EXPECT_LT (lcd.getPixelAt (60, 10).getRed(), lcd.getPixelAt (60, 13).getRed()) << "outline";
    // Radius 5 leaves the corner pixel at (10, 10) partly clear.
    EXPECT_LT (lcd.getPixelAt (10, 10).getAlpha(), 255) << "rounded corner";
    // Below the box only the outline's last quarter pixel and the light line remain.
    EXPECT_GT (lcd.getPixelAt (60, 50).getRed(), 60) << "edge light below the box";
    // x 12 lies within the 5 px corner radius from the left edge at 10, where the light line does
    // not reach.
    EXPECT_LT (lcd.getPixelAt (12, 50).getRed(), 40) << "edge light stops 5 px short";
    // Row 51 is past everything the box draws.
    EXPECT_EQ (lcd.getPixelAt (60, 51).getAlpha(), 0);
    EXPECT_EQ (lcd.getPixelAt (5, 5).getAlpha(), 0);

    OndrelLookAndFeel lf;
    auto menu = blank (100, 60);
    {
        juce::Graphics g (menu);
        // Default options on a 100 × 60 menu.
        lf.drawPopupMenuBackgroundWithOptions (g, 100, 60, juce::PopupMenu::Options());
    }
    // A 1 px border in btnOffBorder, square at the corners, with the inside filled flat in
    // bandCardTop from (1, 1).
    EXPECT_EQ (menu.getPixelAt (0, 0), C::btnOffBorder) << "square corner";
    EXPECT_EQ (menu.getPixelAt (99, 59), C::btnOffBorder);
    EXPECT_EQ (menu.getPixelAt (50, 30), C::bandCardTop);
    EXPECT_EQ (menu.getPixelAt (1, 1), C::bandCardTop);
}

TEST (OndrelLookAndFeel, LevelMeterIsTheKitsBar)
{
    OndrelLookAndFeel lf;
    auto viaProduct = blank (104, 12);
    auto viaKit = blank (104, 12);
    {
        juce::Graphics g (viaProduct);
        lf.drawLevelMeter (g, 104, 12, 0.42f);
    }
    {
        juce::Graphics g (viaKit);
        Ashmere::AshmereLookAndFeel::drawLevelMeterBar (g, 104, 12, 0.42f);
    }
    // Every third column of the middle row must match pixel for pixel, showing the product draws
    // the kit's static bar at level 0.42.
    for (int x = 0; x < 104; x += 3)
        EXPECT_EQ (viaProduct.getPixelAt (x, 6), viaKit.getPixelAt (x, 6)) << "x " << x;
}

TEST (OndrelLookAndFeel, FavouriteStarIsDrawnWhereTheMissingGlyphWouldBe)
{
    OndrelLookAndFeel lf;
    const auto item = [&] (const juce::String& text)
    {
        auto image = blank (160, 22);
        juce::Graphics g (image);
        // The flags mean not a separator, active, not highlighted, not ticked and no submenu, with
        // no shortcut, icon or text colour.
        lf.drawPopupMenuItem (g, { 0, 0, 160, 22 }, false, true, false, false, false, text, {}, nullptr, nullptr);
        return image;
    };
    // The star character takes the place of a space; the plain item has a space there instead.
    const auto starred = item (juce::String::charToString ((juce::juce_wchar) 0x2605) + " Pump");
    const auto plain = item ("  Pump");

    // The text column starts after the border, margin and tick area (1 + 5 + 15 px); the star
    // sits in its first character cell and everything else is as with a plain space.
    const auto firstCell = lf.getPopupMenuFont().getStringWidthFloat (" ");
    int starPixels = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 160; ++x)
        {
            // Columns from 21 to one pixel past the cell's end, allowing for antialiasing at its
            // right edge.
            const auto inCell = x >= 21 && (float) x < 21.0f + firstCell + 1.0f;
            if (inCell)
                starPixels += starred.getPixelAt (x, y).getAlpha() > 0x80 ? 1 : 0;
            else if (starred.getPixelAt (x, y) != plain.getPixelAt (x, y))
                ADD_FAILURE() << "differs outside the star cell at " << x << ", " << y;
        }
    // More than four strongly opaque pixels in that cell show the star was drawn.
    EXPECT_GT (starPixels, 4);
}
