#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace Ashmere
{
// Host states, preset files, the favourites file and pasted text come from outside the plug-in.
// JUCE's XML parser resolves DTD entities, loops forever on some processing instructions, reads
// past its buffer on malformed UTF-8 and recurses once per nesting level, so such text goes
// through these readers instead: one flat scan of the bytes refuses all of that before JUCE
// parses anything, and the document has no input source to fetch anything from.
// Host states and pasted text: room for what a plug-in writes again of a text of 1 MiB it took,
// which must read back. Indenting a flat element, or writing quotes and markup as references,
// makes most such texts at most twice as long; the 64 KiB are for values the plug-in sets itself.
inline constexpr juce::int64 maxUntrustedXmlBytes = 2 * 1024 * 1024 + 64 * 1024;
// Preset and favourites files are the plug-in's own and grow with the collection: far above the
// largest the plug-in writes (a preset of a full host state, indented; favourites in the hundreds
// of thousands).
inline constexpr juce::int64 maxUntrustedXmlFileBytes = 64 * 1024 * 1024;
// Elements and attributes together, which bounds the memory a parsed document takes.
inline constexpr size_t maxUntrustedXmlNodes = 1000000;
inline constexpr int maxUntrustedXmlDepth = 64;
// JUCE's state tree takes an element's attributes in quadratic time; ours have a dozen at most.
inline constexpr size_t maxUntrustedXmlAttributes = 64;

// Null for text that is not XML, is larger than maxUntrustedXmlBytes, is not valid UTF-8, holds a
// DTD, an entity reference other than the predefined and character ones, a processing instruction
// other than a leading XML declaration, an element with an attribute twice or with more than
// maxUntrustedXmlAttributes of them, more than maxUntrustedXmlNodes elements and attributes, or
// nests too deeply.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);

// As above, for UTF-8 bytes; a zero byte ends the text early.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* utf8, size_t numBytes);

enum class InvalidUtf8
{
    refuse,
    // Each byte that starts no valid UTF-8 character is read as its Windows-1252 character.
    readAsWindows1252
};

// As parseUntrustedXml, for a regular file of at most maxUntrustedXmlFileBytes; null otherwise.
std::unique_ptr<juce::XmlElement> readUntrustedXmlFile (const juce::File& file, InvalidUtf8 invalidUtf8 = InvalidUtf8::refuse);

// A number in untrusted text, read as JUCE reads numbers (the leading number; 0 when there is
// none), or NaN when that is not finite or its exponent is too long for JUCE to read safely.
double readUntrustedNumber (const juce::String& text);
} // namespace Ashmere
