#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// The calls that give the user's files a name, take one away or copy one. Each returns 0, or the
// error number the file system refused with.
namespace Ashmere::FileCalls
{
// A second name for `from` that no file has yet (EEXIST: one has).
int link (const juce::File& from, const juce::File& to);
// A copy of `from`, on disk, under a name that no file has yet (EEXIST: one has).
int copyToNewFile (const juce::File& from, const juce::File& to);
// Replaces `to` in one step, so a failed move never loses either file.
int rename (const juce::File& from, const juce::File& to);
int remove (const juce::File& file);

// A second name for `from` on its own file system: a hard link, or where links fail a copy.
int keepUnderSecondName (const juce::File& from, const juce::File& to);

// A rename is on disk only once its folder is.
void syncFolder (const juce::File& folder);
bool writeAll (int descriptor, const char* data, size_t size);

// For tests: the probe sees every call above first and can make it fail as the file system
// would, by returning an error number (0 lets it go ahead).
enum class Call
{
    link,
    copy,
    rename,
    remove
};
using Probe = int (*) (Call call, const juce::File& from, const juce::File& to);
void setProbe (Probe probe);
} // namespace Ashmere::FileCalls
