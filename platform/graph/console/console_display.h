// What the console backend shows the picture on: a KMS display (a DRM
// device's connector and its CRTC) or, on a machine whose console has no
// DRM device, the framebuffer device. Each keeps what it took from its
// device in one place and gives back what it saved.
#pragma once

#include <memory>

#include "console_picture.h"

namespace graph {

class ConsoleDisplay {
public:
    virtual ~ConsoleDisplay() = default;

    // The buffer the screen shows, its pixel format and its mode's size.
    virtual const ScreenImage& image() const = 0;
    virtual PixelFormat format() const = 0;

    // Graphics mode keeps fbcon off the screen: the framebuffer device
    // needs it; a KMS display, once ours, shows nothing else.
    virtual bool NeedsGraphicsMode() const = 0;
    // The buffer still holds the picture when the display is taken back
    // (ours alone), rather than what the other terminal drew into it.
    virtual bool KeepsPicture() const = 0;

    // On the thread that opened it: puts the picture on the screen, or
    // false when the display cannot be had.
    virtual bool Take() = 0;
    // On the same thread: the console's own picture back, the display
    // free for whoever comes next.
    virtual void GiveUp() = 0;
    // The screen's pixels in `area` were painted.
    virtual void Flush(const Rect& area) = 0;
};

// How the search for a display ended.
enum class DisplaySearch {
    found,
    none,     // no device, or nothing connected to it
    denied,   // a device the user may not open
    refused,  // a device, but its display cannot be had: another program
              // holds it, or it gives no buffer for its mode
};

// The KMS display that shows the console: the first connected connector,
// on the first DRM device that has one, in the mode its CRTC has now. On
// the thread that will take and give it up: the kernel lets a process
// that is not root become master again only from there.
std::unique_ptr<ConsoleDisplay> OpenKmsDisplay(DisplaySearch& search);

// The framebuffer device /dev/fb0, in its own pixel format.
std::unique_ptr<ConsoleDisplay> OpenFramebufferDisplay(DisplaySearch& search);

// Async-signal-safe: the console's own picture back on a KMS display taken
// by this process (its saved CRTC), or nothing.
void LeaveKmsDisplay();

}  // namespace graph
