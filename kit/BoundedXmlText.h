#pragma once

#include <juce_core/juce_core.h>

namespace Ashmere
{
// The text JUCE writes for an element in `format`, kept only while it is at most `limit` bytes.
// Every byte is counted, so learning that a text is too long costs no memory for it.
struct BoundedXmlText
{
    juce::String text; // empty unless it fits
    juce::int64 bytes = 0;
    bool fits = false;
};

BoundedXmlText writeXmlWithin (const juce::XmlElement& element, const juce::XmlElement::TextFormat& format, juce::int64 limit);
} // namespace Ashmere
