/*
 * Builds the factory and user preset trees and the flat list the menu indexes, loads presets into
 * the parameter state, and keeps the changed marker. The constructor reads the favourites, builds
 * both trees, scans the presets folder and flattens them, then listens to the state and the
 * parameters and identifies the state's preset. Loading or saving writes the preset's identity
 * into the state tree, clears the touched flags and snapshots the values; later checks compare
 * only touched parameters against that snapshot. Listener calls from other threads set atomic
 * flags and queue at most one job, which runs on the message thread through a weak reference.
 */
#include "PresetStore.h"
#include "PresetStoreInternal.h"

#include "SafeXmlReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ashmere
{
using namespace PresetStoreInternal;

namespace
{
// The parameter state's XML form, as JUCE's parameter state writes it.
const juce::Identifier paramTag { "PARAM" };
const juce::Identifier paramIdAttribute { "id" };
const juce::Identifier paramValueAttribute { "value" };

constexpr const char* presetsFolderName = "Presets";
constexpr float valueTolerance = 1.0e-6f;

// The integer that atoi would read (optional sign, leading digits), saturating instead of overflowing.
bool versionTextAbove (const juce::String& text, int limit)
{
    // Skips leading whitespace, takes one sign, then accumulates digits; "2.0" reads 2, which is
    // above a limit of 1, "-7" is never above, and "abc" reads 0.
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = p.getAndAdvance() == '-';

    juce::int64 value = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        // Clamping at the int maximum keeps a long run of digits such as "99999999999" from
        // overflowing the 64-bit sum; it then compares as above any int limit.
        value = std::min<juce::int64> (value * 10 + (p.getAndAdvance() - '0'), std::numeric_limits<int>::max());
    }

    return ! negative && value > limit;
}

// The first child whose tag matches ignoring case, or null when none does.
const juce::XmlElement* firstChildNamedIgnoringCase (const juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

// Sets every node's flag, folders included, from whether its identifier is in the set, so flags
// left from an earlier pass are cleared as well as set.
void markFavourites (PresetNode& node, const std::unordered_set<juce::String>& favorites)
{
    for (auto& child : node.children)
    {
        child.isFavourite = favorites.count (child.id) != 0;
        markFavourites (child, favorites);
    }
}

struct FolderEntry
{
    juce::String name;
    bool isFolder = false;
};

// The entries of a folder, symbolic links left out, with their kinds as the directory itself
// records them: JUCE's iterator and the File tests would look every entry up by path four times,
// which a large presets folder notices each time the menu opens.
std::vector<FolderEntry> listFolder (const juce::File& folder)
{
    std::vector<FolderEntry> entries;
    // A folder that is missing or cannot be opened gives an empty list.
    DIR* directory = ::opendir (folder.getFullPathName().toRawUTF8());
    if (directory == nullptr)
        return entries;

    while (const auto* entry = ::readdir (directory))
    {
        const char* name = entry->d_name;
        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;

        auto type = entry->d_type;
        if (type == DT_UNKNOWN)
        {
            // Some file systems leave the kind out of the directory.
            struct stat info {};
            // The lookup is relative to the open directory and does not follow links; an entry
            // that has vanished or cannot be examined is skipped.
            if (::fstatat (::dirfd (directory), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // Anything that is neither a link nor a folder, a device or pipe included, is kept as
            // a plain entry.
            type = S_ISLNK (info.st_mode) ? DT_LNK : S_ISDIR (info.st_mode) ? DT_DIR : DT_REG;
        }

        if (type != DT_LNK)
            entries.push_back ({ juce::String::fromUTF8 (name), type == DT_DIR });
    }

    ::closedir (directory);
    return entries;
}

// Lists folder paths parent before children, joined with "/": a tree Bass/Sub gives "Bass", then
// "Bass/Sub".
void collectSubFolders (const PresetNode& node, const juce::String& prefix, juce::StringArray& out)
{
    for (const auto& child : node.children)
    {
        if (! child.isFolder)
            continue;
        const auto path = joinPath (prefix, child.name);
        out.add (path);
        collectSubFolders (child, path, out);
    }
}
} // namespace

PresetStore::PresetStore (juce::AudioProcessorValueTreeState& state,
                          juce::String company,
                          juce::String plugin,
                          juce::File legacyFolder,
                          std::vector<FactoryPreset> factory,
                          juce::File applicationData)
    : apvts (state),
      companyName (std::move (company)),
      pluginName (std::move (plugin)),
      legacyPresetDir (std::move (legacyFolder)),
      factoryPresets (std::move (factory)),
      touched ((size_t) state.processor.getParameters().size()),
      applicationDataFolder (std::move (applicationData)),
      parameters (state.processor.getParameters()),
      stateType (state.state.getType().toString())
{
    JUCE_ASSERT_MESSAGE_THREAD

    defaultNode.name = defaultPresetName;
    // Each flag starts false before any listener can mark one.
    for (auto& flag : touched)
        flag.store (false);

    // Taken here so that jobs posted from other threads only copy it.
    selfReference = this;

    // Favourites come first so rebuildFlatList can mark the nodes; the flat list must exist before
    // refreshFromState looks the state's identity up in it.
    readFavorites();
    buildFactoryTree();
    scanUserPresets();
    rebuildFlatList();

    // Listeners attach only once the trees and flat list exist, since their callbacks read them.
    apvts.state.addListener (this);
    for (auto* parameter : parameters)
        parameter->addListener (this);

    refreshFromState();
}

PresetStore::~PresetStore()
{
    // Clearing the master reference makes any job still queued find a null store and do nothing.
    masterReference.clear();
    for (auto* parameter : parameters)
        parameter->removeListener (this);
    apvts.state.removeListener (this);
}

//==============================================================================
juce::File PresetStore::applicationDataRoot() const
{
    // A default-constructed File stands for "not given" and selects the user's application-data
    // location.
    return applicationDataFolder != juce::File()
               ? applicationDataFolder
               : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File PresetStore::presetsFolderPath() const
{
    // The presets folder is <root>/companyName/pluginName/Presets.
    return applicationDataRoot().getChildFile (companyName).getChildFile (pluginName).getChildFile (presetsFolderName);
}

juce::File PresetStore::getUserPresetDirectory() const
{
    const auto folder = presetsFolderPath();
    // Whether the folder existed is recorded before it is created, so the legacy copy runs only
    // when the folder is first made; only .xml files at the top level of the legacy folder are
    // copied.
    const bool existed = folder.exists();
    folder.createDirectory();

    if (! existed && legacyPresetDir.isDirectory())
    {
        for (const auto& entry : juce::RangedDirectoryIterator (legacyPresetDir, false, "*", juce::File::findFiles))
        {
            const auto& file = entry.getFile();
            if (file.hasFileExtension ("xml"))
                file.copyFileTo (childNamed (folder, file.getFileName()));
        }
    }

    return folder;
}

bool PresetStore::isInsideUserPresetDirectory (const juce::File& target) const
{
    const auto root = presetsFolderPath();
    // isAChildOf is strictly below, so the presets folder itself is rejected.
    if (! target.isAChildOf (root))
        return false;

    // Walks up from the target to the presets folder; a link anywhere on that path, the target
    // included, rejects it, while the presets folder itself is not tested.
    for (auto f = target; f != root; f = f.getParentDirectory())
        if (f.isSymbolicLink())
            return false;

    return true;
}

void PresetStore::scanUserPresets()
{
    // Replacing the tree leaves the flat list pointing at freed nodes, so rebuildFlatList must
    // follow before the list is read.
    userRoot = PresetNode();
    userRoot.isFolder = true;

    const auto folder = getUserPresetDirectory();
    // Creating the folder can fail, leaving the user tree empty.
    if (folder.isDirectory())
        scanUserFolder (folder, userRoot, {}, 0);

    sortPresetChildren (userRoot);
}

void PresetStore::scanUserFolder (const juce::File& folder, PresetNode& parent, const juce::String& relativePath, int depth)
{
    // Depth 0 is the presets folder itself, so "A/B/C/D/E/x.xml" (depth 5) is listed and a preset
    // one folder deeper is not.
    if (depth > maxUserFolderDepth)
        return;

    auto entries = listFolder (folder);

    // On a case-sensitive file system "Pad.xml" and "Pad.XML" give one identifier; a fixed order
    // decides which of them is listed.
    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return a.name.compare (b.name) < 0; });

    // Identifiers already taken in this folder only; the case-sensitive sort above puts "Pad.XML"
    // before "Pad.xml", so "Pad.XML" is the one listed.
    std::unordered_set<juce::String> presetIds;
    for (const auto& entry : entries)
    {
        if (entry.isFolder)
        {
            PresetNode node;
            node.name = entry.name;
            node.id = userPrefix + joinPath (relativePath, node.name);
            node.isFolder = true;
            scanUserFolder (childNamed (folder, entry.name), node, joinPath (relativePath, node.name), depth + 1);
            // A folder with no listable preset below it is left out of the tree.
            if (! node.children.empty())
                parent.children.push_back (std::move (node));
        }
        else if (entry.name.endsWithIgnoreCase (".xml"))
        {
            PresetNode node;
            // Drops the four characters of ".xml" in any case: "Pad.XML" is named "Pad".
            node.name = entry.name.dropLastCharacters (4);
            node.id = userPrefix + joinPath (relativePath, node.name);
            node.file = childNamed (folder, entry.name);

            if (presetIds.insert (node.id).second)
                parent.children.push_back (std::move (node));
        }
    }
}

// Factory presets get at most one level of folders, one per distinct category compared with exact
// case; a preset without a category sits at the top level.
void PresetStore::buildFactoryTree()
{
    factoryRoot = PresetNode();
    factoryRoot.isFolder = true;

    for (const auto& preset : factoryPresets)
    {
        PresetNode node;
        node.name = preset.name;
        node.id = factoryPrefix + joinPath (preset.category, preset.name);
        node.isFactory = true;

        if (preset.category.isEmpty())
        {
            factoryRoot.children.push_back (std::move (node));
            continue;
        }

        auto folder = std::find_if (factoryRoot.children.begin(), factoryRoot.children.end(),
                                    [&preset] (const PresetNode& c) { return c.isFolder && c.name == preset.category; });
        if (folder == factoryRoot.children.end())
        {
            PresetNode category;
            category.name = preset.category;
            // A category folder's identifier is the prefix and category alone, such as
            // "factory:Bass".
            category.id = factoryPrefix + preset.category;
            category.isFolder = true;
            category.isFactory = true;
            factoryRoot.children.push_back (std::move (category));
            folder = std::prev (factoryRoot.children.end());
        }
        folder->children.push_back (std::move (node));
    }

    sortPresetChildren (factoryRoot);
}

void PresetStore::rebuildFlatList()
{
    // Copied into a hash set so marking each node is a lookup, not a scan of the list.
    const std::unordered_set<juce::String> favourites (favorites.begin(), favorites.end());
    markFavourites (factoryRoot, favourites);
    markFavourites (userRoot, favourites);

    flatList.clear();
    // The default entry is always index 0, followed by factory presets and then user presets, each
    // in tree order.
    flatList.push_back (&defaultNode);
    flattenPresetLeaves (factoryRoot, flatList);
    flattenPresetLeaves (userRoot, flatList);

    // The index is recomputed because the list was rebuilt; an identifier no longer listed falls
    // back to 0, the default entry.
    currentIndex = lastIndexInFlatList (currentId);
}

juce::StringArray PresetStore::getUserSubFolders() const
{
    juce::StringArray folders;
    collectSubFolders (userRoot, {}, folders);
    return folders;
}

const PresetNode* PresetStore::findInFlatList (const juce::String& id) const
{
    for (const auto* node : flatList)
        if (node->id == id)
            return node;
    return nullptr;
}

// The last matching index, or 0 when nothing matches; an empty identifier finds the default entry.
int PresetStore::lastIndexInFlatList (const juce::String& id) const
{
    int index = 0;
    for (int i = 0; i < (int) flatList.size(); ++i)
        if (flatList[(size_t) i]->id == id)
            index = i;
    return index;
}

const FactoryPreset* PresetStore::findFactoryPreset (const juce::String& id) const
{
    if (! id.startsWith (factoryPrefix))
        return nullptr;

    // Strips the prefix and compares against category/name joined as in buildFactoryTree, one
    // preset at a time.
    const auto path = id.substring ((int) std::strlen (factoryPrefix));
    for (const auto& preset : factoryPresets)
        if (joinPath (preset.category, preset.name) == path)
            return &preset;
    return nullptr;
}

//==============================================================================
void PresetStore::resetParametersToDefaults()
{
    for (auto* parameter : parameters)
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

void PresetStore::applyPlainValue (const juce::String& parameterId, double plainValue)
{
    // "nan" or "inf" in a file must never reach a parameter.
    const auto value = static_cast<float> (plainValue);
    if (! std::isfinite (value))
        return;

    // Unknown parameter identifiers are ignored; the plain value is mapped into 0..1 through the
    // parameter's own range.
    if (auto* parameter = apvts.getParameter (parameterId))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void PresetStore::loadPreset (const juce::String& id)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (id.isEmpty())
    {
        resetParametersToDefaults();
        if (onPresetLoaded)
            onPresetLoaded (nullptr);
    }
    else if (id.startsWith (factoryPrefix))
    {
        const auto* preset = findFactoryPreset (id);
        // An unknown factory or user identifier, or a file that is missing, unreadable, of another
        // root tag or a newer format, returns early: no parameter, identity or marker changes.
        if (preset == nullptr)
            return;

        resetParametersToDefaults();
        for (const auto& [parameterId, value] : preset->values)
            applyPlainValue (parameterId, value);
        if (onPresetLoaded)
            onPresetLoaded (nullptr);
    }
    else
    {
        const auto* node = findInFlatList (id);
        if (node == nullptr || node->file == juce::File() || ! node->file.existsAsFile())
            return;

        auto xml = readUntrustedXmlFile (node->file);
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType) || isNewerPresetFormat (*xml))
            return;

        applyPresetXml (*xml);
    }

    const auto* node = findInFlatList (id);
    // Factory and user identifiers name their flat-list entry; an empty one finds the default
    // entry, whose name is "Default".
    finishLoadOrSave (id, node != nullptr ? node->name : juce::String (defaultPresetName));
}

void PresetStore::applyPresetXml (juce::XmlElement& xml)
{
    if (onMigrateXml)
        onMigrateXml (xml);

    resetParametersToDefaults();

    // A parameter named more than once is set once, at its last entry: an earlier one would set
    // off the processor's rules for a value the preset does not keep (a link on, then off, would
    // give the follower back the values it had before the preset).
    std::vector<const juce::XmlElement*> entries;
    // Maps each identifier to the position of its last entry: for entries gain, mix, gain only mix
    // (position 1) and gain (position 2) are applied, in file order.
    std::unordered_map<juce::String, size_t> lastEntry;
    for (auto* child : xml.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (paramTag.toString()))
        {
            lastEntry[child->getStringAttribute (paramIdAttribute)] = entries.size();
            entries.push_back (child);
        }
    }
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto id = entries[i]->getStringAttribute (paramIdAttribute);
        if (lastEntry[id] == i)
            applyPlainValue (id, readUntrustedNumber (entries[i]->getStringAttribute (paramValueAttribute)));
    }

    // A user preset passes its migrated XML to the hook, where the default and factory paths pass
    // null.
    if (onPresetLoaded)
        onPresetLoaded (&xml);
}

