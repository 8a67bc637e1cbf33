// The garden's window as the X server has it: its pixels read back, the pointer placed in it and
// keys pressed through XTEST, each with the CLOCK_MONOTONIC time it happened.
#pragma once

#include <cstdint>
#include <string>

struct _XDisplay;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Largest difference of one channel.
int colorDistance(Rgb a, Rgb b);

class ScreenProbe {
public:
    // Opens DISPLAY and the window; throws std::runtime_error saying what is missing.
    explicit ScreenProbe(unsigned long window);
    ~ScreenProbe();
    ScreenProbe(const ScreenProbe&) = delete;
    ScreenProbe& operator=(const ScreenProbe&) = delete;

    // Moves the pointer to window coordinates and gives the window the keyboard focus.
    void pointTo(int x, int y);
    // One pixel of the window as the server shows it now.
    Rgb pixel(int x, int y);
    // Presses and releases a key (an X keysym name: "space", "r"); returns the monotonic time
    // (ns) just before the press went out.
    int64_t tap(const std::string& keysymName);

private:
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
};
