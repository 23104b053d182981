// JUCE declares its X11 layer (X11Symbols, XWindowSystem) in its public header only on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "NativeHostWindow.h"

#include "MessageLoop.h"

namespace TestSupport
{
namespace
{
// Made on first use, and only then are JUCE's X11 functions loaded: ask for it before them.
::Display* display() { return juce::XWindowSystem::getInstance()->getDisplay(); }
juce::X11Symbols& x11() { return *juce::X11Symbols::getInstance(); }
::Window windowOf (void* handle) { return static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (handle)); }
} // namespace

NativeHostWindow::NativeHostWindow (int width, int height)
{
    auto* const d = display();
    jassert (d != nullptr);
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto root = x11().xRootWindow (d, x11().xDefaultScreen (d));
    XSetWindowAttributes attributes {};
    window = x11().xCreateWindow (d, root, 0, 0, (unsigned int) width, (unsigned int) height, 0, CopyFromParent,
                                  InputOutput, nullptr, 0, &attributes);
    x11().xSync (d, False);
}

NativeHostWindow::~NativeHostWindow()
{
    auto* const d = display();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    x11().xDestroyWindow (d, window);
    x11().xSync (d, False);
}

void* NativeHostWindow::getHandle() const noexcept
{
    return reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (window));
}

bool NativeHostWindow::setMapped (bool shouldBeMapped, void* inside)
{
    {
        auto* const d = display();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        if (shouldBeMapped)
            x11().xMapWindow (d, window);
        else
            x11().xUnmapWindow (d, window);
        x11().xSync (d, False);
    }

    // A window manager maps a top-level window in its own time.
    return runMessagesUntil ([inside, shouldBeMapped] { return isViewable (inside) == shouldBeMapped; });
}

bool NativeHostWindow::isViewable (void* handle)
{
    auto* const d = display();
    XWindowAttributes attributes {};
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return x11().xGetWindowAttributes (d, windowOf (handle), &attributes) != 0 && attributes.map_state == IsViewable;
}
} // namespace TestSupport
