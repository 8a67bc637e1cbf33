// Timeline playback and the random-walk demo.
#include "score_drivers.h"

#include <cmath>

namespace emulator {
namespace {

// Spread of a score after one second of walking; big enough to see trees change.
constexpr double kWalkSpreadPerSecond = 0.15;

float reflectIntoUnit(double value) {
    value = std::fmod(std::fabs(value), 2.0);
    return static_cast<float>(value > 1.0 ? 2.0 - value : value);
}

}  // namespace

TimelineDriver::TimelineDriver(std::vector<TimelinePoint> points, bool loop)
    : points_(std::move(points)), loop_(loop) {}

void TimelineDriver::advance(double seconds, ScoreBoard& board) {
    board.set(sampleTimeline(points_, seconds, loop_));
}

RandomWalkDriver::RandomWalkDriver(std::uint32_t seed) : random_(seed) {}

void RandomWalkDriver::advance(double seconds, ScoreBoard& board) {
    const double step = seconds - lastSeconds_;
    if (step <= 0.0) {
        return;
    }
    lastSeconds_ = seconds;
    std::normal_distribution<double> noise(0.0, kWalkSpreadPerSecond * std::sqrt(step));
    Scores scores = board.get();
    for (float* score : {&scores.excitement, &scores.engagement, &scores.valence}) {
        *score = reflectIntoUnit(*score + noise(random_));
    }
    board.set(scores);
}

}  // namespace emulator
