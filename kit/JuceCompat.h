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

// 7.0.5's XmlElement::writeTo (File) names its temporary file through getChildFile, which reads a
// name starting with "~" as a home folder; this writes the same way beside the target.
inline bool writeXmlFile (const juce::XmlElement& xml, const juce::File& target)
{
    const auto temporaryName = target.getFileNameWithoutExtension() + "_temp"
                               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + target.getFileExtension();
    juce::TemporaryFile temporary (target, juce::File (target.getParentDirectory().getFullPathName()
                                                       + juce::File::getSeparatorString() + temporaryName));
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;

        xml.writeTo (out);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace Ashmere::JuceCompat