bool PresetStore::isNewerPresetFormat (const juce::XmlElement& root)
{
    // Only the first matching child is read; a missing attribute counts as not newer, and so does
    // any value at or below the format version, such as "1" or "-2".
    const auto* info = firstChildNamedIgnoringCase (root, presetInfoTag);
    return info != nullptr && info->hasAttribute ("formatVersion")
           && versionTextAbove (info->getStringAttribute ("formatVersion"), presetFormatVersion);
}

void PresetStore::finishLoadOrSave (const juce::String& id, const juce::String& name)
{
    // The identity is written before the snapshot, and the touched flags are cleared with it, so
    // the marker starts clear for the loaded or saved preset.
    currentId = id;
    setCurrentIdProperty (id, name);
    currentIndex = lastIndexInFlatList (id);
    modified = false;
    clearTouched();
    takeSnapshotOfCurrentValues();

    // The state now holds this preset, so work posted for an earlier state is void.
    refreshPending = false;
    markerCheckPending = false;

    if (onChange)
        onChange();
}

void PresetStore::setCurrentIdProperty (const juce::String& id, const juce::String& name)
{
    // The flag makes valueTreePropertyChanged ignore these two writes; the setter restores it when
    // the scope ends.
    const juce::ScopedValueSetter<bool> writing (writingIdentity, true);
    apvts.state.setProperty (presetIdProperty, id, nullptr);
    apvts.state.setProperty (presetNameProperty, name, nullptr);
}

