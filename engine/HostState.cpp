#include "PluginProcessor.h"

#include "ParamMigration.h"
#include "kit/SafeXmlReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
constexpr const char* paramTag = "PARAM";
constexpr const char* linkSnapshotsTag = "linkSnapshots";
// The root attribute by which the preset store identifies the current preset.
const juce::Identifier presetIdentityProperty { "presetId" };

// A "value" that is no finite number would reach the audio path; such an element is left out, so
// its parameter takes its default like any other the state does not name. The parameter state
// reads back any child with an "id", whatever its tag, so every such child is checked. A link
// snapshot value that is none is left out too, as its restore would skip it.
void dropNonFiniteValues (juce::XmlElement& root)
{
    const auto isNoNumber = [] (const juce::String& text) { return std::isnan (Ashmere::readUntrustedNumber (text)); };

    juce::Array<juce::XmlElement*> broken;
    for (auto* child : root.getChildIterator())
        if (child->hasAttribute ("id") && child->hasAttribute ("value") && isNoNumber (child->getStringAttribute ("value")))
            broken.add (child);

    for (auto* child : broken)
        root.removeChildElement (child, true);

    for (auto* snapshots : root.getChildWithTagNameIterator ("linkSnapshots"))
        for (auto* snapshot : snapshots->getChildIterator())
            for (int i = snapshot->getNumAttributes(); --i >= 0;)
                if (isNoNumber (snapshot->getAttributeValue (i)))
                    snapshot->removeAttribute (snapshot->getAttributeName (i));
}

// The XML text of a state blob: the magic number, a positive length, then the text up to that
// length or the first zero byte. Empty when the wrapper is broken.
std::string_view stateText (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 stateMagic = 0x21324356;
    if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    const auto available = (size_t) std::min (length, sizeInBytes - 8);
    const auto* zero = static_cast<const char*> (std::memchr (bytes + 8, 0, available));
    return { bytes + 8, zero != nullptr ? (size_t) (zero - (bytes + 8)) : available };
}

// JUCE's parser takes text that ends inside the root's opening tag, as a blob cut short does, for
// an empty element, which would reset every parameter.
bool endsWithAClosedTag (std::string_view text)
{
    auto end = text.size();
    while (end > 0 && juce::CharacterFunctions::isWhitespace (text[end - 1]))
        --end;
    return end > 0 && text[end - 1] == '>';
}
// The parameters (by identifier, in the processor's order) that no child in `named` names: the
// parameter state gives these their default on a restore and adds them to a tree without them.
juce::StringArray parametersNotNamed (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                      const juce::StringArray& named)
{
    juce::StringArray ids;
    for (const auto* parameter : parameters)
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            if (! named.contains (ranged->paramID))
                ids.add (ranged->paramID);
    return ids;
}

// Sets a root property the restore brings; one that comes back unchanged is announced to the
// tree's listeners all the same, so they learn of the restore as they would of a replaced tree.
void setOrAnnounceProperty (juce::ValueTree& tree, const juce::Identifier& name, const juce::var& value)
{
    if (tree.hasProperty (name) && tree.getProperty (name) == value)
        tree.sendPropertyChangeMessage (name);
    else
        tree.setProperty (name, value, nullptr);
}

using Children = std::vector<std::unique_ptr<juce::XmlElement>>;

// Makes `children` the children of `parent`, in order. An element appends by walking its list,
// so they are put in from the back: a state of many children stays linear.
void adoptInOrder (juce::XmlElement& parent, Children& children)
{
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        parent.prependChildElement (child->release());
    children.clear();
}

// A plain value as the parameter state writes it into its tree.
juce::String valueText (float plainValue)
{
    return juce::var (static_cast<double> (plainValue)).toString();
}
} // namespace

void OndrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A host deleting the instance on another thread meanwhile waits for this call to end.
    const juce::ScopedLock gate (pendingStateWork->lockForCallingThread());

    if (! onMessageThread())
    {
        // The tree belongs to the message thread: save its latest copy there (or a restore still
        // on its way), with the parameter values as they are now.
        std::shared_ptr<const juce::XmlElement> source;
        {
            const juce::ScopedLock lock (stateCopyLock);
            source = pendingRestore != nullptr ? pendingRestore : stateCopy;
        }
        if (source == nullptr)
            return;

        auto xml = *source;
        writeCurrentParameterValues (xml);
        copyXmlToBinary (xml, destData);
        return;
    }

    // Snapshots of a link that automation or an A/B switch turned on a moment ago belong in the
    // saved state.
    runPostedStateWork();

    const auto state = apvts.copyState();
    if (! state.isValid())
        return;

    if (auto xml = state.createXml())
    {
        // The tree keeps a restored value's text while the parameter holds the same number.
        writeCurrentParameterValues (*xml);
        copyXmlToBinary (*xml, destData);
    }
}

