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
} // namespace Ashmere::JuceCompat
