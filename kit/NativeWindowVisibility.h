#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Ashmere
{
// Whether the window system shows `peer`'s window now. A plug-in's window embedded in a host's
// window has no minimised state of its own, and its components stay visible when the host hides
// or minimises its window, so only the window system can tell. On X11 the window must be mapped
// and so must every window above it up to the root (a minimised window is unmapped by the window
// manager), and a top-level window must not be minimised; two round trips to the X server. A peer
// without a native window asks ComponentPeer::isMinimised only.
bool windowSystemShows (const juce::ComponentPeer& peer);
} // namespace Ashmere
