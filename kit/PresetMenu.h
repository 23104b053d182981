#pragma once

#include "kit/PresetStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Ashmere
{
class HeaderBar;

// The preset menu's item results. 0 is a dismissed menu; a preset is firstPresetItem + its index
// in the store's flat list; nothing uses 10 to 99.
namespace PresetMenuItem
{
inline constexpr int copy = 1;
inline constexpr int paste = 2;
inline constexpr int save = 3;
inline constexpr int saveAs = 4;
inline constexpr int rename = 5;
inline constexpr int remove = 6;
inline constexpr int favourite = 7;
inline constexpr int showFolder = 8;
inline constexpr int rescan = 9;
inline constexpr int firstPreset = 100;
} // namespace PresetMenuItem

// The commands and the preset list as the header's menu shows them for the store as it stands.
juce::PopupMenu makePresetMenu (const PresetStore& store);

// The first flat-list entry of the current preset, or null; and its name, "Default" without one.
const PresetNode* findCurrentEntry (const PresetStore& store);
juce::String currentPresetName (const PresetStore& store);

// "Delete...": asks first, then deletes the current user preset's file and loads its neighbour.
void confirmDeleteCurrentPreset (HeaderBar& header);

// Says on a card why a change to the favourites was not made; nothing when it was, or when
// there was nothing to change.
void reportFavoritesChange (HeaderBar& header, FavoritesChange outcome);

// Where the preset commands reach the desktop: the system clipboard and the file manager.
// Tests replace these to run without either.
struct PresetMenuDesktop
{
    std::function<juce::String()> readClipboard;
    std::function<void (const juce::String&)> writeClipboard;
    std::function<void (const juce::File&)> revealFolder;

    static PresetMenuDesktop& get();
};
} // namespace Ashmere
