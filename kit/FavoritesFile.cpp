#include "FavoritesFile.h"
#include "FavoritesLock.h"
#include "FileCalls.h"
#include "PresetStoreInternal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ashmere
{
using namespace PresetStoreInternal;

namespace
{
constexpr const char* lockFileName = "favorites.lock";
// A file that keeps changing under a reader that takes no lock (a text editor saving) is read
// again this often before the change gives up.
constexpr int readAttempts = 3;

juce::int64 nanoseconds (const timespec& time) noexcept
{
    return (juce::int64) time.tv_sec * 1000000000 + (juce::int64) time.tv_nsec;
}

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

// Where the kernel's open of `file` leads, through every link on the way, so that a link the user
// made (into a synced folder) stays and the file it names is the one written. Each link's text is
// taken against the folder the link really is in: no `~` and no `..` is read as text. Unset for a
// loop, an unreadable link, and a link into a folder that is not there.
std::optional<juce::File> whereLinksLead (const juce::File& file)
{
    auto path = file.getFullPathName().toStdString();
    for (int hop = 0;; ++hop)
    {
        struct stat info {};
        if (::lstat (path.c_str(), &info) != 0)
        {
            if (errno != ENOENT)
                return {};
            break;
        }
        if (! S_ISLNK (info.st_mode))
            break;
        // The kernel gives up after as many.
        if (hop == 40)
            return {};

        std::string text (PATH_MAX, '\0');
        const auto length = ::readlink (path.c_str(), text.data(), text.size());
        if (length <= 0 || (size_t) length >= text.size())
            return {};
        text.resize ((size_t) length);
        path = text.front() == '/' ? text : path.substr (0, path.rfind ('/') + 1) + text;
    }

    // The file's folder as the kernel reaches it, with every link and `..` in it resolved there.
    const auto slash = path.rfind ('/');
    const auto name = path.substr (slash + 1);
    if (name.empty() || name == "." || name == "..")
        return {};
    char* const folder = ::realpath (slash == 0 ? "/" : path.substr (0, slash).c_str(), nullptr);
    if (folder == nullptr)
        return {};
    std::string real (folder);
    ::free (folder);
    if (real != "/")
        real += '/';
    return juce::File (juce::String::fromUTF8 ((real + name).c_str()));
}

// Temporaries beside `file` are named "." + its name + "." + the writer's process id + "." + a
// number + ".tmp": no preset's name, no kept copy's, and no other writer's.
juce::String temporaryPrefix (const juce::File& file)
{
    return "." + file.getFileName() + ".";
}

juce::File nextTemporary (const juce::File& file)
{
    static std::atomic<int> counter { 0 };
    return childNamed (file.getParentDirectory(), temporaryPrefix (file) + juce::String (::getpid()) + "." + juce::String (++counter) + ".tmp");
}

// The writer's process id in a temporary's name, or -1 for a name that is no temporary's.
pid_t writerOfTemporary (std::string_view name, std::string_view prefix)
{
    constexpr std::string_view suffix (".tmp");
    if (name.size() <= prefix.size() + suffix.size() || name.substr (0, prefix.size()) != prefix
        || name.substr (name.size() - suffix.size()) != suffix)
        return -1;

    const auto middle = name.substr (prefix.size(), name.size() - prefix.size() - suffix.size());
    const auto dot = middle.find ('.');
    const auto digitsOnly = [] (std::string_view text)
    {
        return ! text.empty() && text.size() <= 18 && text.find_first_not_of ("0123456789") == std::string_view::npos;
    };
    if (dot == std::string_view::npos || ! digitsOnly (middle.substr (0, dot)) || ! digitsOnly (middle.substr (dot + 1)))
        return -1;

    const auto pid = std::stoll (std::string (middle.substr (0, dot)));
    return pid > 0 && pid <= INT_MAX ? (pid_t) pid : -1;
}

// What writers killed mid-change left beside `file`. Writers write temporaries only while they
// hold the lock, so under it every one is a dead writer's; without a lock (a file system that
// takes none) only those of processes that are gone.
void removeDeadWritersTemporaries (const juce::File& file, bool underLock)
{
    DIR* folder = ::opendir (file.getParentDirectory().getFullPathName().toRawUTF8());
    if (folder == nullptr)
        return;

    const auto prefix = temporaryPrefix (file).toStdString();
    while (const auto* entry = ::readdir (folder))
    {
        const auto writer = writerOfTemporary (entry->d_name, prefix);
        if (writer < 0)
            continue;
        if (! underLock && (writer == ::getpid() || ::kill (writer, 0) == 0 || errno != ESRCH))
            continue;
        ::unlinkat (::dirfd (folder), entry->d_name, 0);
    }
    ::closedir (folder);
}

// A new file beside `file` holding `bytes`, on disk before it is named; empty when it could not
// be written.
juce::File writeBeside (const juce::File& file, const juce::MemoryBlock& bytes)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto temporary = nextTemporary (file);
        const auto path = temporary.getFullPathName();
        const int descriptor = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0)
        {
            if (errno == EEXIST)
                continue;
            return {};
        }

        const bool complete = FileCalls::writeAll (descriptor, static_cast<const char*> (bytes.getData()), bytes.getSize())
                              && ::fsync (descriptor) == 0;
        if (::close (descriptor) == 0 && complete)
            return temporary;

        FileCalls::remove (temporary);
        return {};
    }
    return {};
}