void PresetStore::takeSnapshotOfCurrentValues()
{
    // The snapshot holds normalised 0..1 values, the same form getValue returns.
    snapshot.resize ((size_t) parameters.size());
    for (int i = 0; i < parameters.size(); ++i)
        snapshot[(size_t) i] = parameters[i]->getValue();
}

void PresetStore::clearTouched()
{
    for (auto& flag : touched)
        flag.store (false);
}

bool PresetStore::normalisedValuesDiffer (float a, float b) noexcept
{
    // Written as a negated "within tolerance" so that a NaN on either side counts as differing.
    return ! (std::abs (a - b) <= valueTolerance);
}

bool PresetStore::evaluateChangedMarker()
{
    const auto count = (size_t) parameters.size();
    // Lists of the wrong size count as changed rather than being indexed out of range.
    if (snapshot.size() != count || touched.size() != count)
        return true;

    for (size_t i = 0; i < count; ++i)
    {
        const auto value = parameters[(int) i]->getValue();
        // Only parameters the user has gestured on can make the preset changed; values moved by
        // the host or automation alone are taken into the snapshot instead.
        if (touched[i].load())
        {
            // Returns at the first touched difference, so the parameters after it are not absorbed
            // in this pass.
            if (normalisedValuesDiffer (value, snapshot[i]))
                return true;
        }
        else
        {
            snapshot[i] = value;
        }
    }

    return false;
}

