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
#include <vector>

namespace Ashmere
{
namespace
{
// The bytes of the character at p: shortest-form UTF-8 of a code point up to U+10FFFF that is no
// surrogate; 0 for anything else.
size_t validUtf8SequenceLength (const unsigned char* p, const unsigned char* end) noexcept
{
    const auto lead = *p;
    if (lead < 0x80)
        return 1;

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

    return 1 + extra;
}

// One pass over the bytes, with no recursion, that takes only markup JUCE's parser reads safely
// and the same way we read it. Whatever it is not sure of, it refuses.
class MarkupScan
{
public:
    MarkupScan (const char* text, size_t size)
        : p (reinterpret_cast<const unsigned char*> (text)), end (p + size)
    {
    }

    bool accepts()
    {
        skipWhitespace();
        // The one processing instruction allowed: the declaration that starts the document.
        if (startsWith ("<?xml") && end - p > 5 && isWhitespace (p[5]))
        {
            p += 5;
            if (! skipPast ("?>"))
                return false;
        }
        if (! skipWhitespaceAndComments() || atEnd() || *p != '<' || ! readTag())
            return false;

        while (depth > 0)
        {
            if (atEnd())
                return false;

            if (*p == '<')
            {
                if (startsWith ("<!--"))
                {
                    p += 4;
                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    p += 9;
                    if (! skipPast ("]]>"))
                        return false;
                }
                else if (startsWith ("</"))
                {
                    // JUCE takes everything up to the next '>' as the closing tag.
                    p += 2;
                    if (! skipPast (">"))
                        return false;
                    --depth;
                }
                else if (! readTag())
                {
                    return false;
                }
            }
            else if (*p == '&')
            {
                if (! readReference())
                    return false;
            }
            else if (! step())
            {
                return false;
            }
        }

        // JUCE stops after the root element; what follows must still be valid UTF-8.
        while (! atEnd())
            if (! step())
                return false;
        return true;
    }

private:
    bool atEnd() const noexcept { return p >= end; }

    bool startsWith (const char* literal) const noexcept
    {
        const auto length = std::strlen (literal);
        return (size_t) (end - p) >= length && std::memcmp (p, literal, length) == 0;
    }

