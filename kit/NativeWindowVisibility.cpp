// JUCE declares its X11 layer (X11Symbols, XWindowSystem) in its public header only on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "kit/NativeWindowVisibility.h"

namespace Ashmere
{
bool windowSystemShows (const juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    const auto window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle()));
    auto* const display = juce::XWindowSystem::getInstance()->getDisplay();
    if (window != 0 && display != nullptr)
    {
        // IsViewable: mapped, and every ancestor mapped; a window gone (the host destroyed its
        // own) fails the call and is not shown either.
        XWindowAttributes attributes {};
        bool viewable = false;
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            viewable = juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0
                       && attributes.map_state == IsViewable;
        }
        // Some window managers keep a minimised top-level window mapped (for thumbnails); its
        // state still says it is minimised.
        return viewable && ! peer.isMinimised();
    }
#endif
    return ! peer.isMinimised();
}
} // namespace Ashmere
