#pragma once

#include <juce_graphics/juce_graphics.h>

// The few places where JUCE 7.0.5 lacks what the code would otherwise call.
namespace Ashmere::JuceCompat
{
// 7.0.5 has no juce::FontOptions; a Font made from the typeface itself keeps the embedded face
// (only its kerning may be changed afterwards: a style change drops the typeface in 7.0.5).
inline juce::Font fontWithPointHeight (const juce::Typeface::Ptr& typeface, float pointHeight)
{
    return juce::Font (typeface).withPointHeight (pointHeight);
}

// 7.0.5 has no GlyphArrangement::getStringBounds: the bounds of the text's glyphs on one line
// from the origin, spaces included.
inline juce::Rectangle<float> stringBounds (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true);
}
} // namespace Ashmere::JuceCompat
