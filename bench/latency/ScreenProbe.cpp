/*
 * Drives one X window from outside and reads its pixels back, over a display connection opened in
 * the constructor and closed in the destructor. Pointer moves and key presses go in as X requests,
 * and pixels come back one at a time through XGetImage. Key presses go to whichever window has the
 * focus, so pointTo, which sets it, comes before tap.
 */
#include "ScreenProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "SoundTap.h"

namespace {
// A window that went away or a read outside it is an X protocol error; Xlib's default handler
// would end the process, this one lets the call fail and the probe say so.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}
}  // namespace

int colorDistance(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

ScreenProbe::ScreenProbe(unsigned long window) : window_(window) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
        throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
    }
    // Set before the first request that names the window, since a bad window id raises its error
    // there. The handler applies to the whole process.
    XSetErrorHandler(ignoreXError);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        // The destructor does not run when the constructor throws, so the connection is closed by
        // hand here and below.
        XCloseDisplay(display_);
        throw std::runtime_error("the X server has no XTEST extension");
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window_, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
        XCloseDisplay(display_);
        throw std::runtime_error("window " + std::to_string(window) + " is not on screen");
    }
}

ScreenProbe::~ScreenProbe() {
    XCloseDisplay(display_);
}

void ScreenProbe::pointTo(int x, int y) {
    XWarpPointer(display_, None, window_, 0, 0, 0, 0, x, y);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    // Waits until the server has handled the move and the focus change, so a following tap finds
    // both done.
    XSync(display_, False);
}

Rgb ScreenProbe::pixel(int x, int y) {
    XImage* image = XGetImage(display_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        throw std::runtime_error("cannot read the window's pixels");
    }
    const unsigned long value = XGetPixel(image, 0, 0);
    // Shifts the mask down to its lowest set bit, and the value with it: mask 0xff00 on 0x12ab34
    // gives shift 8 and 0xab. The result keeps the mask's own range, unscaled.
    const auto channel = [value](unsigned long mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<int>((value >> shift) & mask);
    };
    const Rgb rgb{channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
    XDestroyImage(image);
    return rgb;
}

int64_t ScreenProbe::tap(const std::string& keysymName) {
    const KeySym keysym = XStringToKeysym(keysymName.c_str());
    const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display_, keysym);
    if (code == 0) {
        throw std::runtime_error("no key for '" + keysymName + "'");
    }
    // Taken before the events are queued, so the delay includes their way to the server; XFlush
    // then sends them without waiting for a reply.
    const int64_t pressedAt = monotonicNs();
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
    return pressedAt;
}
