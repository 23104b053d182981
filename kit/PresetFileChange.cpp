#include "PresetFileChange.h"

#include "FileCalls.h"
#include "PresetStore.h"
#include "PresetStoreInternal.h"

#include <atomic>
#include <cerrno>

#include <unistd.h>

namespace Ashmere
{
using namespace PresetStoreInternal;

namespace
{
// A name beside `file`, in its own folder and so on its own file system, that no scan lists as a
// preset (hidden, and no ".xml") and that no file has.
juce::File freeNameBeside (const juce::File& file)
{
    static std::atomic<int> counter { 0 };
    for (;;)
    {
        const auto name = childNamed (file.getParentDirectory(),
                                      "." + file.getFileName() + "." + juce::String (::getpid()) + "." + juce::String (++counter) + ".parked");
        // A name left by an earlier process of the same number may hold the only copy of a preset.
        if (! name.exists() && ! name.isSymbolicLink())
            return name;
    }
}

// `file` under a second name beside it, the name itself staying: unset when it could not be kept.
juce::File keepBeside (const juce::File& file)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto kept = freeNameBeside (file);
        const auto error = FileCalls::keepUnderSecondName (file, kept);
        if (error == 0)
            return kept;
        if (error != EEXIST)
            break;
    }
    return {};
}

// `file` moved to a name beside it: unset when it could not be moved.
juce::File moveBeside (const juce::File& file)
{
    const auto parked = freeNameBeside (file);
    return FileCalls::rename (file, parked) == 0 ? parked : juce::File();
}
} // namespace

bool isOtherFile (const juce::File& candidate, const juce::File& file)
{
    return candidate.exists() && candidate.getFileIdentifier() != file.getFileIdentifier();
}

PresetFileChangeResult renamePresetFile (PresetStore& store, const juce::File& from, const juce::File& to,
                                         const std::function<bool (juce::StringArray&)>& change)
{
    PresetFileChangeResult result;
    // The preset replaced, under a second name until the favourites are written.
    juce::File replaced;
    bool moved = false;

    ChangeAlongside steps;
    steps.make = [&]
    {
        if (isOtherFile (to, from))
        {
            replaced = keepBeside (to);
            if (replaced == juce::File())
                return false;
        }
        moved = FileCalls::rename (from, to) == 0;
        if (! moved && replaced != juce::File())
        {
            // `to` still holds the preset it names.
            FileCalls::remove (replaced);
            replaced = juce::File();
        }
        if (moved)
            FileCalls::syncFolder (to.getParentDirectory());
        return moved;
    };
    steps.undo = [&]
    {
        // The renamed preset first: until it is back, `to` holds its only copy.
        if (FileCalls::rename (to, from) != 0)
        {
            result.undoFailed = true;
            return;
        }
        moved = false;
        if (replaced != juce::File())
        {
            if (FileCalls::rename (replaced, to) != 0)
            {
                result.undoFailed = true;
                return;
            }
            replaced = juce::File();
        }
        FileCalls::syncFolder (to.getParentDirectory());
    };

    result.favourites = store.changeFavorites (change, steps);
    result.changed = result.favourites.madeAlongside;
    // The second name goes once nothing needs it; after a failed undo it holds the only copy.
    if (result.changed && replaced != juce::File())
    {
        FileCalls::remove (replaced);
        replaced = juce::File();
    }
    result.kept = replaced;
    result.presetNow = moved ? to : from;
    return result;
}

PresetFileChangeResult deletePresetFile (PresetStore& store, const juce::File& file,
                                         const std::function<bool (juce::StringArray&)>& change)
{
    PresetFileChangeResult result;
    juce::File parked;

    ChangeAlongside steps;
    steps.make = [&]
    {
        parked = moveBeside (file);
        return parked != juce::File();
    };
    steps.undo = [&]
    {
        if (FileCalls::rename (parked, file) != 0)
        {
            result.undoFailed = true;
            return;
        }
        parked = juce::File();
    };

    result.favourites = store.changeFavorites (change, steps);
    result.changed = result.favourites.madeAlongside;
    if (result.changed)
    {
        FileCalls::remove (parked);
        parked = juce::File();
    }
    result.kept = parked;
    result.presetNow = parked == juce::File() && ! result.changed ? file : juce::File();
    return result;
}
} // namespace Ashmere