void PresetStore::updateMarkerAndNotify()
{
    const bool nowModified = evaluateChangedMarker();
    // onChange fires only when the marker flips, not on every value change.
    if (nowModified == modified)
        return;

    modified = nowModified;
    if (onChange)
        onChange();
}

//==============================================================================
void PresetStore::refreshFromState()
{
    // Off the message thread nothing is read; the refresh is flagged and queued.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        refreshPending = true;
        postPendingWork();
        return;
    }

    refreshOnMessageThread();
}

void PresetStore::refreshOnMessageThread()
{
    // Read through copyState, which takes the lock that replaceState holds while it re-binds the
    // parameters: a refresh posted from a host thread's replaceState waits for that call to end,
    // and the tree cannot change under us. Its flush writes values into the tree; readingState
    // keeps that from re-evaluating the old snapshot.
    refreshPending = false;
    markerCheckPending = false;
    readingState = true;
    // readingState covers the copy, whose flush writes values into the tree and would otherwise
    // re-evaluate the marker against the old snapshot.
    const auto state = apvts.copyState();
    readingState = false;

    const auto stateId = state.getProperty (presetIdProperty).toString();
    const auto stateName = state.getProperty (presetNameProperty).toString();

    currentId = stateId;
    // A state with only a name, such as "Warm Pad", takes the first listed entry with that name;
    // factory entries come before user ones.
    if (stateId.isEmpty() && stateName.isNotEmpty())
    {
        for (const auto* node : flatList)
        {
            if (node->id.isNotEmpty() && node->name == stateName)
            {
                currentId = node->id;
                break;
            }
        }
    }
    currentIndex = lastIndexInFlatList (currentId);

    // The snapshot starts from defaults and stored values overlay it, matching how loading resets
    // to defaults before applying a preset.
    snapshot.resize ((size_t) parameters.size());
    for (int i = 0; i < parameters.size(); ++i)
        snapshot[(size_t) i] = parameters[i]->getDefaultValue();

    const auto storeStoredValue = [this] (const juce::String& parameterId, double plainValue)
    {
        // An unknown identifier gives index -1 and a non-finite value fails the check; either
        // leaves that parameter's default in the snapshot.
        auto* parameter = apvts.getParameter (parameterId);
        const auto index = parameters.indexOf (parameter);
        const auto value = static_cast<float> (plainValue);
        if (index >= 0 && std::isfinite (value))
            snapshot[(size_t) index] = parameter->convertTo0to1 (value);
    };

    if (currentId.startsWith (factoryPrefix))
    {
        if (const auto* preset = findFactoryPreset (currentId))
            for (const auto& [parameterId, value] : preset->values)
                storeStoredValue (parameterId, value);
    }
    else if (currentId.startsWith (userPrefix))
    {
        const auto* node = findInFlatList (currentId);
        auto xml = readUntrustedXmlFile (node != nullptr ? node->file : juce::File());
        if (xml != nullptr && xml->getTagName().equalsIgnoreCase (stateType))
        {
            if (onMigrateXml)
                onMigrateXml (*xml);

            // Every matching entry is applied in order, so for a repeated identifier the last one
            // wins, as in applyPresetXml.
            for (auto* child : xml->getChildIterator())
                if (child->getTagName().equalsIgnoreCase (paramTag.toString()))
                    storeStoredValue (child->getStringAttribute (paramIdAttribute), readUntrustedNumber (child->getStringAttribute (paramValueAttribute)));
        }
    }

    // A parameter whose live value differs from the preset it claims to be is marked touched, so a
    // restored state that was edited still shows as changed.
    clearTouched();
    if (! parameters.isEmpty())
        for (int i = 0; i < parameters.size(); ++i)
            if (normalisedValuesDiffer (parameters[i]->getValue(), snapshot[(size_t) i]))
                touched[(size_t) i].store (true);

    modified = evaluateChangedMarker();
    if (onChange)
        onChange();
}

