/*
 * Draws the product's controls on top of LookAndFeel_V4. The constructor starts from a colour
 * scheme built from the kit palette, then overrides single colour IDs with Theme colours. Button
 * bodies and button text take their colours from one shared helper, which picks a set by toggle
 * state and an "accent" property. Popup menus use the embedded monospaced font, and a leading star
 * in an item is painted as a path. Rotary knobs are built from two images cached per integer
 * diameter and a fresh indicator line, so after the first draw at a size only the indicator is
 * computed. The LCD background is a static helper that needs no instance.
 */
#include "OndrelLookAndFeel.h"

#include "Theme.h"
#include "kit/AshmereLookAndFeel.h"
#include "kit/Colours.h"

namespace
{
// The base scheme is the one place where the product reads the kit's palette.
juce::LookAndFeel_V4::ColourScheme kitColourScheme()
{
    namespace K = Ashmere::Colours;
    // The nine colours fill the ColourScheme slots in order: window background, widget background,
    // menu background, outline, default text, default fill, highlighted text, highlighted fill,
    // menu text. Swapping two entries here swaps the UI roles they paint.
    return { K::panelGradientBottom, K::panelGradientMid, K::bandCardTop, K::btnOffBorder, K::ink,
             K::accent, K::btnOnAmberText, K::btnOnAmberTop, K::ink };
}

// Both drawButtonBackground and drawButtonText take their colours from buttonColours, so a
// button's body and label always come from the same set.
struct ButtonColours
{
    // glow is drawn only for lit buttons, so the unlit set leaves it default-constructed.
    juce::Colour top, bottom, border, text, glow;
};

ButtonColours buttonColours (const juce::Button& button)
{
    namespace C = Theme::Colours;
    // Every unlit button shares one set whatever its accent, so the accent property only matters
    // once the button is toggled on.
    if (! button.getToggleState())
        return { C::btnOffTop, C::btnOffBottom, C::btnOffBorder, C::btnOffText, {} };

    // Only the exact text "red" picks the red set; anything else, or no property, lights amber.
    if (button.getProperties().getWithDefault ("accent", "amber").toString() == "red")
        return { C::btnOnRedTop, C::btnOnRedBottom, C::btnOnRedBorder, C::btnOnRedText, C::btnOnRedGlow };

    return { C::btnOnAmberTop, C::btnOnAmberBottom, C::btnOnAmberBorder, C::btnOnAmberText, C::btnOnAmberGlow };
}

// Gap on every side between the button's bounds and its painted body, which leaves room for the
// glow. drawButtonText keeps the same gap through its literal 8, which is twice this value.
constexpr float buttonInset = 4.0f;
// The code point that drawPopupMenuItem looks for at the start of an item's text.
constexpr auto starCharacter = (juce::juce_wchar) 0x2605;

// Makes a five-point star centred in box. The inner radius is 0.21 of the width and the outer
// radius is half the width, so the points reach the box's sides. Only the width is read, so box
// should be square.
juce::Path starPath (juce::Rectangle<float> box)
{
    juce::Path star;
    star.addStar (box.getCentre(), 5, box.getWidth() * 0.21f, box.getWidth() * 0.5f);
    return star;
}
} // namespace

// The Theme colours set here override the kit scheme for these particular IDs. Every other ID
// keeps the value the scheme gives it.
OndrelLookAndFeel::OndrelLookAndFeel()
    : juce::LookAndFeel_V4 (kitColourScheme())
{
    namespace C = Theme::Colours;
    setColour (juce::ResizableWindow::backgroundColourId, C::panelGradientBottom);
    setColour (juce::Label::textColourId, C::ink);
    setColour (juce::Label::textWhenEditingColourId, C::ink);
    setColour (juce::TextEditor::backgroundColourId, C::lcdBgTop);
    setColour (juce::TextEditor::textColourId, C::lcdAmber);
    setColour (juce::TextEditor::outlineColourId, C::btnOffBorder);
    setColour (juce::PopupMenu::backgroundColourId, C::bandCardTop);
    setColour (juce::PopupMenu::textColourId, C::ink);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, C::btnOnAmberTop);
    setColour (juce::PopupMenu::highlightedTextColourId, C::btnOnAmberText);
    setColour (juce::PopupMenu::headerTextColourId, C::label);
    setColour (juce::AlertWindow::backgroundColourId, C::bandCardTop);
    setColour (juce::AlertWindow::textColourId, C::ink);
    setColour (juce::AlertWindow::outlineColourId, C::btnOffBorder);
}

// Members go in reverse order: the body cache, then the face cache.
OndrelLookAndFeel::~OndrelLookAndFeel() = default;

