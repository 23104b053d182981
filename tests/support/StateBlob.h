#pragma once

#include <juce_core/juce_core.h>

// The host state wrapper: magic "VC2!", the text's length, the text, a zero byte.
namespace StateBlob
{
inline constexpr juce::uint32 magic = 0x21324356;
inline constexpr int lengthOfText = -1;

// `text` wrapped, with the magic, length field and terminator given explicitly when a test needs
// a broken wrapper.
inline juce::MemoryBlock wrap (const juce::String& text, juce::uint32 magicToWrite = magic,
                               int lengthField = lengthOfText, bool terminator = true)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magicToWrite);
    out.writeInt (lengthField == lengthOfText ? (int) text.getNumBytesAsUTF8() : lengthField);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (terminator)
        out.writeByte (0);
    return out.getMemoryBlock();
}

// The XML text of a well-formed blob, without the wrapper.
inline juce::String text (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}
} // namespace StateBlob