bool PresetStore::parametersMatchState() const
{
    // What the parameter state's re-binding will set: each child naming a parameter, whatever its
    // tag (the last one wins; no value means the default), and the default for every parameter
    // that no child names.
    std::vector<float> expected;
    expected.reserve ((size_t) parameters.size());
    for (auto* parameter : parameters)
        expected.push_back (parameter->getDefaultValue());

    for (const auto& child : apvts.state)
    {
        auto* parameter = apvts.getParameter (child.getProperty (paramIdAttribute).toString());
        const auto index = parameters.indexOf (parameter);
        if (index < 0)
            continue;

        expected[(size_t) index] = child.hasProperty (paramValueAttribute)
                                       ? parameter->convertTo0to1 (static_cast<float> (child.getProperty (paramValueAttribute)))
                                       : parameter->getDefaultValue();
    }

    for (int i = 0; i < parameters.size(); ++i)
        if (normalisedValuesDiffer (parameters[i]->getValue(), expected[(size_t) i]))
            return false;
    return true;
}

//==============================================================================
void PresetStore::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Changes to the identity properties are handled apart from parameter value changes.
    if (property == presetIdProperty || property == presetNameProperty)
    {
        // Our own writes need nothing. A state a host restored from another thread reaches the
        // tree this way (its identity set, or announced when unchanged) rather than as a replaced
        // tree, and its preset must be identified again.
        if (! writingIdentity)
        {
            refreshPending = true;
            postPendingWork();
        }
        return;
    }

    // Off the message thread only a flag is set and one job queued.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        markerCheckPending = true;
        postPendingWork();
        return;
    }

    // A pending refresh recomputes the marker against the new preset; the old snapshot is void.
    if (refreshPending || readingState)
        return;

    // Value changes arrive here as the parameter state writes them into the tree.
    updateMarkerAndNotify();
}

