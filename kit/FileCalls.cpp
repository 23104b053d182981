/*
 * Wraps link, rename, unlink and a whole-file copy so that each returns 0 or the errno value it
 * failed with. link, rename, remove and copyToNewFile first ask refusal, which consults the
 * atomically stored test probe; a nonzero answer is returned without touching the disk.
 * keepUnderSecondName tries a hard link and falls back to copyToNewFile, which writes through
 * writeAll and syncs the copy before reporting success.
 */
#include "FileCalls.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace Ashmere::FileCalls
{
namespace
{
std::atomic<Probe> probe { nullptr };

// Gives the probe's error for this call, or 0 when no probe is set; `to` is left empty for a
// removal.
int refusal (Call call, const juce::File& from, const juce::File& to = {})
{
    const auto current = probe.load();
    return current != nullptr ? current (call, from, to) : 0;
}

const char* pathOf (const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

// Turns a POSIX 0 or -1 result into 0 or the errno that the call left behind.
int errorOf (int result)
{
    return result == 0 ? 0 : errno;
}
} // namespace

void setProbe (Probe newProbe)
{
    probe.store (newProbe);
}

int link (const juce::File& from, const juce::File& to)
{
    if (const auto error = refusal (Call::link, from, to))
        return error;
    return errorOf (::link (pathOf (from), pathOf (to)));
}

int rename (const juce::File& from, const juce::File& to)
{
    if (const auto error = refusal (Call::rename, from, to))
        return error;
    return errorOf (::rename (pathOf (from), pathOf (to)));
}

int remove (const juce::File& file)
{
    if (const auto error = refusal (Call::remove, file))
        return error;
    return errorOf (::unlink (pathOf (file)));
}

// Short writes continue from where they stopped and EINTR retries; a zero-byte write or any other
// error returns false, possibly with part of the data already written.
bool writeAll (int descriptor, const char* data, size_t size)
{
    size_t written = 0;
    while (written < size)
    {
        const auto n = ::write (descriptor, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += (size_t) n;
    }
    return true;
}

int copyToNewFile (const juce::File& from, const juce::File& to)
{
    if (const auto error = refusal (Call::copy, from, to))
        return error;

    const int source = ::open (pathOf (from), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (source < 0)
        return errno;
    // O_EXCL makes the copy fail with EEXIST rather than overwrite an existing file, as link does.
    const int copy = ::open (pathOf (to), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (copy < 0)
    {
        const auto error = errno;
        ::close (source);
        return error;
    }

    bool complete = true;
    char buffer[64 * 1024];
    for (;;)
    {
        const auto n = ::read (source, buffer, sizeof (buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            break;
        if (n < 0 || ! writeAll (copy, buffer, (size_t) n))
        {
            complete = false;
            break;
        }
    }
    // Sync and close are checked even after a read or write failure, and either one failing also
    // marks the copy incomplete.
    complete = ::fsync (copy) == 0 && complete;
    complete = ::close (copy) == 0 && complete;
    ::close (source);
    if (complete)
        return 0;
    ::unlink (pathOf (to));
    return EIO;
}

int keepUnderSecondName (const juce::File& from, const juce::File& to)
{
    const auto error = link (from, to);
    // A hard link fails rather than replace a file of that name; so does the copy.
    if (error == 0 || error == EEXIST)
        return error;
    // Any other link error falls back to a full copy.
    return copyToNewFile (from, to);
}

// Errors opening or syncing the folder are ignored; the caller gets no result.
void syncFolder (const juce::File& folder)
{
    const int descriptor = ::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync (descriptor);
    ::close (descriptor);
}
} // namespace Ashmere::FileCalls
