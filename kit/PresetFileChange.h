#pragma once

#include "FavoritesFile.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace Ashmere
{
class PresetStore;

// How a preset's rename or delete ended, made as one change with the favourites.
struct PresetFileChangeResult
{
    FavoritesChangeResult favourites;
    // The file was renamed or deleted, and the favourites changed with it where they had to.
    bool changed = false;
    // The favourites could not follow, and the file could not be put back as it was. The preset
    // is then at `presetNow` (a rename), and `kept`, when set, holds the bytes of a preset that
    // could not be given its own name back.
    bool undoFailed = false;
    juce::File presetNow;
    juce::File kept;
};

// Renames the preset `from` to `to`, replacing another preset of that name, and makes `change` to
// the favourites (see PresetStore::changeFavorites): both are made, or neither. The preset
// replaced waits beside itself until the favourites are written.
PresetFileChangeResult renamePresetFile (PresetStore& store, const juce::File& from, const juce::File& to,
                                         const std::function<bool (juce::StringArray&)>& change);

// Deletes the preset `file` and makes `change` to the favourites: both, or neither. The preset
// waits beside itself until the favourites are written.
PresetFileChangeResult deletePresetFile (PresetStore& store, const juce::File& file,
                                         const std::function<bool (juce::StringArray&)>& change);

// On a case-insensitive file system "bass.xml" names the same file as "Bass.xml".
bool isOtherFile (const juce::File& candidate, const juce::File& file);
} // namespace Ashmere
