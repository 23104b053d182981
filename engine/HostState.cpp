#include "PluginProcessor.h"

#include "ParamMigration.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* paramTag = "PARAM";

bool isParamElement (const juce::XmlElement& element)
{
    // Exactly the elements the parameter state reads back (hasTagName asserts on a case-only difference).
    return element.getTagName() == paramTag;
}

// A "value" of NaN or infinity would reach the audio path; such an element counts as absent, so
// the parameter takes its default like any other the state does not name.
void dropNonFiniteValues (juce::XmlElement& root)
{
    juce::Array<juce::XmlElement*> broken;
    for (auto* child : root.getChildIterator())
        if (isParamElement (*child) && child->hasAttribute ("value")
            && ! std::isfinite (child->getStringAttribute ("value").getDoubleValue()))
            broken.add (child);

    for (auto* child : broken)
        root.removeChildElement (child, true);
}

// JUCE's parser takes text that ends inside the root's opening tag, as a blob cut short does, for
// an empty element, which would reset every parameter. Only called on a blob JUCE's reader took.
bool textEndsWithAClosedTag (const void* data, int sizeInBytes)
{
    const auto* text = static_cast<const char*> (data) + 8;
    const auto length = std::min ((int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4), sizeInBytes - 8);
    int end = 0;
    while (end < length && text[end] != 0)
        ++end;
    while (end > 0 && juce::CharacterFunctions::isWhitespace (text[end - 1]))
        --end;
    return end > 0 && text[end - 1] == '>';
}
} // namespace

void OndrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Snapshots of a link that automation switched a moment ago belong in the saved state.
    if (onMessageThread())
        runPendingStateWork();

    const auto state = apvts.copyState();
    if (! state.isValid())
        return;

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void OndrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Size, magic number, a positive length, text up to the length or the first zero byte, and XML
    // that parses: JUCE's reader checks all of these and gives null otherwise.
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! textEndsWithAClosedTag (data, sizeInBytes)
        || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    migrateLegacyHoldPump (*xml);
    dropNonFiniteValues (*xml);

    // Work left from before the restore belongs to the state being replaced.
    if (onMessageThread())
        runPendingStateWork();

    apvts.replaceState (juce::ValueTree::fromXml (*xml));
    pruneOrphanedLinkSnapshots();
}
