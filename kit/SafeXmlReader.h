#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace Ashmere
{
// Host states, preset files, the favourites file and pasted text come from outside the plug-in.
// JUCE's XML parser resolves DTD entities, loops forever on some processing instructions, reads
// past its buffer on malformed UTF-8, recurses once per nesting level and takes quadratic time on
// long attributes of references, so such text goes through these readers instead: one flat scan of
// the bytes refuses all of that and builds the element tree JUCE's parser would build from the
// same text, with no input source to fetch anything from.
//
// What reading costs, whatever the text's shape: time in proportion to its bytes, and memory of
// at most untrustedXmlReadingBytes (bytes, nodes) while reading, the tree included; with the node
// cap below, never more than four times the text's size and 157 MiB.

// Host states and pasted text: room for what a plug-in writes again of a text of 1 MiB it took,
// which must read back. Indenting a flat element, or writing quotes and markup as references,
// makes most such texts at most twice as long; the 64 KiB are for values the plug-in sets itself.
inline constexpr juce::int64 maxUntrustedXmlBytes = 2 * 1024 * 1024 + 64 * 1024;
// Preset and favourites files are the plug-in's own and grow with the collection: far above the
// largest the plug-in writes (a preset of a full host state, indented; favourites in the hundreds
// of thousands).
inline constexpr juce::int64 maxUntrustedXmlFileBytes = 64 * 1024 * 1024;
// Elements, attributes, text runs that hold more than white space, CDATA sections and comments
// together, which bounds the memory a parsed document takes. Text of white space only between
// elements, as JUCE writes between indented lines, counts nothing.
inline constexpr size_t maxUntrustedXmlNodes = 1000000;
inline constexpr int maxUntrustedXmlDepth = 64;
// JUCE's state tree takes an element's attributes in quadratic time; ours have a dozen at most.
inline constexpr size_t maxUntrustedXmlAttributes = 64;
// Different tag and attribute names in one document: JUCE keeps every name in one sorted pool for
// the whole process, where each new one costs time in proportion to the pool. Ours use a few dozen.
inline constexpr size_t maxUntrustedXmlNames = 1024;

// The nodes the readers count in the text JUCE writes of `element`, in any of its formats: each
// element, attribute and text element, while the white space written between elements counts
// nothing. Text elements that read back merged, or as white space only, count less when read.
size_t countUntrustedXmlNodes (const juce::XmlElement& element);

// The memory, in bytes, that reading a text of `bytes` bytes into `nodes` nodes takes at most at
// its peak, the finished tree included: the text (or, for a UTF-16 file, its UTF-8 form), its
// characters once more in the tree at up to three bytes of UTF-8 each (a byte read as
// Windows-1252), and per node JUCE's element, attribute and string (a text node takes the most).
constexpr juce::int64 untrustedXmlReadingBytes (juce::int64 bytes, juce::int64 nodes)
{
    return 4 * bytes + 160 * nodes + 4 * 1024 * 1024;
}

// Null for text that is not XML, is larger than maxUntrustedXmlBytes, is not valid UTF-8, holds a
// DTD, an entity reference other than the predefined and character ones, a processing instruction
// other than a leading XML declaration, an element with an attribute twice or with more than
// maxUntrustedXmlAttributes of them, more than maxUntrustedXmlNodes nodes or maxUntrustedXmlNames
// names, or nests too deeply.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);

// As above, for UTF-8 bytes; a zero byte ends the text early.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* utf8, size_t numBytes);

enum class InvalidUtf8
{
    refuse,
    // Each byte that starts no valid UTF-8 character is read as its Windows-1252 character (the
    // five bytes the code page leaves undefined as the C1 controls of their number), and in a
    // UTF-16 file a surrogate that is not one of a pair as U+FFFD.
    readAsWindows1252
};

// As parseUntrustedXml, for a regular file of at most maxUntrustedXmlFileBytes; null otherwise.
// UTF-16 with a byte order mark is read too.
std::unique_ptr<juce::XmlElement> readUntrustedXmlFile (const juce::File& file, InvalidUtf8 invalidUtf8 = InvalidUtf8::refuse);

// The two steps of readUntrustedXmlFile, for a reader that looks at the bytes before it parses
// them: the bytes of a regular file of at most maxUntrustedXmlFileBytes (false for any other file,
// or one that grew while it was read), then their parse, which uses them up.
bool readUntrustedFileBytes (const juce::File& file, juce::MemoryBlock& bytes);
std::unique_ptr<juce::XmlElement> parseUntrustedFileBytes (juce::MemoryBlock&& bytes, InvalidUtf8 invalidUtf8 = InvalidUtf8::refuse);

// A number in untrusted text, read as JUCE reads numbers (the leading number; 0 when there is
// none), or NaN when that is not finite or its exponent is too long for JUCE to read safely.
double readUntrustedNumber (const juce::String& text);
} // namespace Ashmere
