#include "SafeXmlReader.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ashmere
{
namespace
{
// Walks the markup once: refuses every "<!" construct other than comments and CDATA (that is,
// DOCTYPE and entity declarations) and any element nesting deeper than the limit.
bool markupIsSafe (const char* text)
{
    int depth = 0;
    const char* p = text;

    const auto skipPast = [&p] (const char* terminator)
    {
        const char* end = std::strstr (p, terminator);
        if (end == nullptr)
            return false;
        p = end + std::strlen (terminator);
        return true;
    };

    while (*p != 0)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (std::strncmp (p, "<!--", 4) == 0)
        {
            p += 4;
            if (! skipPast ("-->"))
                return false;
        }
        else if (std::strncmp (p, "<![CDATA[", 9) == 0)
        {
            p += 9;
            if (! skipPast ("]]>"))
                return false;
        }
        else if (p[1] == '!')
        {
            return false;
        }
        else if (p[1] == '?')
        {
            p += 2;
            if (! skipPast ("?>"))
                return false;
        }
        else if (p[1] == '/')
        {
            --depth;
            p += 2;
            if (! skipPast (">"))
                return false;
        }
        else
        {
            ++p;
            char quote = 0;
            char previous = 0;
            while (*p != 0 && (quote != 0 || *p != '>'))
            {
                if (quote != 0)
                {
                    if (*p == quote)
                        quote = 0;
                }
                else if (*p == '"' || *p == '\'')
                {
                    quote = *p;
                }
                previous = *p++;
            }
            if (*p == 0)
                return false;
            ++p;
            if (previous != '/' && ++depth > maxUntrustedXmlDepth)
                return false;
        }
    }

    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    if (! markupIsSafe (text.toRawUTF8()))
        return nullptr;

    // Built from text, the document has no input source, so nothing outside can be read.
    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> readUntrustedXmlFile (const juce::File& file)
{
    // POSIX calls because JUCE cannot tell a regular file from a device or a pipe, and opening a
    // pipe without O_NONBLOCK would wait for a writer.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;

    juce::MemoryBlock bytes;
    struct stat info {};
    bool readable = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxUntrustedXmlBytes;

    if (readable)
    {
        bytes.setSize ((size_t) maxUntrustedXmlBytes + 1);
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
        // A file that grew past the limit while we read is refused like a large one.
        readable = readable && total <= (size_t) maxUntrustedXmlBytes;
        bytes.setSize (total);
    }

    ::close (fd);

    if (! readable)
        return nullptr;

    return parseUntrustedXml (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}
} // namespace Ashmere
