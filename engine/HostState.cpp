#include "PluginProcessor.h"

#include "ParamMigration.h"
#include "kit/BoundedXmlText.h"
#include "kit/SafeXmlReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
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

// A "base64:" attribute is binary data to the state tree, which makes a block as long as the text
// before the dot declares. One that declares more bytes than its characters carry would grow the
// state when it is written (or fail to allocate), so it is left out. The others are written as
// the tree writes them, so every thread saves the same text.
std::optional<juce::String> base64AsTheTreeWritesIt (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');
    if (dot <= 0 || dot > 9 || ! text.substring (0, dot).containsOnly ("0123456789"))
        return std::nullopt;

    // JUCE's decoder takes 6 bits from every character from '+' to 'z'.
    juce::int64 bitsCarried = 0;
    for (auto t = text.getCharPointer() + (dot + 1); ! t.isEmpty(); ++t)
        if (*t >= '+' && *t <= 'z')
            bitsCarried += 6;
    if (text.substring (0, dot).getLargeIntValue() * 8 > bitsCarried)
        return std::nullopt;

    juce::MemoryBlock data;
    data.fromBase64Encoding (text);
    return data.toBase64Encoding();
}

void copyAttributesAsTheTreeHoldsThem (const juce::XmlElement& from, juce::XmlElement& to)
{
    for (int i = 0; i < from.getNumAttributes(); ++i)
    {
        const auto& name = from.getAttributeName (i);
        if (! name.startsWith ("base64:"))
            to.setAttribute (name, from.getAttributeValue (i));
        else if (const auto text = base64AsTheTreeWritesIt (from.getAttributeValue (i)))
            to.setAttribute (name, *text);
    }
}

// An element as the state tree keeps it: its tag, attributes and child elements. Text between
// elements is not kept: the tree holds none, and JUCE 7.0.5's single-line writer fails on an
// element that follows a text and ends with an element of its own.
std::unique_ptr<juce::XmlElement> asTheTreeHoldsIt (const juce::XmlElement& element)
{
    auto copy = std::make_unique<juce::XmlElement> (element.getTagName());
    copyAttributesAsTheTreeHoldsThem (element, *copy);
    Children children;
    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            children.push_back (asTheTreeHoldsIt (*child));
    adoptInOrder (*copy, children);
    return copy;
}
} // namespace