// Ignores the colour JUCE passes in. Colours come from buttonColours, darkened by 0.15 when
// pressed or brightened by 0.05 when hovered; pressed wins if both are set. A 60x30 button paints
// a 52x22 rounded body at (4, 4).
void OndrelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto on = button.getToggleState();
    auto colours = buttonColours (button);

    if (shouldDrawButtonAsDown)
    {
        colours.top = colours.top.darker (0.15f);
        colours.bottom = colours.bottom.darker (0.15f);
    }
    else if (shouldDrawButtonAsHighlighted)
    {
        colours.top = colours.top.brighter (0.05f);
        colours.bottom = colours.bottom.brighter (0.05f);
    }

    // Clamped at zero, so a button under 8 px in either direction gets an empty body instead of a
    // negative size.
    const auto w = juce::jmax (0.0f, (float) button.getWidth() - 2.0f * buttonInset);
    const auto h = juce::jmax (0.0f, (float) button.getHeight() - 2.0f * buttonInset);
    const juce::Rectangle<float> body (buttonInset, buttonInset, w, h);

    // The glow is drawn before the fill, so the body covers the inner part of the shadow and only
    // the halo shows outside it.
    if (on)
    {
        juce::Path bodyPath;
        bodyPath.addRoundedRectangle (body, 4.0f);
        juce::DropShadow (colours.glow, 8, {}).drawForPath (g, bodyPath);
    }

    g.setGradientFill (juce::ColourGradient (colours.top, buttonInset, buttonInset,
                                             colours.bottom, buttonInset, buttonInset + h, false));
    g.fillRoundedRectangle (body, 4.0f);

    g.setColour (colours.border);
    // Moved in half a pixel and shrunk by one, so the 1 px stroke falls on whole pixels inside the
    // body.
    g.drawRoundedRectangle (buttonInset + 0.5f, buttonInset + 0.5f, juce::jmax (0.0f, w - 1.0f),
                            juce::jmax (0.0f, h - 1.0f), 4.0f, 1.0f);

    // Unlit buttons get a thin highlight just under the top edge. It runs from x 8 to x w, which
    // stops 4 px short of the body's right edge at w + 4.
    if (! on)
    {
        g.setColour (Theme::Colours::btnOffTopHighlight);
        g.drawLine (8.0f, 5.5f, w, 5.5f, 1.0f);
    }
}

juce::Font OndrelLookAndFeel::buttonFont (int buttonHeight)
{
    // The point size is the button height minus 19, held to 7..10. A 24 px button gets 7, a 27 px
    // button gets 8, and anything from 29 px up gets 10.
    const auto pointSize = juce::jlimit (7, 10, buttonHeight - 19);
    return Theme::Fonts::spaceMonoRegular ((float) pointSize).withExtraKerningFactor (0.14f);
}

juce::Font OndrelLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return buttonFont (buttonHeight);
}

void OndrelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The text follows the same lit/unlit and accent choice as the body. A disabled button keeps
    // the hue at alpha 0x66, about 40%.
    auto colour = buttonColours (button).text;
    if (! button.isEnabled())
        colour = colour.withAlpha ((juce::uint8) 0x66);

    g.setColour (colour);
    g.setFont (buttonFont (button.getHeight()));
    // The text is drawn in the same 4 px inset as the body, centred and kept to a single line.
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> ((int) buttonInset, (int) buttonInset,
                                            juce::jmax (0, button.getWidth() - 8), juce::jmax (0, button.getHeight() - 8)),
                      juce::Justification::centred, 1, 0.0f);
}

// Alert windows use the embedded faces: a 20 pt semi-bold title and 13 pt monospaced body text.
juce::Font OndrelLookAndFeel::getAlertWindowTitleFont() { return Theme::Fonts::barlowSemiCondensedSemiBold (20.0f); }
juce::Font OndrelLookAndFeel::getAlertWindowMessageFont() { return Theme::Fonts::spaceMonoRegular (13.0f); }
juce::Font OndrelLookAndFeel::getAlertWindowFont() { return Theme::Fonts::spaceMonoRegular (13.0f); }

// Draws a flat fill with a 1 px outline and no rounding or shadow. The menu options are ignored.
void OndrelLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                            const juce::PopupMenu::Options&)
{
    g.setColour (Theme::Colours::bandCardTop);
    g.fillRect (0, 0, width, height);
    g.setColour (Theme::Colours::btnOffBorder);
    g.drawRect (0, 0, width, height, 1);
}

