// How a replay's frames map onto the video's constant frame rate, and the progress line a
// rendering prints.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "RenderProgress.h"
#include "ReplayVideo.h"

static_assert(ReplayVideo::kFramesPerSecond == 30, "the cases below are for 30 frames a second");

TEST(ReplayVideo, FramesShowingAReplayedFrame) {
    const struct {
        int64_t start, end;
        int shown;
    } cases[] = {
        {0, 0, 0},          // a session of no time
        {0, 1, 1},          // the first frame fills video frame 0 however short
        {0, 33333, 1},      // 0 .. 1/30 s: video frame 0 only
        {0, 33334, 2},      // just past 1/30 s: video frame 1 starts inside it
        {1000, 2000, 0},    // shorter than a video frame, starting after one: never shown
        {33333, 33334, 1},  // video frame 1 (at 33333.3 us) starts inside it
        {16667, 66666, 1},  // 1/60 s .. just before 2/30 s: video frame 1 only
        {16667, 66667, 2},  // and frame 2 (at 66666.7 us) too
        {1000000, 2000000, 30},
        {2000000, 1000000, 0},  // times out of order show nothing rather than a negative count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " .. " + std::to_string(c.end));
        EXPECT_EQ(ReplayVideo::videoFramesShowing(c.start, c.end), c.shown);
    }
}

TEST(ReplayVideo, EveryVideoFrameShowsExactlyOneReplayedFrame) {
    // Uneven frame times (a 60 Hz display with stalls): the counts add up to the session's
    // length in video frames, rounded up.
    const std::vector<int64_t> starts = {0, 16000, 17000, 50000, 51000, 250000, 266000, 999999};
    const int64_t end = 1234567;
    int64_t total = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        const int64_t start = i == 0 ? 0 : starts[i];
        const int64_t until = i + 1 < starts.size() ? starts[i + 1] : end;
        total += ReplayVideo::videoFramesShowing(start, until);
    }
    EXPECT_EQ(total, ReplayVideo::videoFramesBefore(end));
    EXPECT_EQ(ReplayVideo::videoFramesBefore(end), 38);  // 37.04 frames of 1/30 s
}

TEST(RenderProgress, LineSaysFramesAndTimeLeft) {
    const struct {
        size_t done, total;
        double elapsed;
        const char* line;
    } cases[] = {
        {0, 100, 0, "frame 0 of 100"},
        {1, 100, 0.5, "frame 1 of 100, 0:50 left"},
        {50, 100, 30, "frame 50 of 100, 0:30 left"},
        {10, 1000, 65, "frame 10 of 1000, 107:15 left"},
        {100, 100, 12, "frame 100 of 100, 0:00 left"},
        {101, 100, 12, "frame 101 of 100"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RenderProgress::line(c.done, c.total, c.elapsed), c.line);
    }
}

TEST(RenderProgress, AwayFromATerminalALineAtEveryTenth) {
    std::ostringstream out;
    RenderProgress progress(out, "render: ", 25, false);
    for (size_t done = 1; done <= 25; ++done) {
        progress.update(done);
    }
    progress.finish();
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines.front().rfind("render: frame 3 of 25", 0), 0u) << lines.front();
    EXPECT_EQ(lines.back(), "render: frame 25 of 25, 0:00 left");
    EXPECT_EQ(out.str().find('\r'), std::string::npos);
}

TEST(RenderProgress, OnATerminalOneLineRewritten) {
    std::ostringstream out;
    RenderProgress progress(out, "render: ", 3, true);
    for (size_t done = 1; done <= 3; ++done) {
        progress.update(done);
    }
    progress.finish();
    const std::string text = out.str();
    const std::string last = "\rrender: frame 3 of 3, 0:00 left\033[K\n";
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_EQ(text.find('\n'), text.size() - 1);  // one line, rewritten in place
}
