// Decides how long the run loop sleeps after each frame. Where the buffer swap waits for
// the display (working vsync) frames already take a refresh period and nothing is added;
// where it does not (Xvfb, some drivers) the loop would spin at thousands of frames per
// second, so the rest of a 60 Hz frame is slept instead.
#pragma once

class FramePacer {
public:
    explicit FramePacer(double refreshHz, double targetHz = 60.0);

    // `busySeconds`: the frame's own time, from its start through swap and event polling.
    // Returns the seconds to sleep before the next frame starts.
    double sleepAfter(double busySeconds);

    // Whether frames currently look held back by the swap (or by their own work).
    bool swapThrottles() const { return throttled_; }

private:
    double refreshPeriod_;
    double targetPeriod_;
    double smoothedBusy_ = -1;  // negative until the first frame
    bool throttled_ = true;
};