// Space Mono has no star glyph (7.0.5 draws an empty box), so an item that starts with the
// favourite star gets the star drawn as a path in the first character cell.
void OndrelLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                           bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    // Separators and items that do not start with the star go to the base class unchanged.
    if (isSeparator || ! text.startsWithChar (starCharacter))
    {
        LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                           text, shortcutKeyText, icon, textColour);
        return;
    }

    // The monospaced font keeps every other glyph where it was when the star becomes a space.
    LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                       " " + text.substring (1), shortcutKeyText, icon, textColour);

    // The text cell as the base class lays it out.
    auto r = area.reduced (1);
    // If these steps stop matching the base class's own layout, the star no longer covers the
    // blanked character. Example: a 24 px row reduces to 22 px high, the font cap becomes 22 / 1.3
    // ≈ 16.9, and the text starts 17 px in past the tick column.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);
    auto font = getPopupMenuFont();
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    r.removeFromLeft (juce::roundToInt (maxFontHeight));
    if (icon != nullptr)
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));

    // The star's cell is one space wide, which in the monospaced font equals the star's own cell.
    // Its side is the smaller of that width and 80% of the ascent, centred on the cell and the
    // row.
    const auto cell = font.getStringWidthFloat (" ");
    const auto side = juce::jmin (cell, font.getAscent() * 0.8f);
    const auto box = juce::Rectangle<float> (side, side)
                         .withCentre ({ (float) r.getX() + cell * 0.5f, (float) r.getCentreY() });

    // Highlighted active items use the highlighted-text colour. Otherwise the item uses the
    // caller's colour or the menu text colour, at half alpha when inactive.
    const auto colour = isHighlighted && isActive
                            ? findColour (juce::PopupMenu::highlightedTextColourId)
                            : (textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId))
                                  .withMultipliedAlpha (isActive ? 1.0f : 0.5f);
    g.setColour (colour);
    g.fillPath (starPath (box));
}

// 7.0.5's section header asks for a boldened menu font, which drops the embedded typeface and
// falls back to a system font; draw it in the embedded bold face instead.
void OndrelLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName)
{
    // Uses a fixed 10 pt embedded bold with the same 0.14 kerning as the items. The text sits
    // bottom-left, 12 px in, inside the top 80% of the header row.
    g.setFont (Theme::Fonts::spaceMonoBold (10.0f).withExtraKerningFactor (0.14f));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

// Every popup menu item, and the star placement in drawPopupMenuItem, is measured with this font.
juce::Font OndrelLookAndFeel::getPopupMenuFont()
{
    return Theme::Fonts::spaceMonoRegular (10.0f).withExtraKerningFactor (0.14f);
}

// Returns the label's own font, so whatever a label was given with setFont is what gets drawn.
juce::Font OndrelLookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

// The knob has three layers centred on the slider box: a cached body sized to the box minus 16, a
// cached face at 80% of that, and a fresh indicator. For a 76x76 box, d is 60, the body fills a 76
// px square and the face is 48 px.
void OndrelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto cx = (float) x + (float) width * 0.5f;
    const auto cy = (float) y + (float) height * 0.5f;
    const auto d = (float) juce::jmin (width, height) - 16.0f;
    const auto r = d * 0.5f;

    // A disabled knob is drawn into one 40% layer, so the overlapping layers fade together rather
    // than stacking their transparency.
    const auto faded = ! slider.isEnabled();
    if (faded)
        g.beginTransparencyLayer (0.4f);

    const auto k = juce::roundToInt (d);
    // Sizes under 5 px skip the image, which also keeps tiny and negative diameters out of the
    // cache.
    if (k >= 5)
    {
        // The body image holds the disc plus a 16 px shadow margin per side at double scale, so
        // its 2k + 32 pixels are drawn into k + 16.
        const auto side = (float) (k + 16);
        g.drawImage (getKnobBodyImage (k), juce::Rectangle<float> (side, side).withCentre ({ cx, cy }));
    }

    const auto f = juce::roundToInt (0.8f * d);
    if (f >= 5)
        g.drawImage (getKnobFaceImage (f), juce::Rectangle<float> ((float) f, (float) f).withCentre ({ cx, cy }));

    // Angles run clockwise from twelve o'clock, so sin gives x and minus cos gives y on screen.
    // With sliderPos 0.5 and a range of -2.4 to 2.4 rad, the angle is 0 and the line points
    // straight up.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto pointAt = [&] (float radius)
    { return juce::Point<float> (cx + radius * std::sin (angle), cy - radius * std::cos (angle)); };
    // The line runs from 75% to 98% of the body radius. A wide 35%-alpha stroke under a thin
    // gradient stroke softens its edges.
    const auto inner = pointAt (0.75f * r);
    const auto outer = pointAt (0.98f * r);

    juce::Path indicator;
    indicator.startNewSubPath (inner);
    indicator.lineTo (outer);

    g.setColour (Theme::Colours::indicatorTop.withAlpha ((juce::uint8) 0x59));
    g.strokePath (indicator, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setGradientFill (juce::ColourGradient (Theme::Colours::indicatorTop, inner, Theme::Colours::indicatorBottom, outer, false));
    g.strokePath (indicator, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (faded)
        g.endTransparencyLayer();
}

// k is the on-screen body diameter, and the image is rendered at twice that with a 16 px shadow
// margin. The returned reference points into the map, and std::map does not move elements on
// insert, so it stays valid while this object lives.
const juce::Image& OndrelLookAndFeel::getKnobBodyImage (int k)
{
    if (auto found = knobBodyCache.find (k); found != knobBodyCache.end())
        return found->second;

    const auto size = 2 * k + 32;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);

    const auto c = 16.0f + (float) k;
    const juce::Rectangle<float> disc (16.0f, 16.0f, 2.0f * (float) k, 2.0f * (float) k);
    juce::Path discPath;
    discPath.addEllipse (disc);

    // The shadow, offset 6 px down, is drawn before the disc, so the fill covers its inner part.
    juce::DropShadow (Theme::Colours::bandCardShadow, 16, { 0, 6 }).drawForPath (g, discPath);

    // The product palette has no knob body entries; these are the body's own two tones.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A342Cu), c, c - 0.4f * (float) k,
                                             juce::Colour (0xFF100D0Au), c, c + (float) k, false));
    g.fillEllipse (disc);

    // A 120° arc across the top, from -π/3 to π/3 measured clockwise from twelve o'clock, stroked
    // 1 px inside the edge. Its highlight fades to transparent from the top down to the centre.
    juce::Path rim;
    rim.addCentredArc (c, c, (float) k - 1.0f, (float) k - 1.0f, 0.0f,
                       -juce::MathConstants<float>::pi / 3.0f, juce::MathConstants<float>::pi / 3.0f, true);
    g.setGradientFill (juce::ColourGradient (Theme::Colours::knobRimHighlight, c, c - (float) k,
                                             Theme::Colours::knobRimHighlight.withAlpha ((juce::uint8) 0), c, c, false));
    g.strokePath (rim, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The iterator that emplace returns points at the stored copy, which is what the reference
    // must refer to rather than the local image.
    return knobBodyCache.emplace (k, image).first->second;
}

