#pragma once

#include "FactoryPreset.h"
#include "FavoritesFile.h"
#include "PresetIdentifiers.h"
#include "PresetNode.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <vector>

namespace Ashmere
{
// Keeps the factory and user presets, loads them into the parameter state, records the current
// preset in the state tree and tracks whether the user has changed it since.
//
// Threads: everything that reads the trees, the flat list, the snapshot or a file, and every
// hook call, runs on the message thread. Listener callbacks arriving on another thread (a host
// restore, a link switched by automation) only set atomic flags and post one job.
class PresetStore : public juce::ValueTree::Listener,
                    public juce::AudioProcessorParameter::Listener
{
public:
    // applicationDataFolder: the folder that holds companyName/pluginName; empty means the
    // user's application-data location.
    PresetStore (juce::AudioProcessorValueTreeState& apvts,
                 juce::String companyName,
                 juce::String pluginName,
                 juce::File legacyPresetDir,
                 std::vector<FactoryPreset> factoryPresets,
                 juce::File applicationDataFolder = {});
    ~PresetStore() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    // Trees and folders.
    juce::File getUserPresetDirectory() const;
    void scanUserPresets();
    void scanUserFolder (const juce::File& folder, PresetNode& parent, const juce::String& relativePath, int depth);
    void rebuildFlatList();
    juce::StringArray getUserSubFolders() const;
    // True for a path strictly below the presets folder with no symbolic link on the way; every
    // write, move or delete of a user preset checks its target with this first.
    bool isInsideUserPresetDirectory (const juce::File& target) const;

    // Loading and the changed marker.
    void loadPreset (const juce::String& id);
    // The values of a preset's XML, as a user preset loads them: the migration hook, every
    // parameter to its default, each finite stored value, then the after-load hook.
    void applyPresetXml (juce::XmlElement& xml);
    // A "PresetInfo" child whose format version is above the one this kit writes.
    static bool isNewerPresetFormat (const juce::XmlElement& root);
    void setCurrentIdProperty (const juce::String& id, const juce::String& name);
    void refreshFromState();
    // Walks the parameters: untouched ones absorb their current value into the snapshot, and
    // the result is whether a touched one differs from its snapshot entry.
    bool evaluateChangedMarker();
    // Float round trips through a skewed range are not exact, so values this close count as equal.
    static bool normalisedValuesDiffer (float a, float b) noexcept;

    // Preset files and favourites.
    void saveCurrentAs (const juce::String& name, const juce::String& folder);
    // The file a preset `name` (cleaned here) gets in `relativeFolder`, a path below the presets
    // folder taken as it stands (as scanned, or already cleaned): the listed preset's own file
    // when one has that identifier; none when the name cleans to nothing or the file would lie
    // outside the presets folder.
    juce::File userPresetFile (const juce::String& name, const juce::String& relativeFolder) const;
    // Writes the current state to `file` as the user preset `id` called `name` and makes it
    // current; false, changing nothing, when the file is outside the presets folder or unwritten.
    // Taken by value: callers pass a flat-list entry's fields, and the rescan here rebuilds the tree.
    bool saveCurrentToFile (juce::File file, juce::String id, juce::String name);
    // A folder path below the presets folder deeper than the scan lists: nothing is saved there,
    // since the preset would never be listed.
    static bool isTooDeepToList (const juce::String& relativeFolder);
    static juce::String sanitiseName (const juce::String& name);
    static juce::String sanitiseFolderPath (const juce::String& path);
    bool isCurrentUserPreset() const;
    juce::File favoritesFile() const;
    // Reads the favourites again when the file is not the one last read or written here: another
    // window or process changed it.
    void reloadFavorites();
    // Makes `change` to the favourites as they are on disk now (see changeFavoritesFile), and
    // leaves in `favorites` what the file then holds. The flat list's marks are the caller's.
    FavoritesChange changeFavorites (const std::function<bool (juce::StringArray&)>& change);
    // As above, with files changed alongside that succeed or fail with the favourites.
    FavoritesChangeResult changeFavorites (const std::function<bool (juce::StringArray&)>& change, const ChangeAlongside& alongside);

    std::function<void()> onChange;
    std::function<void (juce::XmlElement&)> onMigrateXml;
    std::function<void (const juce::XmlElement*)> onPresetLoaded;

    juce::AudioProcessorValueTreeState& apvts;
    juce::String companyName;
    juce::String pluginName;
    juce::File legacyPresetDir;
    std::vector<FactoryPreset> factoryPresets;

    PresetNode factoryRoot;
    PresetNode userRoot;
    PresetNode defaultNode;
    std::vector<const PresetNode*> flatList;
    juce::StringArray favorites;
    // How long a favourites list may grow: what the reader takes. Tests lower it to reach it cheaply.
    FavoritesLimits favoritesLimits;

    juce::String currentId;
    int currentIndex = 0;
    bool modified = false;
    std::vector<float> snapshot;
    std::vector<std::atomic<bool>> touched;

private:
    juce::File applicationDataRoot() const;
    juce::File presetsFolderPath() const;
    void readFavorites();
    void buildFactoryTree();
    const FactoryPreset* findFactoryPreset (const juce::String& id) const;
    const PresetNode* findInFlatList (const juce::String& id) const;
    int lastIndexInFlatList (const juce::String& id) const;
    void resetParametersToDefaults();
    void applyPlainValue (const juce::String& parameterId, double plainValue);
    void finishLoadOrSave (const juce::String& id, const juce::String& name);
    void takeSnapshotOfCurrentValues();
    void clearTouched();
    void refreshOnMessageThread();
    bool parametersMatchState() const;
    void updateMarkerAndNotify();
    void postPendingWork();
    void finishPendingWork();

    juce::File applicationDataFolder;
    // The favourites file as last read or written here.
    FavoritesFileRead favoritesOnDisk;

    juce::Array<juce::AudioProcessorParameter*> parameters;
    // Fixed for the parameter state's life; kept so that no file check reads the live tree.
    juce::String stateType;

    std::atomic<bool> refreshPending { false };
    std::atomic<bool> markerCheckPending { false };
    std::atomic<bool> jobPosted { false };
    bool readingState = false;
    bool writingIdentity = false;
    juce::WeakReference<PresetStore> selfReference;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetStore)
    JUCE_DECLARE_NON_COPYABLE (PresetStore)
};
} // namespace Ashmere