void PresetStore::valueTreeRedirected (juce::ValueTree&)
{
    // JUCE 7.0.5 calls the newest tree listener first, so the parameter state re-binds its
    // parameters to the new tree only after this returns. Refresh now only when the parameters
    // already hold the new values; otherwise finish once the replacing call is over.
    if (juce::MessageManager::existsAndIsCurrentThread() && parametersMatchState())
    {
        refreshOnMessageThread();
        return;
    }

    refreshPending = true;
    postPendingWork();
}

// Nothing to do: value changes are taken from the tree's property changes above.
void PresetStore::parameterValueChanged (int, float) {}

void PresetStore::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // The cast to size_t makes a negative index huge, so the bounds check rejects it as well.
    if (gestureIsStarting && (size_t) parameterIndex < touched.size())
        touched[(size_t) parameterIndex].store (true);
}

void PresetStore::postPendingWork()
{
    // While a job is queued, further calls only rely on their flags; the flags are read when the
    // job runs.
    if (jobPosted.exchange (true))
        return;

    // The lambda holds a weak reference, so a store destroyed before the job runs is skipped.
    juce::MessageManager::callAsync ([self = selfReference]
    {
        if (auto* store = self.get())
            store->finishPendingWork();
    });
}

void PresetStore::finishPendingWork()
{
    // Cleared before the work runs, so a flag set during it queues a fresh job.
    jobPosted = false;

    // A refresh also clears the marker check, since it recomputes the marker against the new
    // preset.
    if (refreshPending)
        refreshOnMessageThread();
    else if (markerCheckPending.exchange (false))
        updateMarkerAndNotify();
}

} // namespace Ashmere
