#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TestSupport
{
// A host's own top-level window, made with the window system directly on JUCE's X11 display, to
// hold a component added to the desktop inside it (addToDesktop with getHandle()) as a host holds
// a plug-in's editor. It is made unmapped.
class NativeHostWindow
{
public:
    NativeHostWindow (int width, int height);
    ~NativeHostWindow();

    void* getHandle() const noexcept;

    // Maps or unmaps the window, then runs messages until the window system reports `inside` (a
    // window within this one) viewable or not, as asked; false if it has not after five seconds.
    bool setMapped (bool shouldBeMapped, void* inside);

    // Mapped, with every window above it mapped up to the root.
    static bool isViewable (void* window);

    NativeHostWindow (const NativeHostWindow&) = delete;
    NativeHostWindow& operator= (const NativeHostWindow&) = delete;

private:
    unsigned long window = 0;
};
} // namespace TestSupport
