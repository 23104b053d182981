#include "FavoritesLock.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace Ashmere
{
namespace
{
std::atomic<void (*)()> waitProbe { nullptr };

// An entry that nobody holds is a dead waiter's, or one its writer has made and not yet locked,
// which is passed over. It is taken for a dead waiter's once its process is gone, or when it is
// older than any wait (its process id since taken by another).
constexpr long long abandonedAfterNanoseconds = 60LL * 1000 * 1000 * 1000;

// Entries are named "<lock file>.<came>.<process>.<number>.waiting": nothing the favourites'
// temporaries are named, so the removal of those never takes one.
constexpr std::string_view entrySuffix (".waiting");

// When a writer came, on a clock that all processes share, and for writers that came in the same
// nanosecond, who it is.
struct Place
{
    long long came = 0, process = 0, number = 0;

    bool operator< (const Place& other) const noexcept
    {
        return std::tie (came, process, number) < std::tie (other.came, other.process, other.number);
    }
    bool operator== (const Place& other) const noexcept
    {
        return std::tie (came, process, number) == std::tie (other.came, other.process, other.number);
    }
};

long long monotonicNanoseconds() noexcept
{
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    return (long long) now.tv_sec * 1000 * 1000 * 1000 + (long long) now.tv_nsec;
}

Place placeOnArrival()
{
    static std::atomic<long long> arrivals { 0 };
    return { monotonicNanoseconds(), (long long) ::getpid(), ++arrivals };
}

std::string entryName (const std::string& prefix, const Place& place)
{
    return prefix + std::to_string (place.came) + "." + std::to_string (place.process) + "." + std::to_string (place.number)
           + std::string (entrySuffix);
}

// The place an entry's name gives; false for a name that is no entry's.
bool placeOfEntry (std::string_view name, std::string_view prefix, Place& place)
{
    if (name.size() <= prefix.size() + entrySuffix.size() || name.substr (0, prefix.size()) != prefix
        || name.substr (name.size() - entrySuffix.size()) != entrySuffix)
        return false;

    const char* at = name.data() + prefix.size();
    const char* const end = name.data() + name.size() - entrySuffix.size();
    long long* const fields[] = { &place.came, &place.process, &place.number };
    for (size_t i = 0; i < std::size (fields); ++i)
    {
        const auto [next, error] = std::from_chars (at, end, *fields[i]);
        const bool last = i + 1 == std::size (fields);
        if (error != std::errc() || next == at || (last ? next != end : next == end || *next != '.'))
            return false;
        at = next + 1;
    }
    return true;
}

bool processGone (long long process)
{
    return process <= 0 || process > INT_MAX || (::kill ((pid_t) process, 0) != 0 && errno == ESRCH);
}

// Whether a writer that came before `mine` waits in line. On the way it removes the entries of
// waiters that died: nobody holds them, and their process is gone or they are that old.
bool anyoneWaitingBefore (const std::string& folderPath, const std::string& prefix, const Place& mine)
{
    DIR* folder = ::opendir (folderPath.c_str());
    if (folder == nullptr)
        return false;

    bool waiting = false;
    while (const auto* entry = ::readdir (folder))
    {
        Place place;
        if (! placeOfEntry (entry->d_name, prefix, place) || place == mine)
            continue;

        const int probe = ::openat (::dirfd (folder), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            continue;
        if (::flock (probe, LOCK_SH | LOCK_NB) != 0)
        {
            waiting = waiting || (errno == EWOULDBLOCK && place < mine);
        }
        else
        {
            // Read once the entry was there, so a writer making one now came before this.
            const auto age = monotonicNanoseconds() - place.came;
            // A time ahead of now is from before the system last started.
            if (age < 0 || age > abandonedAfterNanoseconds || processGone (place.process))
                ::unlinkat (::dirfd (folder), entry->d_name, 0);
        }
        ::close (probe);
    }
    ::closedir (folder);
    return waiting;
}

// This writer's entry in line, from its first turn of waiting until it goes, with the lock or
// without.
class PlaceInLine
{
public:
    explicit PlaceInLine (std::string entryPath) : path (std::move (entryPath)) {}
    ~PlaceInLine() { leave(); }

    // Makes and holds the entry if it is not yet held; a folder that takes no entry leaves the
    // writer out of line, still behind those in it.
    void join()
    {
        if (standing || outOfLine)
            return;
        if (descriptor < 0)
            descriptor = ::open (path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (descriptor < 0)
        {
            outOfLine = true;
            return;
        }

        if (::flock (descriptor, LOCK_EX | LOCK_NB) != 0)
        {
            // EWOULDBLOCK: another writer is looking whether it is held; again on the next turn.
            if (errno != EWOULDBLOCK && errno != EINTR)
            {
                leave();
                outOfLine = true;
            }
            return;
        }

        // Taken for a dead waiter's before it was held (a process of another namespace, where its
        // id is unknown): made again on the next turn.
        struct stat info {};
        if (::fstat (descriptor, &info) != 0 || info.st_nlink == 0)
        {
            ::close (descriptor);
            descriptor = -1;
            return;
        }
        standing = true;
    }

private:
    // Unlinked while held, so nobody takes it for a dead waiter's.
    void leave()
    {
        if (descriptor < 0)
            return;
        ::unlink (path.c_str());
        ::close (descriptor);
        descriptor = -1;
    }

    const std::string path;
    int descriptor = -1;
    bool standing = false, outOfLine = false;
};
} // namespace

ScopedFavoritesLock::ScopedFavoritesLock (const juce::File& lockFile, std::chrono::milliseconds wait)
{
    const auto path = lockFile.getFullPathName();
    descriptor = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0)
        descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);

    // Without a lock file, or on a file system without locks, the change goes ahead as it
    // would with one window; only a lock held by someone else stops it.
    if (descriptor < 0)
        return;

    const auto deadline = std::chrono::steady_clock::now() + wait;
    const auto folder = lockFile.getParentDirectory().getFullPathName().toStdString();
    const auto prefix = lockFile.getFileName().toStdString() + ".";
    const auto mine = placeOnArrival();
    PlaceInLine place (lockFile.getSiblingFile (entryName (prefix, mine)).getFullPathName().toStdString());
    for (;;)
    {
        if (! anyoneWaitingBefore (folder, prefix, mine))
        {
            if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            {
                exclusive = true;
                return;
            }

            const auto error = errno;
            if (error == EINTR)
                continue;
            if (error != EWOULDBLOCK)
                return;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            held = false;
            return;
        }

        place.join();
        if (auto* probe = waitProbe.load())
            probe();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

ScopedFavoritesLock::~ScopedFavoritesLock()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

void FavoritesLockWaitProbe::set (void (*probe)())
{
    waitProbe.store (probe);
}
} // namespace Ashmere
