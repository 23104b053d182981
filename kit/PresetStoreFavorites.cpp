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
    return changeFavorites (change, ChangeAlongside {}).outcome;
}

FavoritesChangeResult PresetStore::changeFavorites (const std::function<bool (juce::StringArray&)>& change, const ChangeAlongside& alongside)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The window waits no longer than a user would notice; a longer hold is told on a card.
    constexpr std::chrono::milliseconds messageThreadLockWait { 250 };
    const auto result = changeFavoritesFile (favoritesFile(), favorites, change, favoritesLimits, &favoritesOnDisk,
                                             alongside.make ? &alongside : nullptr, messageThreadLockWait);
    if (result.outcome != FavoritesChange::busy)
    {
        favoritesOnDisk = result.now;
        if (! favoritesOnDisk.refused)
            favorites = favoritesOnDisk.ids;
    }
    return result;
}
} // namespace Ashmere