std::unique_ptr<juce::XmlElement> OndrelAudioProcessor::readRestoredState (const juce::XmlElement& xml) const
{
    // The state as this plug-in will hold it, read once whatever thread it arrives on. The
    // parameter state takes a value from any child with an "id", the last one wins and one
    // without a value means the default: here each parameter gets one PARAM child, where it is
    // first named, with the value it ends at. Only the first snapshot container counts; other
    // children are kept as they are. Parameters the state does not name follow at their
    // defaults, in identifier order, as the parameter state adds them.
    auto state = std::make_unique<juce::XmlElement> (stateTypeName);
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        state->setAttribute (xml.getAttributeName (i), xml.getAttributeValue (i));

    const auto defaultOf = [] (const juce::RangedAudioParameter& parameter)
    { return parameter.convertFrom0to1 (parameter.getDefaultValue()); };
    const auto parameterEntry = [] (const juce::String& id, float plainValue)
    {
        auto entry = std::make_unique<juce::XmlElement> (paramTag);
        entry->setAttribute ("id", id);
        entry->setAttribute ("value", valueText (plainValue));
        return entry;
    };

    Children children;
    std::unordered_map<juce::String, juce::XmlElement*> entries;
    bool snapshotsRead = false;
    for (const auto* child : xml.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        if (const auto* parameter = apvts.getParameter (id))
        {
            const auto value = child->hasAttribute ("value")
                                   ? static_cast<float> (Ashmere::readUntrustedNumber (child->getStringAttribute ("value")))
                                   : defaultOf (*parameter);
            if (auto*& entry = entries[id]; entry != nullptr)
                entry->setAttribute ("value", valueText (value));
            else
                entry = children.emplace_back (parameterEntry (id, value)).get();
        }
        else if (child->getTagName() == linkSnapshotsTag)
        {
            if (! std::exchange (snapshotsRead, true))
                children.push_back (readRestoredSnapshots (*child));
        }
        else
        {
            children.push_back (std::make_unique<juce::XmlElement> (*child));
        }
    }

    juce::StringArray named;
    for (const auto& entry : entries)
        named.add (entry.first);
    auto unnamed = parametersNotNamed (getParameters(), named);
    unnamed.sort (false);
    for (const auto& id : unnamed)
        children.push_back (parameterEntry (id, defaultOf (*apvts.getParameter (id))));

    adoptInOrder (*state, children);
    return state;
}

std::unique_ptr<juce::XmlElement> OndrelAudioProcessor::readRestoredSnapshots (const juce::XmlElement& snapshots) const
{
    // One snapshot per follower, the first (the only one a link reads), its values as numbers.
    auto kept = std::make_unique<juce::XmlElement> (snapshots.getTagName());
    for (int i = 0; i < snapshots.getNumAttributes(); ++i)
        kept->setAttribute (snapshots.getAttributeName (i), snapshots.getAttributeValue (i));

    Children children;
    std::array<bool, 2> followerSeen {};
    for (const auto* child : snapshots.getChildIterator())
    {
        const auto& tag = child->getTagName();
        const int follower = tag == lowMidLink.followerBand.toString() ? 0 : tag == midHighLink.followerBand.toString() ? 1 : -1;
        if (follower < 0)
        {
            children.push_back (std::make_unique<juce::XmlElement> (*child));
            continue;
        }
        if (std::exchange (followerSeen[(size_t) follower], true))
            continue;

        auto& snapshot = children.emplace_back (std::make_unique<juce::XmlElement> (tag));
        for (int i = 0; i < child->getNumAttributes(); ++i)
            snapshot->setAttribute (child->getAttributeName (i),
                                    juce::var (Ashmere::readUntrustedNumber (child->getAttributeValue (i))).toString());
    }

    adoptInOrder (*kept, children);
    return kept;
}

void OndrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A host deleting the instance on another thread meanwhile waits for this call to end.
    const juce::ScopedLock gate (pendingStateWork->lockForCallingThread());

    // The wrapper and the text are checked here: JUCE's own reader hands any text to its parser.
    const auto text = stateText (data, sizeInBytes);
    if (! endsWithAClosedTag (text))
        return;
    auto xml = Ashmere::parseUntrustedXml (text.data(), text.size());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateTypeName))
        return;

    migrateLegacyHoldPump (*xml);
    dropNonFiniteValues (*xml);
    xml = readRestoredState (*xml);

    if (! onMessageThread())
    {
        restoreOffMessageThread (std::move (xml));
        return;
    }

    // The replace and the prune edit the tree once per parameter child they add or drop.
    const StateCopyBatch batch (stateCopyKeeper);

    // Work left from before the restore belongs to the state being replaced.
    runPostedStateWork();

    replaceStateAsItStands (juce::ValueTree::fromXml (*xml));
    pruneOrphanedLinkSnapshots();
}

void OndrelAudioProcessor::restoreOffMessageThread (std::unique_ptr<juce::XmlElement> xml)
{
    // A host may read the parameters as soon as this returns, so they are set here, in the order
    // and with the listeners the parameter state's own restore would run; the rest of the state
    // goes into the tree later on the message thread, the only thread that touches it. Until the
    // values are all in, the message thread leaves its state work alone: a prune or a snapshot
    // restore run half-way would act on links the restore has not reached yet.
    restoreInProgress.store (true);
    discardPendingLinkWork();

    std::shared_ptr<const juce::XmlElement> restore (std::move (xml));
    {
        const juce::ScopedLock lock (stateCopyLock);
        pendingRestore = restore;
    }

    {
        const LinkRuleHold hold (*this);
        applyParameterValues (*restore);
    }
    pruneRequested.store (true);
    restoreInProgress.store (false);
    postStateWork();
}

