// Timeline parsing and sampling.
#include "timeline.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "number_text.h"
#include "text_lines.h"

namespace emulator {
namespace {

// Reads timeline text into points and turns a time into scores. loadTimeline opens the file for
// parseTimeline, which passes lines that have words to parsePoint and stops at the first problem.
// sampleTimeline relies on the order that parsing enforces, both for its binary search and for
// dividing by the gap between two points.
std::string describe(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Empty on success, else what is wrong with the line.
std::string parsePoint(const std::vector<std::string>& words, TimelinePoint& point) {
    if (words.size() != 4) {
        return "expected 4 numbers (time excitement engagement valence), found " +
               std::to_string(words.size()) + " fields";
    }
    double values[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const auto number = parseNumber(words[i]);
        if (!number) {
            return "'" + words[i] + "' is not a number";
        }
        values[i] = *number;
    }
    if (values[0] < 0.0) {
        return "time " + describe(values[0]) + " is negative";
    }
    const ScoreName names[3] = {ScoreName::Excitement, ScoreName::Engagement, ScoreName::Valence};
    for (std::size_t i = 0; i < 3; ++i) {
        // values[0] is the time, so score i sits at values[i + 1]. Both 0 and 1 are accepted.
        if (values[i + 1] < 0.0 || values[i + 1] > 1.0) {
            return std::string(scoreNameText(names[i])) + " " + describe(values[i + 1]) +
                   " is outside 0..1";
        }
        scoreOf(point.scores, names[i]) = static_cast<float>(values[i + 1]);
    }
    point.time = values[0];
    return {};
}

}  // namespace

TimelineParse parseTimeline(std::istream& in, const std::string& sourceName) {
    TimelineParse result;
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        const auto fail = [&](const std::string& what) {
            // Drops the points read so far, so that an error never comes with part of a timeline.
            result.points.clear();
            result.error = sourceName + ":" + std::to_string(lineNumber) + ": " + what;
            return result;
        };
        if (line.size() > kMaxLineLength) {
            return fail(lineTooLongProblem());
        }
        const std::vector<std::string> words = lineWords(line);
        if (words.empty()) {
            continue;
        }
        TimelinePoint point;
        const std::string problem = parsePoint(words, point);
        if (!problem.empty()) {
            return fail(problem);
        }
        // Equal times are refused as well: sampleTimeline would divide by zero between them.
        if (!result.points.empty() && point.time <= result.points.back().time) {
            return fail("time " + describe(point.time) + " does not come after the previous time " +
                        describe(result.points.back().time));
        }
        result.points.push_back(point);
    }
    // Reached without an error when the input is empty or holds only blank and comment lines.
    if (result.points.empty()) {
        result.error = sourceName +
                       ": no timeline points (lines of: time excitement engagement "
                       "valence)";
    }
    return result;
}

TimelineParse loadTimeline(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        TimelineParse result;
        result.error = path + ": cannot open the timeline file";
        return result;
    }
    return parseTimeline(file, path);
}

Scores sampleTimeline(const std::vector<TimelinePoint>& points, double time, bool loop) {
    if (points.empty()) {
        return {};
    }
    const double end = points.back().time;
    // The last point wraps to the start: with end 10, time 23 samples 3 and time 10 samples 0. A
    // single point at time 0 skips this, since fmod by 0 is NaN.
    if (loop && end > 0.0) {
        time = std::fmod(std::max(time, 0.0), end);
    }
    if (time <= points.front().time) {
        return points.front().scores;
    }
    if (time >= end) {
        return points.back().scores;
    }
    // The two returns above leave a time strictly between the first and last points, so a later
    // point is always found and it always has one before it.
    const auto after =
        std::upper_bound(points.begin(), points.end(), time,
                         [](double t, const TimelinePoint& point) { return t < point.time; });
    const TimelinePoint& b = *after;
    const TimelinePoint& a = *(after - 1);
    // Between points at 2 s and 4 s, time 2.5 gives f = 0.25, so a score going from 0.2 to 0.6
    // reads 0.3.
    const float f = static_cast<float>((time - a.time) / (b.time - a.time));
    const auto mix = [f](float x, float y) { return x + (y - x) * f; };
    return {mix(a.scores.excitement, b.scores.excitement),
            mix(a.scores.engagement, b.scores.engagement), mix(a.scores.valence, b.scores.valence)};
}

}  // namespace emulator