// Scales the face texture into a circular clip at twice the on-screen diameter f. If the texture
// is not valid, the face stays transparent but is still cached at that size.
const juce::Image& OndrelLookAndFeel::getKnobFaceImage (int f)
{
    if (auto found = knobFaceCache.find (f); found != knobFaceCache.end())
        return found->second;

    // Decoded once per process and shared by every instance.
    static const juce::Image texture = juce::ImageCache::getFromMemory (BinaryData::KnobFaceTexture_png,
                                                                        BinaryData::KnobFaceTexture_pngSize);

    const auto size = 2 * f;
    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (image);
        juce::Path clip;
        clip.addEllipse (0.0f, 0.0f, (float) size, (float) size);
        g.reduceClipRegion (clip);
        // The texture is scaled down into the image, so high-quality resampling keeps its grain
        // from aliasing.
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        if (texture.isValid())
            g.drawImage (texture, juce::Rectangle<float> ((float) size, (float) size));
    }

    return knobFaceCache.emplace (f, image).first->second;
}

// Hands meter drawing to the kit's static bar routine.
void OndrelLookAndFeel::drawLevelMeter (juce::Graphics& g, int width, int height, float level)
{
    Ashmere::AshmereLookAndFeel::drawLevelMeterBar (g, width, height, level);
}

// Draws a gradient fill, then a half-alpha shadow stroke, then a light line half a pixel below the
// bottom edge, inset 5 px at each end. The line lies outside area, so callers need about a pixel
// of room below it.
void OndrelLookAndFeel::drawLcdBackground (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();

    g.setGradientFill (juce::ColourGradient (Theme::Colours::lcdBgTop, x, y, Theme::Colours::lcdBgBottom, x, y + h, false));
    g.fillRoundedRectangle (area, cornerSize);

    g.setColour (Theme::Colours::lcdShadow.withAlpha ((juce::uint8) 0x80));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), cornerSize, 1.5f);

    g.setColour (Theme::Colours::lcdEdgeLight);
    g.drawLine (x + 5.0f, y + h + 0.5f, x + w - 5.0f, y + h + 0.5f, 1.0f);
}
