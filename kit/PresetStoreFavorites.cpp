#include "PresetStore.h"
#include "PresetStoreInternal.h"

#include "SafeXmlReader.h"

#include <cerrno>
#include <unordered_set>

#include <stdio.h>
#include <unistd.h>

namespace Ashmere
{
using namespace PresetStoreInternal;

namespace
{
// Renames `file` to a sibling whose name says why it was kept, replacing nothing; false when it
// stays where it is.
bool keepAside (const juce::File& file, const char* reason)
{
    const auto stem = file.getFileNameWithoutExtension() + "." + reason + "-"
                      + juce::Time::getCurrentTime().formatted ("%Y-%m-%d-%H%M%S");
    const auto from = file.getFullPathName();

    for (int attempt = 1; attempt <= 100; ++attempt)
    {
        const auto target = childNamed (file.getParentDirectory(), stem + (attempt > 1 ? "-" + juce::String (attempt) : juce::String())
                                                                       + file.getFileExtension());
        const auto to = target.getFullPathName();

        // A hard link fails rather than replace a copy another window kept a moment ago.
        if (::link (from.toRawUTF8(), to.toRawUTF8()) == 0)
        {
            ::unlink (from.toRawUTF8());
            return true;
        }
        if (errno == EEXIST)
            continue;

        // File systems without hard links.
        if (target.exists())
            continue;
        return ::rename (from.toRawUTF8(), to.toRawUTF8()) == 0;
    }
    return false;
}
} // namespace

juce::File PresetStore::favoritesFile() const
{
    return applicationDataRoot().getChildFile (companyName).getChildFile (pluginName).getChildFile (favoritesFileName);
}

void PresetStore::readFavorites()
{
    favorites.clear();

    // A hand-edited entry may hold a Latin-1 byte; the rest of the file is still worth reading.
    const auto file = favoritesFile();
    const auto xml = readUntrustedXmlFile (file, InvalidUtf8::readAsWindows1252);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (favoritesTag))
    {
        unreadFavoritesFile = file.exists();
        return;
    }

    std::unordered_set<juce::String> listed;
    for (auto* child : xml->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (favoriteTag))
            continue;

        const auto id = child->getStringAttribute ("id");
        if (id.isNotEmpty() && listed.insert (id).second)
            favorites.add (id);
    }
}

void PresetStore::saveFavorites() const
{
    const auto file = favoritesFile();

    // The user's list may still be in the file we could not read: it is kept, never overwritten.
    if (unreadFavoritesFile && file.exists())
    {
        if (! keepAside (file, "unreadable"))
            return;
    }
    unreadFavoritesFile = false;

    // Prepended from the back: appending walks the whole child list each time.
    juce::XmlElement root (favoritesTag);
    for (int i = favorites.size(); --i >= 0;)
    {
        auto* child = new juce::XmlElement (favoriteTag);
        child->setAttribute ("id", favorites[i]);
        root.prependChildElement (child);
    }

    file.getParentDirectory().createDirectory();
    root.writeTo (file);
}
} // namespace Ashmere
