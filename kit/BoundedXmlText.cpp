#include "kit/BoundedXmlText.h"

namespace Ashmere
{
namespace
{
class BoundedStream final : public juce::OutputStream
{
public:
    explicit BoundedStream (juce::int64 limitToUse) : limit (limitToUse) {}

    bool write (const void* data, size_t numBytes) override
    {
        count += (juce::int64) numBytes;
        return ! fits() || kept.write (data, numBytes);
    }

    bool writeRepeatedByte (juce::uint8 byte, size_t numTimesToRepeat) override
    {
        // Indentation comes through here; a text that no longer fits only counts it.
        count += (juce::int64) numTimesToRepeat;
        return ! fits() || kept.writeRepeatedByte (byte, numTimesToRepeat);
    }

    // The writer measures its line lengths with the position, so it is the count of all bytes.
    juce::int64 getPosition() override { return count; }
    bool setPosition (juce::int64) override { return false; }
    void flush() override {}

    bool fits() const { return count <= limit; }

    juce::int64 limit, count = 0;
    juce::MemoryOutputStream kept;
};
} // namespace

BoundedXmlText writeXmlWithin (const juce::XmlElement& element, const juce::XmlElement::TextFormat& format, juce::int64 limit)
{
    BoundedStream stream (limit);
    element.writeTo (stream, format);

    BoundedXmlText result;
    result.bytes = stream.count;
    result.fits = stream.fits();
    if (result.fits)
        result.text = stream.kept.toUTF8();
    return result;
}
} // namespace Ashmere