// A copy of `file` under a sibling name that says why it was kept, never replacing another. The
// file itself stays where it is until it is replaced, so there is always one of that name.
struct KeptAside
{
    // Undoes the keeping when the file it was kept for could not be written after all.
    void undo() const
    {
        if (kept)
            FileCalls::remove (aside);
    }

    juce::File aside;
    bool kept = false;
};

KeptAside keepAside (const juce::File& file, const char* reason)
{
    KeptAside result;
    const auto stem = file.getFileNameWithoutExtension() + "." + reason + "-"
                      + juce::Time::getCurrentTime().formatted ("%Y-%m-%d-%H%M%S");
    for (int attempt = 1; attempt <= 100; ++attempt)
    {
        result.aside = childNamed (file.getParentDirectory(), stem + (attempt > 1 ? "-" + juce::String (attempt) : juce::String())
                                                                  + file.getFileExtension());

        // Never in place of a copy kept a moment ago.
        const auto error = FileCalls::keepUnderSecondName (file, result.aside);
        if (error == EEXIST)
            continue;
        result.kept = error == 0;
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
                                           const FavoritesLimits& limits, const FavoritesFileRead* previous,
                                           const ChangeAlongside* alongside, std::chrono::milliseconds lockWait)
{
    FavoritesChangeResult result;
    // Only the file's own folder is made: nothing is created where a link leads.
    file.getParentDirectory().createDirectory();
    const auto whereItLeads = whereLinksLead (file);
    if (! whereItLeads)
    {
        // What the caller last read stays what it shows.
        result.outcome = FavoritesChange::notWritten;
        result.now = previous != nullptr ? *previous : readFavoritesFile (file);
        return result;
    }
    const auto target = *whereItLeads;
    const auto folder = target.getParentDirectory();

    const ScopedFavoritesLock lock (childNamed (folder, lockFileName), lockWait);
    if (! lock.held)
        return result;
    removeDeadWritersTemporaries (target, lock.exclusive);

    const auto makeAlongside = [alongside] { return alongside == nullptr || alongside->make(); };

    result.outcome = FavoritesChange::notWritten;
    for (int attempt = 0; attempt < readAttempts; ++attempt)
    {
        result.now = readFavoritesFile (target, previous);
        if (! result.now.stamp.known)
            continue;

        auto ids = result.now.refused ? held : result.now.ids;
        if (! change (ids))
        {
            result.outcome = FavoritesChange::unchanged;
            result.madeAlongside = makeAlongside();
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

        const auto temporary = writeBeside (target, bytes);
        if (temporary == juce::File())
            return result;

        // Changed since it was read, by something that takes no lock: read it again.
        if (FileStamp::of (target) != result.now.stamp)
        {
            FileCalls::remove (temporary);
            continue;
        }

        // The user's list may still be in a file we could not read: it is kept, never replaced.
        KeptAside keptAside;
        if (result.now.refused)
        {
            keptAside = keepAside (target, "unreadable");
            if (! keptAside.kept)
            {
                FileCalls::remove (temporary);
                return result;
            }
            FileCalls::syncFolder (folder);
        }

        if (! makeAlongside())
        {
            FileCalls::remove (temporary);
            keptAside.undo();
            result.outcome = FavoritesChange::unchanged;
            return result;
        }

        if (FileCalls::rename (temporary, target) != 0)
        {
            FileCalls::remove (temporary);
            if (alongside != nullptr)
                alongside->undo();
            keptAside.undo();
            return result;
        }
        FileCalls::syncFolder (folder);

        result.outcome = FavoritesChange::written;
        result.madeAlongside = true;
        result.now.ids = ids;
        result.now.refused = false;
        result.now.stamp = FileStamp::of (target);
        result.now.byteCount = (juce::int64) bytes.getSize();
        result.now.byteHash = hashOf (bytes.getData(), bytes.getSize());
        return result;
    }
    return result;
}
} // namespace Ashmere