    static bool isWhitespace (unsigned char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    // The ASCII characters JUCE's parser takes for names; we refuse any other in a name.
    static bool isNameCharacter (unsigned char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    void skipWhitespace() noexcept
    {
        while (! atEnd() && isWhitespace (*p))
            ++p;
    }

    bool skipWhitespaceAndComments()
    {
        for (skipWhitespace(); startsWith ("<!--"); skipWhitespace())
        {
            p += 4;
            if (! skipPast ("-->"))
                return false;
        }
        return true;
    }

    // Steps over one character, a whole UTF-8 sequence; false for anything but valid UTF-8.
    bool step() noexcept
    {
        const auto length = validUtf8SequenceLength (p, end);
        p += length;
        return length != 0;
    }

    bool skipPast (const char* terminator)
    {
        while (! atEnd())
        {
            if (startsWith (terminator))
            {
                p += std::strlen (terminator);
                return true;
            }
            if (! step())
                return false;
        }
        return false;
    }

    // At '&'. JUCE takes any other reference's name up to the next ';', wherever that is, and
    // parses it as markup when it starts with '<', so only these few pass.
    bool readReference()
    {
        ++p;
        for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            // JUCE matches these ignoring case.
            const auto length = std::strlen (name);
            if ((size_t) (end - p) >= length
                && std::equal (name, name + length, p, [] (char a, unsigned char b) { return a == (char) (b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b); }))
            {
                p += length;
                return true;
            }
        }

        if (atEnd() || *p != '#')
            return false;
        ++p;
        const bool hex = ! atEnd() && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        juce::uint32 codePoint = 0;
        int digits = 0;
        for (; ! atEnd() && *p != ';'; ++p)
        {
            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue (*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            if (value < 0 || ++digits > 8)
                return false;
            codePoint = codePoint * (hex ? 16u : 10u) + (juce::uint32) value;
        }
        if (atEnd() || digits == 0 || codePoint == 0 || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        ++p;
        return true;
    }

    // At '<' of an opening or empty tag: a name, then a bounded number of attributes with quoted
    // values, each name once (JUCE's reader takes the first of two, its state tree the last),
    // then '>' or "/>".
    bool readTag()
    {
        ++p;
        const auto* name = p;
        while (! atEnd() && isNameCharacter (*p))
            ++p;
        if (p == name || ! countNode())
            return false;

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
                if (! empty && ++depth > maxUntrustedXmlDepth)
                    return false;

                std::sort (attributeNames.begin(), attributeNames.end());
                return std::adjacent_find (attributeNames.begin(), attributeNames.end()) == attributeNames.end();
            }

            const auto* attribute = p;
            while (! atEnd() && isNameCharacter (*p))
                ++p;
            if (p == attribute)
                return false;
            attributeNames.emplace_back (reinterpret_cast<const char*> (attribute), (size_t) (p - attribute));
            if (attributeNames.size() > maxUntrustedXmlAttributes || ! countNode())
                return false;

            skipWhitespace();
            if (atEnd() || *p != '=')
                return false;
            ++p;
            skipWhitespace();
            if (atEnd() || (*p != '"' && *p != '\''))
                return false;

            const auto quote = *p++;
            for (;;)
            {
                if (atEnd())
                    return false;
                if (*p == quote)
                {
                    ++p;
                    break;
                }
                if (! (*p == '&' ? readReference() : step()))
                    return false;
            }
        }
    }

    // Elements and attributes, each of which JUCE's parser allocates; text runs lie between them.
    bool countNode() noexcept { return ++nodes <= maxUntrustedXmlNodes; }

    const unsigned char* p;
    const unsigned char* const end;
    int depth = 0;
    size_t nodes = 0;
    std::vector<std::string_view> attributeNames;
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

std::unique_ptr<juce::XmlElement> parseWithin (const char* utf8, size_t numBytes, size_t limit)
{
    const auto length = checkedLength (utf8, numBytes, limit);
    if (length == 0 || ! MarkupScan (utf8, length).accepts())
        return nullptr;

    // Built from text, the document has no input source, so nothing outside can be read.
    juce::XmlDocument document (juce::String::fromUTF8 (utf8, (int) length));
    return document.getDocumentElement();
}

// Every byte that starts no valid UTF-8 character becomes its Windows-1252 character, so a
// Latin-1 byte typed into a file reads as the letter it stood for.
std::string readingInvalidBytesAsWindows1252 (const char* data, size_t size)
{
    std::string text;
    text.reserve (size);
    const auto* p = reinterpret_cast<const unsigned char*> (data);
    const auto* end = p + size;
    while (p < end)
    {
        if (const auto length = validUtf8SequenceLength (p, end); length != 0)
        {
            text.append (reinterpret_cast<const char*> (p), length);
            p += length;
            continue;
        }

        char encoded[4] {};
        juce::CharPointer_UTF8 out (encoded);
        out.write (juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage (*p++));
        text.append (encoded, (size_t) (out.getAddress() - encoded));
    }
    return text;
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
    // POSIX calls because JUCE cannot tell a regular file from a device or a pipe, and opening a
    // pipe without O_NONBLOCK would wait for a writer.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;

    juce::MemoryBlock bytes;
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
        return nullptr;

    // Files may be UTF-16 with a byte order mark or UTF-8 with or without one, as JUCE reads them.
    const auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();
    constexpr auto noFurtherLimit = std::numeric_limits<size_t>::max() - 1;
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data)))
    {
        const auto text = juce::String::createStringFromData (data, (int) size);
        return parseWithin (text.toRawUTF8(), text.getNumBytesAsUTF8(), noFurtherLimit);
    }
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }

    if (invalidUtf8 == InvalidUtf8::readAsWindows1252)
    {
        const auto text = readingInvalidBytesAsWindows1252 (data, size);
        return parseWithin (text.data(), text.size(), noFurtherLimit);
    }
    return parseWithin (data, size, noFurtherLimit);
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