// A host hands back what the plug-in saved, so a state is taken only if every save made of it
// later stays within what a restore reads: its text (at most maxUntrustedXmlBytes), its elements
// and attributes, and the attributes of its root. The restored state is measured as the save
// writes it, with the parts the plug-in sets itself (each parameter's value, both snapshots, the
// preset identity) counted at their largest. A state of 1 MiB whose root leaves room for the
// identity passes unless JUCE writes it more than twice as long: only text dense in quotes,
// markup or characters beyond ASCII grows so (a quote in an attribute becomes &quot;, up to
// sixfold).
bool OndrelAudioProcessor::everySaveFits (const juce::XmlElement& state) const
{
    // JUCE writes a double with at most 17 significant digits, a sign, a point and an exponent.
    constexpr juce::int64 longestValueText = 32;
    // The preset store's identity: a path of at most 4,096 bytes and a name, each byte written as
    // at most six.
    constexpr juce::int64 largestIdentity = 32 * 1024;
    const juce::Identifier identity[] = { "presetId", "presetName" };

    juce::XmlElement measured (state);
    juce::XmlElement identityOnly ("x");
    for (const auto& name : identity)
    {
        if (measured.hasAttribute (name.toString()))
        {
            identityOnly.setAttribute (name, measured.getStringAttribute (name));
            measured.removeAttribute (name);
        }
    }
    if (measured.getNumAttributes() > (int) Ashmere::maxUntrustedXmlAttributes - (int) std::size (identity))
        return false;

    const auto singleLine = juce::XmlElement::TextFormat().singleLine();
    const auto identityBytes = Ashmere::writeXmlWithin (identityOnly, singleLine.withoutHeader(), 0).bytes
                               - (juce::int64) juce::String ("<x/>").length();
    auto ownBytes = std::max (identityBytes, largestIdentity);
    auto ownNodes = std::size (identity);

    for (auto* child : measured.getChildIterator())
    {
        if (apvts.getParameter (child->getStringAttribute ("id")) != nullptr)
        {
            child->setAttribute ("value", juce::String());
            ownBytes += longestValueText;
        }
    }

    if (auto* snapshots = measured.getChildByName (linkSnapshotsTag))
    {
        for (const auto* link : { &lowMidLink, &midHighLink })
            if (auto* snapshot = snapshots->getChildByName (link->followerBand.toString()))
                for (const auto& name : snapshotPropertyIds)
                    snapshot->removeAttribute (name);
    }
    // Both snapshots complete, in their container: <linkSnapshots><mid .../><high .../></linkSnapshots>.
    ownBytes += 2 * juce::String (linkSnapshotsTag).length() + 5;
    ownNodes += 1;
    for (const auto* link : { &lowMidLink, &midHighLink })
    {
        ownBytes += 2 * link->followerBand.toString().length() + 3;
        ownNodes += 1 + snapshotPropertyIds.size();
        for (const auto& name : snapshotPropertyIds)
            ownBytes += name.toString().length() + 4 + longestValueText;
    }

    return Ashmere::countUntrustedXmlNodes (measured) + ownNodes <= Ashmere::maxUntrustedXmlNodes
           && Ashmere::writeXmlWithin (measured, singleLine, 0).bytes + ownBytes <= Ashmere::maxUntrustedXmlBytes;
}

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
    // elements are kept as the tree will hold them. Parameters the state does not name follow at
    // their defaults, in identifier order, as the parameter state adds them.
    auto state = std::make_unique<juce::XmlElement> (stateTypeName);
    copyAttributesAsTheTreeHoldsThem (xml, *state);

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
        if (child->isTextElement())
            continue;
        const auto id = child->getStringAttribute ("id");
        if (const auto* parameter = apvts.getParameter (id))
        {
            const auto value = child->hasAttribute ("value")
                                   ? static_cast<float> (Ashmere::readUntrustedNumber (child->getStringAttribute ("value")))
                                   : defaultOf (*parameter);
            // A number no float holds (1e39 becomes an infinity) names no value, as NaN does, on
            // every thread: the parameter ends at what the rest of the state names, or its
            // default, as a preset file or a paste of the same text leaves it.
            if (! std::isfinite (value))
                continue;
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
            children.push_back (asTheTreeHoldsIt (*child));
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
    copyAttributesAsTheTreeHoldsThem (snapshots, *kept);

    Children children;
    std::array<bool, 2> followerSeen {};
    for (const auto* child : snapshots.getChildIterator())
    {
        if (child->isTextElement())
            continue;
        const auto& tag = child->getTagName();
        const int follower = tag == lowMidLink.followerBand.toString() ? 0 : tag == midHighLink.followerBand.toString() ? 1 : -1;
        if (follower < 0)
        {
            children.push_back (asTheTreeHoldsIt (*child));
            continue;
        }
        if (std::exchange (followerSeen[(size_t) follower], true))
            continue;

        // Normalised values, checked as a preset's are: one that is not within 0 .. 1 would
        // reach the host when the link goes off, so it is left out, and so is binary data.
        auto& snapshot = children.emplace_back (std::make_unique<juce::XmlElement> (tag));
        for (int i = 0; i < child->getNumAttributes(); ++i)
        {
            const auto& name = child->getAttributeName (i);
            const auto value = Ashmere::readUntrustedNumber (child->getAttributeValue (i));
            if (! name.startsWith ("base64:") && value >= 0.0 && value <= 1.0)
                snapshot->setAttribute (name, juce::var (value).toString());
        }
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
    if (! everySaveFits (*xml))
        return;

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
