#include "SafeXmlReader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace Ashmere
{
namespace
{
using Byte = unsigned char;

// The bytes of the character at p and its code point: shortest-form UTF-8 of a code point up to
// U+10FFFF that is no surrogate; 0 for anything else.
size_t utf8SequenceAt (const Byte* p, const Byte* end, juce::juce_wchar& character) noexcept
{
    const auto lead = *p;
    if (lead < 0x80)
    {
        character = (juce::juce_wchar) lead;
        return 1;
    }

    size_t extra = 0;
    juce::uint32 codePoint = 0, smallest = 0;
    if ((lead & 0xe0) == 0xc0)
    {
        extra = 1;
        codePoint = lead & 0x1fu;
        smallest = 0x80;
    }
    else if ((lead & 0xf0) == 0xe0)
    {
        extra = 2;
        codePoint = lead & 0x0fu;
        smallest = 0x800;
    }
    else if ((lead & 0xf8) == 0xf0)
    {
        extra = 3;
        codePoint = lead & 0x07u;
        smallest = 0x10000;
    }
    else
    {
        return 0;
    }

    if ((size_t) (end - p) <= extra)
        return 0;
    for (size_t i = 1; i <= extra; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (p[i] & 0x3fu);
    }
    if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;

    character = (juce::juce_wchar) codePoint;
    return 1 + extra;
}

// The Windows-1252 character of a byte. The five bytes the code page leaves undefined read as the
// C1 controls of the same number (JUCE's table reads all five as U+0007), so no two bytes read
// as the same character.
juce::juce_wchar windows1252Character (Byte byte) noexcept
{
    static constexpr juce::uint16 from0x80[] = { 0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                                 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
                                                 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                                 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178 };
    return byte >= 0x80 && byte < 0xa0 ? (juce::juce_wchar) from0x80[byte - 0x80] : (juce::juce_wchar) byte;
}

// JUCE 7.0.5's String grows only by appends that each look for its end and reallocate to exactly
// the new size (quadratic for text put together piece by piece) and cannot take a buffer; this
// writes text of a size measured beforehand straight into one allocation.
template <typename Fill>
juce::String stringWrittenInPlace (size_t bytes, Fill&& fill)
{
    juce::String text;
    if (bytes == 0)
        return text;
    text.preallocateBytes (bytes);
    auto* out = const_cast<char*> (text.toRawUTF8());
    fill (out);
    out[bytes] = 0;
    return text;
}

// What a piece of text takes as UTF-8: `verbatim` for bytes kept as they are, `character` for one
// that is decoded (a reference, a line end, a byte read as Windows-1252).
struct MeasuredText
{
    void verbatim (const Byte*, size_t n) noexcept { bytes += n; }
    void character (juce::juce_wchar c) noexcept
    {
        bytes += juce::CharPointer_UTF8::getBytesRequiredFor (c);
        ++decoded;
    }

    size_t bytes = 0, decoded = 0;
};

struct WrittenText
{
    void verbatim (const Byte* from, size_t n) noexcept
    {
        std::memcpy (out, from, n);
        out += n;
    }
    void character (juce::juce_wchar c) noexcept
    {
        juce::CharPointer_UTF8 writer (out);
        writer.write (c);
        out = writer.getAddress();
    }

    char* out;
};

// One pass over the bytes, with no recursion, that takes only markup JUCE's parser reads safely,
// refuses whatever it is not sure of, and builds the tree JUCE's parser would build from the same
// text (as XmlDocument with its defaults: text of white space only is dropped, comments are
// skipped, line ends in text become "\n"). JUCE's own parser takes quadratic time on long
// attributes made of references and costs several copies of the text; this one takes time in
// proportion to the bytes and keeps each value once.
class DocumentReader
{
public:
    // Without `building` it only reads and counts, so that text it refuses costs no memory.
    DocumentReader (const char* text, size_t size, bool invalidBytesAreWindows1252, bool building)
        : p (reinterpret_cast<const Byte*> (text)), end (p + size), windows1252 (invalidBytesAreWindows1252), buildsTree (building)
    {
    }

    // The root element, or null when the text is refused.
    std::unique_ptr<juce::XmlElement> read()
    {
        jassert (buildsTree);
        return readAll() ? std::move (root) : nullptr;
    }

    bool accepts() { return readAll(); }

private:
    bool readAll()
    {
        skipWhitespace();
        // The one processing instruction allowed: the declaration that starts the document.
        if (startsWith (p, "<?xml") && end - p > 5 && isWhitespace (p[5]))
            if ((p = past (p + 5, "?>")) == nullptr)
                return false;
        if (! skipWhitespaceAndComments() || atEnd() || *p != '<' || ! openTag())
            return false;

        while (depth > 0)
        {
            if (atEnd())
                return false;

            if (*p == '<' && ! startsWith (p, "<!--"))
            {
                if (startsWith (p, "<![CDATA["))
                {
                    if (! readCData())
                        return false;
                }
                else if (startsWith (p, "</"))
                {
                    // JUCE takes everything up to the next '>' as the closing tag.
                    if ((p = past (p + 2, ">")) == nullptr)
                        return false;
                    close();
                }
                else if (! openTag())
                {
                    return false;
                }
            }
            else if (! readTextRun())
            {
                return false;
            }
        }

        // JUCE stops after the root element; what follows must still be characters.
        for (juce::juce_wchar c; ! atEnd(); ++p)
        {
            const auto n = characterAt (p, c);
            if (n == 0)
                return false;
            p += n - 1;
        }
        return true;
    }

    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        // Kept here until the element closes: JUCE's XmlElement appends a child only by walking
        // the whole list, but prepends one at once.
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    bool atEnd() const noexcept { return p >= end; }

    bool startsWith (const Byte* q, const char* literal) const noexcept
    {
        const auto length = std::strlen (literal);
        return (size_t) (end - q) >= length && std::memcmp (q, literal, length) == 0;
    }

    static bool isWhitespace (Byte c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    // The ASCII characters JUCE's parser takes for names; we refuse any other in a name.
    static bool isNameCharacter (Byte c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    // The bytes of the character at q (0 when it is refused) and its code point.
    size_t characterAt (const Byte* q, juce::juce_wchar& c) const noexcept
    {
        if (const auto length = utf8SequenceAt (q, end, c); length != 0 || ! windows1252)
            return length;
        c = windows1252Character (*q);
        return 1;
    }

    void skipWhitespace() noexcept
    {
        while (! atEnd() && isWhitespace (*p))
            ++p;
    }

    bool skipWhitespaceAndComments()
    {
        for (skipWhitespace(); startsWith (p, "<!--"); skipWhitespace())
            if ((p = past (p + 4, "-->")) == nullptr || ! countNode())
                return false;
        return true;
    }

    // Just after the terminator that ends the characters from q, or null.
    const Byte* past (const Byte* q, const char* terminator) const noexcept
    {
        const auto length = std::strlen (terminator);
        for (juce::juce_wchar c; q < end;)
        {
            if (startsWith (q, terminator))
                return q + length;
            const auto n = characterAt (q, c);
            if (n == 0)
                return nullptr;
            q += n;
        }
        return nullptr;
    }

    // At '&': just after the reference, with its character, or null. JUCE takes any other
    // reference's name up to the next ';', wherever that is, and parses it as markup when it
    // starts with '<', so only these few pass.
    const Byte* reference (const Byte* q, juce::juce_wchar& character) const noexcept
    {
        ++q;
        static constexpr std::pair<const char*, char> named[] = { { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' },
                                                                  { "lt;", '<' }, { "gt;", '>' } };
        for (const auto& [name, meaning] : named)
        {
            // JUCE matches these ignoring case.
            const auto length = std::strlen (name);
            if ((size_t) (end - q) >= length
                && std::equal (name, name + length, q, [] (char a, Byte b) { return a == (char) (b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b); }))
            {
                character = (juce::juce_wchar) meaning;
                return q + length;
            }
        }

        if (q >= end || *q != '#')
            return nullptr;
        ++q;
        const bool hex = q < end && (*q == 'x' || *q == 'X');
        if (hex)
            ++q;

        // JUCE reads at most 8 hexadecimal or 12 decimal digits, leading zeros included; past
        // that it takes another character than the one written.
        const int maxDigits = hex ? 8 : 12;
        juce::uint64 codePoint = 0;
        int digits = 0;
        for (; q < end && *q != ';'; ++q)
        {
            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue (*q) : (*q >= '0' && *q <= '9' ? *q - '0' : -1);
            if (value < 0 || ++digits > maxDigits)
                return nullptr;
            codePoint = codePoint * (hex ? 16u : 10u) + (juce::uint64) value;
        }
        if (q >= end || digits == 0 || codePoint == 0 || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return nullptr;
        character = (juce::juce_wchar) codePoint;
        return q + 1;
    }

    // One character at q that is no markup: kept with the verbatim run, or, for a byte read as
    // Windows-1252, written as its character. Returns where the next character starts, or null.
    template <typename Text>
    const Byte* plainCharacter (const Byte* q, juce::juce_wchar& c, const Byte*& verbatimFrom, Text& text) const noexcept
    {
        const auto n = characterAt (q, c);
        if (n == 0)
            return nullptr;
        if (n == 1 && *q >= 0x80)
        {
            text.verbatim (verbatimFrom, (size_t) (q - verbatimFrom));
            text.character (c);
            verbatimFrom = q + 1;
        }
        return q + n;
    }

    // The characters from q up to `quote`, as JUCE reads an attribute's value: references
    // decoded, everything else as it stands. Returns where the quote is, or null.
    template <typename Text>
    const Byte* walkQuoted (const Byte* q, Byte quote, Text& text) const noexcept
    {
        auto* verbatimFrom = q;
        for (juce::juce_wchar c;;)
        {
            if (q >= end)
                return nullptr;
            if (*q == quote)
            {
                text.verbatim (verbatimFrom, (size_t) (q - verbatimFrom));
                return q;
            }
            if (*q == '&')
            {
                text.verbatim (verbatimFrom, (size_t) (q - verbatimFrom));
                if ((q = reference (q, c)) == nullptr)
                    return nullptr;
                text.character (c);
                verbatimFrom = q;
                continue;
            }
            if ((q = plainCharacter (q, c, verbatimFrom, text)) == nullptr)
                return nullptr;
        }
    }

    // The characters of a CDATA section from q, as they stand. Returns where "]]>" starts, or null.
    template <typename Text>
    const Byte* walkCData (const Byte* q, Text& text) const noexcept
    {
        auto* verbatimFrom = q;
        for (juce::juce_wchar c;;)
        {
            if (q >= end)
                return nullptr;
            if (startsWith (q, "]]>"))
            {
                text.verbatim (verbatimFrom, (size_t) (q - verbatimFrom));
                return q;
            }
            if ((q = plainCharacter (q, c, verbatimFrom, text)) == nullptr)
                return nullptr;
        }
    }

    // A run of text from q as JUCE reads it between markup: references decoded, comments left out,
    // CR LF and a lone CR read as LF. Returns where the next markup starts, or null; tells whether
    // the run holds any character but white space (JUCE drops it otherwise) and counts its comments.
    template <typename Text>
    const Byte* walkRun (const Byte* q, Text& text, bool& hasContent, size_t& comments) const
    {
        auto* verbatimFrom = q;
        const auto decoded = [&] (const Byte* next, juce::juce_wchar c)
        {
            text.verbatim (verbatimFrom, (size_t) (q - verbatimFrom));
            text.character (c);
            verbatimFrom = next;
        };
        for (juce::juce_wchar c;;)
        {
            if (q >= end)
                return nullptr;

            if (*q == '<')
            {
                text.verbatim (verbatimFrom, (size_t) (q - verbatimFrom));
                if (! startsWith (q, "<!--"))
                    return q;
                if ((q = past (q + 4, "-->")) == nullptr)
                    return nullptr;
                ++comments;
                verbatimFrom = q;
            }
            else if (*q == '&')
            {
                const auto* next = reference (q, c);
                if (next == nullptr)
                    return nullptr;
                hasContent = hasContent || ! juce::CharacterFunctions::isWhitespace (c);
                decoded (next, c);
                q = next;
            }
            else if (*q == '\r')
            {
                // The LF of a CR LF stays; a lone CR becomes one.
                if (q + 1 < end && q[1] == '\n')
                {
                    text.verbatim (verbatimFrom, (size_t) (q - verbatimFrom));
                    verbatimFrom = ++q;
                }
                else
                {
                    decoded (q + 1, '\n');
                    ++q;
                }
            }
            else
            {
                const auto n = characterAt (q, c);
                if (n == 0)
                    return nullptr;
                hasContent = hasContent || ! juce::CharacterFunctions::isWhitespace (c);
                if (n == 1 && *q >= 0x80)
                    decoded (q + 1, c);
                q += n;
            }
        }
    }

    // The text that `walk (from, sink)` gives, from the bytes as they stand when nothing in them is
    // decoded, else written once at its measured size.
    template <typename Walk>
    static juce::String textOf (const Byte* from, const Byte* to, const MeasuredText& measured, Walk&& walk)
    {
        if (measured.bytes == 0)
            return {};
        if (measured.decoded == 0 && measured.bytes == (size_t) (to - from))
            return juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (from)), juce::CharPointer_UTF8 (reinterpret_cast<const char*> (to)));
        return stringWrittenInPlace (measured.bytes, [&] (char* out)
        {
            WrittenText written { out };
            walk (from, written);
            jassert (written.out == out + measured.bytes);
        });
    }

    bool readTextRun()
    {
        MeasuredText measured;
        bool hasContent = false;
        size_t comments = 0;
        const auto* from = p;
        const auto* to = walkRun (from, measured, hasContent, comments);
        if (to == nullptr || (nodes += comments) > maxUntrustedXmlNodes)
            return false;
        p = to;
        if (! hasContent)
            return true;

        return addText ([&]
        {
            return textOf (from, to, measured, [this] (const Byte* q, WrittenText& written)
            {
                bool unused = false;
                size_t uncounted = 0;
                walkRun (q, written, unused, uncounted);
            });
        });
    }

    bool readCData()
    {
        MeasuredText measured;
        const auto* from = p + 9;
        const auto* to = walkCData (from, measured);
        if (to == nullptr)
            return false;
        p = to + 3;
        return addText ([&] { return textOf (from, to, measured, [this] (const Byte* q, WrittenText& written) { walkCData (q, written); }); });
    }

    template <typename Text>
    bool addText (Text&& text)
    {
        if (! countNode())
            return false;
        if (buildsTree)
            open[(size_t) depth - 1].children.emplace_back (juce::XmlElement::createTextElement (text()));
        return true;
    }

    // At '<' of an opening or empty tag: a name, then a bounded number of attributes with quoted
    // values, each name once (JUCE's reader takes the first of two, its state tree the last),
    // then '>' or "/>".
    bool openTag()
    {
        ++p;
        const auto* name = p;
        while (! atEnd() && isNameCharacter (*p))
            ++p;
        if (p == name || ! countNode() || ! countName (name, p))
            return false;

        std::unique_ptr<juce::XmlElement> element;
        if (buildsTree)
            element = std::make_unique<juce::XmlElement> (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (name)),
                                                          juce::CharPointer_UTF8 (reinterpret_cast<const char*> (p)));
        attributeNames.clear();
        for (;;)
        {
            skipWhitespace();
            if (atEnd())
                return false;

            if (*p == '/' || *p == '>')
            {
                const bool empty = *p == '/';
                if (empty && (end - p < 2 || p[1] != '>'))
                    return false;
                p += empty ? 2 : 1;

                std::sort (attributeNames.begin(), attributeNames.end());
                if (std::adjacent_find (attributeNames.begin(), attributeNames.end()) != attributeNames.end())
                    return false;

                if (empty)
                    return attach (std::move (element));
                if (depth >= maxUntrustedXmlDepth)
                    return false;
                if ((size_t) depth == open.size())
                    open.emplace_back();
                open[(size_t) depth++].element = std::move (element);
                return true;
            }

            const auto* attribute = p;
            while (! atEnd() && isNameCharacter (*p))
                ++p;
            if (p == attribute)
                return false;
            const auto* attributeEnd = p;
            attributeNames.emplace_back (reinterpret_cast<const char*> (attribute), (size_t) (p - attribute));
            if (attributeNames.size() > maxUntrustedXmlAttributes || ! countNode() || ! countName (attribute, attributeEnd))
                return false;

            skipWhitespace();
            if (atEnd() || *p != '=')
                return false;
            ++p;
            skipWhitespace();
            if (atEnd() || (*p != '"' && *p != '\''))
                return false;

            const auto quote = *p++;
            MeasuredText measured;
            const auto* from = p;
            const auto* to = walkQuoted (from, quote, measured);
            if (to == nullptr)
                return false;
            p = to + 1;
            if (buildsTree)
                    element->setAttribute (juce::Identifier (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (attribute)),
                                                         juce::CharPointer_UTF8 (reinterpret_cast<const char*> (attributeEnd))),
                                       textOf (from, to, measured, [this, quote] (const Byte* q, WrittenText& written) { walkQuoted (q, quote, written); }));
        }
    }

    void close()
    {
        auto& top = open[(size_t) --depth];
        for (auto child = top.children.rbegin(); child != top.children.rend(); ++child)
            top.element->prependChildElement (child->release());
        top.children.clear();
        attach (std::move (top.element));
    }

    bool attach (std::unique_ptr<juce::XmlElement> element)
    {
        if (! buildsTree)
            return true;
        if (depth == 0)
            root = std::move (element);
        else
            open[(size_t) depth - 1].children.push_back (std::move (element));
        return true;
    }

    // Every node JUCE's parser keeps (elements, attributes, text runs, CDATA sections), and the
    // comments it skips, which bounds the memory the document takes.
    bool countNode() noexcept { return ++nodes <= maxUntrustedXmlNodes; }

    // JUCE keeps every tag and attribute name in one sorted pool for the whole process, where a
    // new name costs time in proportion to the names already there.
    bool countName (const Byte* from, const Byte* to)
    {
        const std::string_view name (reinterpret_cast<const char*> (from), (size_t) (to - from));
        if (name != lastName && names.find (name) == names.end())
            names.insert (name);
        lastName = name;
        return names.size() <= maxUntrustedXmlNames;
    }

    const Byte* p;
    const Byte* const end;
    const bool windows1252, buildsTree;
    int depth = 0;
    size_t nodes = 0;
    std::vector<std::string_view> attributeNames;
    std::unordered_set<std::string_view> names;
    std::string_view lastName;
    std::vector<OpenElement> open;
    std::unique_ptr<juce::XmlElement> root;
};

// Text that JUCE would parse from these bytes: up to the first zero byte. Empty when that is
// more than the limit.
size_t checkedLength (const char* utf8, size_t numBytes, size_t limit)
{
    if (utf8 == nullptr)
        return 0;
    const auto searched = std::min (numBytes, limit + 1);
    const auto* zero = static_cast<const char*> (std::memchr (utf8, 0, searched));
    const auto length = zero != nullptr ? (size_t) (zero - utf8) : numBytes;
    return length <= limit ? length : 0;
}

std::unique_ptr<juce::XmlElement> parseWithin (const char* utf8, size_t numBytes, size_t limit, InvalidUtf8 invalidUtf8 = InvalidUtf8::refuse)
{
    const auto length = checkedLength (utf8, numBytes, limit);
    const bool windows1252 = invalidUtf8 == InvalidUtf8::readAsWindows1252;
    // A first reading that builds nothing, and therefore costs no memory for text it refuses.
    if (length == 0 || ! DocumentReader (utf8, length, windows1252, false).accepts())
        return nullptr;
    return DocumentReader (utf8, length, windows1252, true).read();
}

// UTF-16 after its byte order mark as UTF-8, up to the first zero character as JUCE reads it; a
// trailing odd byte is left out. A surrogate that is not one of a pair refuses the text, or reads
// as U+FFFD with readAsWindows1252, where every unreadable piece reads as a character of its own.
bool utf8FromUtf16 (const Byte* data, size_t size, InvalidUtf8 invalidUtf8, std::string& text)
{
    const bool bigEndian = juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data);
    const auto unitAt = [&] (size_t i) { return (juce::uint32) (bigEndian ? (data[2 * i] << 8) | data[2 * i + 1] : (data[2 * i + 1] << 8) | data[2 * i]); };
    const auto units = size / 2;

    // At most three bytes of UTF-8 for each unit of two bytes.
    text.resize (size + size / 2);
    juce::CharPointer_UTF8 out (text.data());
    for (size_t i = 1; i < units; ++i)
    {
        auto c = unitAt (i);
        if (c == 0)
            break;
        if (c >= 0xd800 && c <= 0xdfff)
        {
            if (c <= 0xdbff && i + 1 < units && unitAt (i + 1) >= 0xdc00 && unitAt (i + 1) <= 0xdfff)
                c = 0x10000 + ((c - 0xd800) << 10) + (unitAt (++i) - 0xdc00);
            else if (invalidUtf8 == InvalidUtf8::readAsWindows1252)
                c = 0xfffd;
            else
                return false;
        }
        out.write ((juce::juce_wchar) c);
    }
    text.resize ((size_t) (out.getAddress() - text.data()));
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    return parseWithin (text.toRawUTF8(), text.getNumBytesAsUTF8(), (size_t) maxUntrustedXmlBytes);
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* utf8, size_t numBytes)
{
    return parseWithin (utf8, numBytes, (size_t) maxUntrustedXmlBytes);
}

std::unique_ptr<juce::XmlElement> readUntrustedXmlFile (const juce::File& file, InvalidUtf8 invalidUtf8)
{
    juce::MemoryBlock bytes;
    if (! readUntrustedFileBytes (file, bytes))
        return nullptr;
    return parseUntrustedFileBytes (std::move (bytes), invalidUtf8);
}

bool readUntrustedFileBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    bytes.reset();
    // POSIX calls because JUCE cannot tell a regular file from a device or a pipe, and opening a
    // pipe without O_NONBLOCK would wait for a writer.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat info {};
    bool readable = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxUntrustedXmlFileBytes;

    if (readable)
    {
        // One byte more than the file holds, to see it grow while we read.
        bytes.setSize ((size_t) info.st_size + 1);
        size_t total = 0;
        while (total < bytes.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);
            if (n <= 0)
            {
                readable = n == 0;
                break;
            }
            total += (size_t) n;
        }
        // A file that grew while we read is refused: it is being written.
        readable = readable && total <= (size_t) info.st_size;
        bytes.setSize (total);
    }

    ::close (fd);

    if (! readable)
        bytes.reset();
    return readable;
}

