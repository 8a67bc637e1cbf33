// Timeline files: lines of "time excitement engagement valence", '#' starts a comment.
// Scores are interpolated linearly between points.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "score_board.h"

namespace emulator {

struct TimelinePoint {
    double time = 0.0;  // seconds from the start, strictly increasing
    Scores scores;
};

struct TimelineParse {
    std::vector<TimelinePoint> points;
    std::string error;  // "name:line: what is wrong", empty on success
};

TimelineParse parseTimeline(std::istream& in, const std::string& sourceName);
TimelineParse loadTimeline(const std::string& path);

// Before the first point holds the first scores, after the last the last ones; with loop, time
// wraps at the last point's time.
Scores sampleTimeline(const std::vector<TimelinePoint>& points, double time, bool loop);

}  // namespace emulator
