#pragma once

#include <juce_core/juce_core.h>

// What the preset store's source files share: names in its files and the way it builds paths.
namespace Ashmere::PresetStoreInternal
{
constexpr const char* favoritesFileName = "favorites.xml";
constexpr const char* presetInfoTag = "PresetInfo";
constexpr const char* favoritesTag = "Favorites";
constexpr const char* favoriteTag = "Favorite";
constexpr int maxNameLength = 30;

// A file-system name is appended as it is: getChildFile would read a leading "~" as the home folder.
inline juce::File childNamed (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}
} // namespace Ashmere::PresetStoreInternal