std::unique_ptr<juce::XmlElement> parseUntrustedFileBytes (juce::MemoryBlock&& bytes, InvalidUtf8 invalidUtf8)
{
    if ((juce::int64) bytes.getSize() > maxUntrustedXmlFileBytes)
        return nullptr;

    // Files may be UTF-16 with a byte order mark or UTF-8 with or without one, as JUCE reads them.
    const auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();
    constexpr auto noFurtherLimit = std::numeric_limits<size_t>::max() - 1;
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data)))
    {
        std::string text;
        const bool decoded = utf8FromUtf16 (reinterpret_cast<const Byte*> (data), size, invalidUtf8, text);
        bytes.reset();
        return decoded ? parseWithin (text.data(), text.size(), noFurtherLimit) : nullptr;
    }
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }
    return parseWithin (data, size, noFurtherLimit, invalidUtf8);
}

size_t countUntrustedXmlNodes (const juce::XmlElement& element)
{
    // A walk with a stack of its own: a tree built in code may nest deeper than any we read.
    size_t count = 0;
    std::vector<const juce::XmlElement*> pending { &element };
    while (! pending.empty())
    {
        const auto* next = pending.back();
        pending.pop_back();
        if (next->isTextElement())
        {
            ++count;
            continue;
        }

        count += 1 + (size_t) next->getNumAttributes();
        for (const auto* child : next->getChildIterator())
            pending.push_back (child);
    }
    return count;
}

