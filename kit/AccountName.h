#pragma once

#include <juce_core/juce_core.h>

namespace Ashmere
{
// The full name of the user's account, for the "author" of a saved preset: the password
// database's full-name field up to its first comma, else the login name.
juce::String accountFullName();
} // namespace Ashmere
