// When the run loop sleeps: only when swaps return at once, to the rest of a 60 Hz frame.
#include <gtest/gtest.h>

#include "FramePacer.h"

namespace {

struct Case {
    const char* what;
    double refreshHz;
    double busySeconds;  // every frame alike
    bool throttled;
    double sleep;  // after the smoothing has settled
};

const Case kCases[] = {
    {"swap returns at once (Xvfb)", 60, 0.0005, false, 1.0 / 60 - 0.0005},
    {"unthrottled but busy frames sleep less", 60, 0.010, false, 1.0 / 60 - 0.010},
    {"60 Hz vsync holds frames", 60, 1.0 / 60, true, 0},
    {"vsync frames a little early", 60, 0.0150, true, 0},
    {"144 Hz vsync keeps its rate", 144, 1.0 / 144, true, 0},
    {"slow frames need no sleep", 60, 0.040, true, 0},
    {"unknown refresh counts as 60 Hz", 0, 0.001, false, 1.0 / 60 - 0.001},
};

TEST(FramePacer, SleepsOnlyWhenSwapsDoNotWait) {
    for (const Case& c : kCases) {
        FramePacer pacer(c.refreshHz);
        double sleep = -1;
        for (int frame = 0; frame < 5; ++frame) {
            sleep = pacer.sleepAfter(c.busySeconds);
        }
        EXPECT_EQ(pacer.swapThrottles(), c.throttled) << c.what;
        EXPECT_NEAR(sleep, c.sleep, 1e-9) << c.what;
    }
}

TEST(FramePacer, OneOddFrameDoesNotFlipTheDecision) {
    FramePacer pacer(60);
    for (int frame = 0; frame < 50; ++frame) {
        pacer.sleepAfter(0.001);
    }
    EXPECT_EQ(pacer.sleepAfter(0.030), 0.0);  // a hiccup: late already, no sleep
    EXPECT_FALSE(pacer.swapThrottles());
    EXPECT_NEAR(pacer.sleepAfter(0.001), 1.0 / 60 - 0.001, 1e-9);
}

TEST(FramePacer, StartupFramesSettleIntoPacing) {
    // Shader compilation makes the first frame slow; the loop must not stay unpaced.
    FramePacer pacer(60);
    EXPECT_EQ(pacer.sleepAfter(0.5), 0.0);
    int frames = 0;
    while (pacer.swapThrottles() && frames < 200) {
        pacer.sleepAfter(0.001);
        ++frames;
    }
    EXPECT_FALSE(pacer.swapThrottles());
    EXPECT_LT(frames, 60);
}

}  // namespace
