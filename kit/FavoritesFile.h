#pragma once

#include "SafeXmlReader.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstddef>
#include <functional>

namespace Ashmere
{
// Which file a path named when it was looked at: a file replaced, rewritten or touched since then
// compares unequal. Two looks at a missing file compare equal.
struct FileStamp
{
    static FileStamp of (const juce::File& file);

    bool operator== (const FileStamp& other) const noexcept;
    bool operator!= (const FileStamp& other) const noexcept { return ! (*this == other); }

    // False for a file that changed while it was read: it equals no stamp, so it is read again.
    bool known = true;
    bool exists = false;
    juce::uint64 device = 0, inode = 0;
    juce::int64 size = 0, modifiedNanoseconds = 0, changedNanoseconds = 0;
};

// The favourites file as one read found it.
struct FavoritesFileRead
{
    // In file order, without empty entries and without repeats; none when refused.
    juce::StringArray ids;
    // The file is there but is not one the reader takes (cut short, not XML, another root, too large).
    bool refused = false;
    FileStamp stamp;
    // The bytes read, by count and hash (-1: none to compare).
    juce::int64 byteCount = -1;
    size_t byteHash = 0;
};

// Reads with every byte that is no UTF-8 taken as its Windows-1252 character: a hand-edited entry
// may hold a Latin-1 byte, and the rest of the file is still worth reading. When the file holds
// the same bytes as at `previous`, an earlier read of it, their entries are not parsed again.
FavoritesFileRead readFavoritesFile (const juce::File& file, const FavoritesFileRead* previous = nullptr);

// What the reader takes, so that no list longer than this is written: at most maxNodes nodes as
// the reader counts them, in a file of at most maxBytes.
struct FavoritesLimits
{
    size_t maxNodes = maxUntrustedXmlNodes;
    juce::int64 maxBytes = maxUntrustedXmlFileBytes;
};

enum class FavoritesChange
{
    written,
    // The change had nothing to do in the list as it is on disk; nothing was written.
    unchanged,
    // The list would be more than the reader takes; the file was left as it was.
    full,
    // Another window or process held the file past the wait; nothing was read or written.
    busy,
    // The new file could not be written, or a refused one could not be kept aside: nothing was
    // written over the file.
    notWritten
};

struct FavoritesChangeResult
{
    FavoritesChange outcome = FavoritesChange::busy;
    // The file after the change, as written or as found; unset when the outcome is busy.
    FavoritesFileRead now;
    // The change alongside was made, and the list written with it where it changed. False with
    // the outcome unchanged: it could not be made, and the list was left as it was.
    bool madeAlongside = false;
};

// Files changed together with the favourites, so that the two succeed or fail as one (a preset
// renamed or deleted). Both run under the lock: `make` once the new list is on disk beside the file
// and before it replaces the file, returning false when it could not be made (the list is then
// left as it was); `undo` when the list could not replace the file after all.
struct ChangeAlongside
{
    std::function<bool()> make;
    std::function<void()> undo;
};

// Makes one change to the favourites as they are on disk now, so that nothing another window or
// process wrote is lost. Under a lock every window and process takes, it removes what writers
// killed mid-change left, reads the file, calls `change` on its list (which returns false when it
// has nothing to do), and replaces the file in one step, synced with its folder. A file that is
// there but refused stays whole: it is kept aside under a name of its own first, and `change` is
// made to `held`, the list the caller shows. A file that is a symbolic link is read and replaced
// where the kernel's open of it leads, with the lock beside it, and the link stays; a loop, or a
// link into a folder that is not there, is not written. `previous` as for reading. Any
// thread; it waits at most `lockWait` for the lock (the default is long enough for another
// instance to read and write the largest file the reader takes).
FavoritesChangeResult changeFavoritesFile (const juce::File& file, const juce::StringArray& held,
                                           const std::function<bool (juce::StringArray&)>& change,
                                           const FavoritesLimits& limits = {}, const FavoritesFileRead* previous = nullptr,
                                           const ChangeAlongside* alongside = nullptr,
                                           std::chrono::milliseconds lockWait = std::chrono::seconds (5));
} // namespace Ashmere
