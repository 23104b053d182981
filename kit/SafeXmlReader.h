#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Ashmere
{
// Preset files, the favourites file and pasted text come from outside the plug-in. JUCE's XML
// parser resolves DTD entities, loads external entities from any path and recurses once per
// nesting level, so such text goes through these readers instead: no markup declarations, a
// bounded size and depth, and no input source to fetch anything from.
inline constexpr juce::int64 maxUntrustedXmlBytes = 1024 * 1024;
inline constexpr int maxUntrustedXmlDepth = 64;

// Null for text that is not XML, holds a DTD or entity declaration, or nests too deeply.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);

// As parseUntrustedXml, for a regular file of at most maxUntrustedXmlBytes; null otherwise.
std::unique_ptr<juce::XmlElement> readUntrustedXmlFile (const juce::File& file);
} // namespace Ashmere
