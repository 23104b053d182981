#include "FavoritesFile.h"
#include "PresetStoreInternal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ashmere
{
using namespace PresetStoreInternal;

namespace
{
constexpr const char* lockFileName = "favorites.lock";
// Long enough for another instance to read and write the largest file the reader takes.
constexpr auto lockWait = std::chrono::seconds (5);
// A file that keeps changing under a reader that takes no lock (a text editor saving) is read
// again this often before the change gives up.
constexpr int readAttempts = 3;

juce::int64 nanoseconds (const timespec& time) noexcept
{
    return (juce::int64) time.tv_sec * 1000000000 + (juce::int64) time.tv_nsec;
}

// One lock for every window and process on this file. flock, not fcntl (which JUCE's
// InterProcessLock takes): an fcntl lock belongs to the whole process, so two windows of one
// process would both hold it, and closing either would drop it for both.
class ScopedFavoritesLock
{
public:
    explicit ScopedFavoritesLock (const juce::File& lockFile)
    {
        const auto path = lockFile.getFullPathName();
        descriptor = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor < 0)
            descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);

        // Without a lock file, or on a file system without locks, the change goes ahead as it
        // would with one window; only a lock held by someone else stops it.
        if (descriptor < 0)
            return;

        const auto deadline = std::chrono::steady_clock::now() + lockWait;
        for (;;)
        {
            if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
                return;

            const auto error = errno;
            if (error == EINTR)
                continue;
            if (error != EWOULDBLOCK)
                return;
            if (std::chrono::steady_clock::now() >= deadline)
            {
                held = false;
                return;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    ~ScopedFavoritesLock()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    bool held = true;

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (ScopedFavoritesLock)
};

size_t hashOf (const void* data, size_t size)
{
    return std::hash<std::string_view>() (std::string_view (static_cast<const char*> (data), size));
}

std::unique_ptr<juce::XmlElement> favoritesElement (const juce::StringArray& ids)
{
    // Prepended from the back: appending walks the whole child list each time.
    auto root = std::make_unique<juce::XmlElement> (favoritesTag);
    for (int i = ids.size(); --i >= 0;)
    {
        auto* child = new juce::XmlElement (favoriteTag);
        child->setAttribute ("id", ids[i]);
        root->prependChildElement (child);
    }
    return root;
}

juce::MemoryBlock textOf (const juce::XmlElement& root)
{
    juce::MemoryOutputStream out;
    root.writeTo (out);
    return out.getMemoryBlock();
}

// A new file beside `file` holding `bytes`, on disk before it is named; empty when it could not
// be written. Its name is no preset's and no kept copy's, and no other writer's.
juce::File writeBeside (const juce::File& file, const juce::MemoryBlock& bytes)
{
    static std::atomic<int> counter { 0 };

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto temporary = childNamed (file.getParentDirectory(), "." + file.getFileName() + "." + juce::String (::getpid())
                                                                          + "." + juce::String (++counter) + ".tmp");
        const auto path = temporary.getFullPathName();
        const int descriptor = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0)
        {
            if (errno == EEXIST)
                continue;
            return {};
        }

        const auto* data = static_cast<const char*> (bytes.getData());
        size_t written = 0;
        while (written < bytes.getSize())
        {
            const auto n = ::write (descriptor, data + written, bytes.getSize() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += (size_t) n;
        }

        const bool complete = written == bytes.getSize() && ::fsync (descriptor) == 0;
        if (::close (descriptor) == 0 && complete)
            return temporary;

        ::unlink (path.toRawUTF8());
        return {};
    }
    return {};
}

// A copy of `file` under a sibling name that says why it was kept, never replacing another.
struct KeptAside
{
    // Undoes the keeping when the file it was kept for could not be written after all.
    void undo (const juce::File& file) const
    {
        if (linked)
            ::unlink (aside.getFullPathName().toRawUTF8());
        else if (moved)
            ::rename (aside.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8());
    }

    bool kept() const noexcept { return linked || moved; }

    juce::File aside;
    // A second name for the same file: the file itself stays where it is until it is replaced.
    bool linked = false;
    // File systems without hard links: the file itself was renamed.
    bool moved = false;
};

KeptAside keepAside (const juce::File& file, const char* reason)
{
    KeptAside result;
    const auto stem = file.getFileNameWithoutExtension() + "." + reason + "-"
                      + juce::Time::getCurrentTime().formatted ("%Y-%m-%d-%H%M%S");
    const auto from = file.getFullPathName();

    for (int attempt = 1; attempt <= 100; ++attempt)
    {
        result.aside = childNamed (file.getParentDirectory(), stem + (attempt > 1 ? "-" + juce::String (attempt) : juce::String())
                                                                  + file.getFileExtension());
        const auto to = result.aside.getFullPathName();

        // A hard link fails rather than replace a copy kept a moment ago.
        if (::link (from.toRawUTF8(), to.toRawUTF8()) == 0)
        {
            result.linked = true;
            return result;
        }
        if (errno == EEXIST)
            continue;

        if (result.aside.exists())
            continue;
        result.moved = ::rename (from.toRawUTF8(), to.toRawUTF8()) == 0;
        return result;
    }
    return result;
}
} // namespace

FileStamp FileStamp::of (const juce::File& file)
{
    FileStamp stamp;
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return stamp;

    stamp.exists = true;
    stamp.device = (juce::uint64) info.st_dev;
    stamp.inode = (juce::uint64) info.st_ino;
    stamp.size = (juce::int64) info.st_size;
    stamp.modifiedNanoseconds = nanoseconds (info.st_mtim);
    stamp.changedNanoseconds = nanoseconds (info.st_ctim);
    return stamp;
}

bool FileStamp::operator== (const FileStamp& other) const noexcept
{
    if (! known || ! other.known || exists != other.exists)
        return false;

    return ! exists
           || (device == other.device && inode == other.inode && size == other.size
               && modifiedNanoseconds == other.modifiedNanoseconds && changedNanoseconds == other.changedNanoseconds);
}

FavoritesFileRead readFavoritesFile (const juce::File& file, const FavoritesFileRead* previous)
{
    FavoritesFileRead read;

    for (int attempt = 0; attempt < readAttempts; ++attempt)
    {
        const auto before = FileStamp::of (file);
        juce::MemoryBlock bytes;
        const bool readable = readUntrustedFileBytes (file, bytes);
        read.byteCount = readable ? (juce::int64) bytes.getSize() : -1;
        read.byteHash = readable ? hashOf (bytes.getData(), bytes.getSize()) : 0;

        if (previous != nullptr && readable && previous->byteCount == read.byteCount && previous->byteHash == read.byteHash)
        {
            read.ids = previous->ids;
            read.refused = previous->refused;
        }
        else
        {
            const auto xml = readable ? parseUntrustedFileBytes (std::move (bytes), InvalidUtf8::readAsWindows1252) : nullptr;
            read.ids.clear();
            read.refused = before.exists && (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (favoritesTag));
            if (xml != nullptr && ! read.refused)
            {
                std::unordered_set<juce::String> listed;
                for (auto* child : xml->getChildIterator())
                {
                    if (! child->getTagName().equalsIgnoreCase (favoriteTag))
                        continue;

                    const auto id = child->getStringAttribute ("id");
                    if (id.isNotEmpty() && listed.insert (id).second)
                        read.ids.add (id);
                }
            }
        }

        // A file that changed while it was read may not be the one whose entries these are.
        read.stamp = FileStamp::of (file);
        if (read.stamp == before)
            return read;
    }

    read.stamp.known = false;
    read.byteCount = -1;
    return read;
}

FavoritesChangeResult changeFavoritesFile (const juce::File& file, const juce::StringArray& held,
                                           const std::function<bool (juce::StringArray&)>& change,
                                           const FavoritesLimits& limits, const FavoritesFileRead* previous)
{
    FavoritesChangeResult result;
    file.getParentDirectory().createDirectory();

    const ScopedFavoritesLock lock (childNamed (file.getParentDirectory(), lockFileName));
    if (! lock.held)
        return result;

    result.outcome = FavoritesChange::notWritten;
    for (int attempt = 0; attempt < readAttempts; ++attempt)
    {
        result.now = readFavoritesFile (file, previous);
        if (! result.now.stamp.known)
            continue;

        auto ids = result.now.refused ? held : result.now.ids;
        if (! change (ids))
        {
            result.outcome = FavoritesChange::unchanged;
            return result;
        }

        const auto root = favoritesElement (ids);
        if (countUntrustedXmlNodes (*root) > limits.maxNodes)
        {
            result.outcome = FavoritesChange::full;
            return result;
        }

        const auto bytes = textOf (*root);
        if ((juce::int64) bytes.getSize() > limits.maxBytes)
        {
            result.outcome = FavoritesChange::full;
            return result;
        }

        const auto temporary = writeBeside (file, bytes);
        if (temporary == juce::File())
            return result;

        // Changed since it was read, by something that takes no lock: read it again.
        if (FileStamp::of (file) != result.now.stamp)
        {
            ::unlink (temporary.getFullPathName().toRawUTF8());
            continue;
        }

        // The user's list may still be in a file we could not read: it is kept, never replaced.
        KeptAside keptAside;
        if (result.now.refused)
        {
            keptAside = keepAside (file, "unreadable");
            if (! keptAside.kept())
            {
                ::unlink (temporary.getFullPathName().toRawUTF8());
                return result;
            }
        }

        if (::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        {
            ::unlink (temporary.getFullPathName().toRawUTF8());
            keptAside.undo (file);
            return result;
        }

        result.outcome = FavoritesChange::written;
        result.now.ids = ids;
        result.now.refused = false;
        result.now.stamp = FileStamp::of (file);
        result.now.byteCount = (juce::int64) bytes.getSize();
        result.now.byteHash = hashOf (bytes.getData(), bytes.getSize());
        return result;
    }
    return result;
}
} // namespace Ashmere
