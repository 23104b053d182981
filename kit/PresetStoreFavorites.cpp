#include "PresetStore.h"
#include "PresetStoreInternal.h"

namespace Ashmere
{
using namespace PresetStoreInternal;

juce::File PresetStore::favoritesFile() const
{
    return applicationDataRoot().getChildFile (companyName).getChildFile (pluginName).getChildFile (favoritesFileName);
}

void PresetStore::readFavorites()
{
    favoritesOnDisk = readFavoritesFile (favoritesFile());
    favorites = favoritesOnDisk.ids;
}

void PresetStore::reloadFavorites()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto file = favoritesFile();
    if (FileStamp::of (file) == favoritesOnDisk.stamp)
        return;

    favoritesOnDisk = readFavoritesFile (file, &favoritesOnDisk);
    // A file refused now was readable when this list was read; the list stays until a change
    // keeps the file aside.
    if (! favoritesOnDisk.refused)
        favorites = favoritesOnDisk.ids;
}

FavoritesChange PresetStore::changeFavorites (const std::function<bool (juce::StringArray&)>& change)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto result = changeFavoritesFile (favoritesFile(), favorites, change, favoritesLimits, &favoritesOnDisk);
    if (result.outcome != FavoritesChange::busy)
    {
        favoritesOnDisk = result.now;
        if (! favoritesOnDisk.refused)
            favorites = favoritesOnDisk.ids;
    }
    return result.outcome;
}
} // namespace Ashmere