double readUntrustedNumber (const juce::String& text)
{
    constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();

    // The grammar JUCE's reader follows, up to its exponent, which it adds up in an int without
    // a check: one that does not fit, with the digits its mantissa moves into the exponent,
    // makes the number unreadable.
    auto t = text.getCharPointer().findEndOfWhitespace();
    if (*t == '-' || *t == '+')
        ++t;

    juce::int64 integerDigits = 0;
    bool anyDigit = false;
    for (; t.isDigit(); ++t)
    {
        anyDigit = true;
        if (*t != '0' || integerDigits > 0)
            ++integerDigits;
    }
    if (*t == '.')
        for (++t; t.isDigit(); ++t)
            anyDigit = true;

    if (anyDigit && (*t == 'e' || *t == 'E'))
    {
        ++t;
        const bool negative = *t == '-';
        if (*t == '-' || *t == '+')
            ++t;

        constexpr int significantDigitsJuceKeeps = 18;
        juce::int64 exponent = 0;
        for (; t.isDigit(); ++t)
            if ((exponent = exponent * 10 + (*t - '0')) > INT_MAX)
                return notANumber;
        if (! negative && exponent + std::max<juce::int64> (0, integerDigits - significantDigitsJuceKeeps) > INT_MAX)
            return notANumber;
    }

    const auto value = text.getDoubleValue();
    return std::isfinite (value) ? value : notANumber;
}
} // namespace Ashmere