void OndrelAudioProcessor::applyPendingRestore()
{
    // Taken out first: the edits below run listeners that may come back here. Until they are
    // done, saves from other threads keep reading the restored state.
    std::shared_ptr<const juce::XmlElement> restore;
    {
        const juce::ScopedLock lock (stateCopyLock);
        restore = std::move (pendingRestore);
        if (restore != nullptr)
            stateCopy = restore;
    }
    if (restore == nullptr)
        return;

    const StateCopyBatch batch (stateCopyKeeper);

    // The parameters already hold the restored values, and automation may be moving them on
    // another thread right now: replacing the tree would set each one back to the value in the
    // tree. So the tree keeps its parameter children and takes everything else from the restored
    // state: the root's properties (the preset identity) and the other children (link snapshots).
    auto& state = apvts.state;
    const auto restored = juce::ValueTree::fromXml (*restore);

    for (int i = state.getNumProperties(); --i >= 0;)
        if (! restored.hasProperty (state.getPropertyName (i)))
            state.removeProperty (state.getPropertyName (i), nullptr);
    for (int i = 0; i < restored.getNumProperties(); ++i)
        setOrAnnounceProperty (state, restored.getPropertyName (i), restored.getProperty (restored.getPropertyName (i)));
    // A state that names no preset is announced too: the preset store then identifies the preset
    // again and marks what differs from it, as a replaced tree makes it do.
    if (! restored.hasProperty (presetIdentityProperty))
        state.sendPropertyChangeMessage (presetIdentityProperty);

    // The children that hold a parameter stay and are only moved, into the restored order; the
    // others are the restored state's, put in where they stand in it. So the tree ends as the
    // same restore on the message thread leaves it.
    const juce::Identifier parameterType { paramTag };
    const auto holdsParameter = [this, &parameterType] (const juce::ValueTree& child)
    { return child.hasType (parameterType) && apvts.getParameter (child["id"].toString()) != nullptr; };

    for (int i = state.getNumChildren(); --i >= 0;)
        if (! holdsParameter (state.getChild (i)))
            state.removeChild (i, nullptr);

    int placed = 0;
    for (const auto& child : restored)
    {
        if (! holdsParameter (child))
            continue;
        for (int i = placed; i < state.getNumChildren(); ++i)
        {
            if (state.getChild (i)["id"] == child["id"])
            {
                state.moveChild (i, placed++, nullptr);
                break;
            }
        }
    }

    for (int i = 0; i < restored.getNumChildren(); ++i)
        if (const auto child = restored.getChild (i); ! holdsParameter (child))
            state.addChild (child.createCopy(), std::min (i, state.getNumChildren()), nullptr);
}

void OndrelAudioProcessor::applyParameterValues (const juce::XmlElement& xml)
{
    // The state as readRestoredState leaves it names every parameter once, with a value, in the
    // order the parameter state's own restore would set them.
    for (const auto* child : xml.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        auto* parameter = apvts.getParameter (id);
        if (parameter == nullptr)
            continue;
        const auto value = static_cast<float> (Ashmere::readUntrustedNumber (child->getStringAttribute ("value")));
        if (value != apvts.getRawParameterValue (id)->load())
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

void OndrelAudioProcessor::writeCurrentParameterValues (juce::XmlElement& xml) const
{
    juce::StringArray written;
    for (auto* child : xml.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        if (const auto* raw = apvts.getRawParameterValue (id))
        {
            child->setAttribute ("value", valueText (raw->load()));
            written.add (id);
        }
    }

    for (const auto& id : parametersNotNamed (getParameters(), written))
    {
        auto* child = xml.createNewChildElement (paramTag);
        child->setAttribute ("id", id);
        child->setAttribute ("value", valueText (apvts.getRawParameterValue (id)->load()));
    }
}

void OndrelAudioProcessor::refreshStateCopy()
{
    std::shared_ptr<const juce::XmlElement> copy (apvts.state.createXml());
    const juce::ScopedLock lock (stateCopyLock);
    stateCopy = std::move (copy);
}

void OndrelAudioProcessor::StateCopyKeeper::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Parameter values are read afresh on every save; everything else is copied when it changes.
    static const juce::Identifier valueId { "value" };
    if (tree.getParent() == owner.apvts.state && property == valueId)
        return;
    stateChanged();
}

void OndrelAudioProcessor::StateCopyKeeper::stateChanged()
{
    if (batchDepth.load() > 0)
        changedInBatch.store (true);
    else
        owner.refreshStateCopy();
}

void OndrelAudioProcessor::StateCopyKeeper::endBatch()
{
    if (--batchDepth == 0 && changedInBatch.exchange (false))
        owner.refreshStateCopy();
}
