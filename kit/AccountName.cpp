#include "AccountName.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace Ashmere
{
juce::String accountFullName()
{
    // The reentrant call, since a host may run other code that reads the password database.
    std::vector<char> buffer (16384);
    passwd entry {};
    passwd* found = nullptr;

    if (::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    {
        const auto fullName = juce::String::fromUTF8 (found->pw_gecos != nullptr ? found->pw_gecos : "")
                                  .upToFirstOccurrenceOf (",", false, false)
                                  .trim();
        if (fullName.isNotEmpty())
            return fullName;
        if (found->pw_name != nullptr && *found->pw_name != 0)
            return juce::String::fromUTF8 (found->pw_name);
    }

    return juce::SystemStats::getLogonName();
}
} // namespace Ashmere
