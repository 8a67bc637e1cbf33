// Things that move the scores over time on their own: a timeline or a random walk.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "score_board.h"
#include "timeline.h"

namespace emulator {

class ScoreDriver {
public:
    virtual ~ScoreDriver() = default;
    // seconds: time since the driver started, never decreasing.
    virtual void advance(double seconds, ScoreBoard& board) = 0;
    virtual const char* description() const = 0;
};

class TimelineDriver : public ScoreDriver {
public:
    TimelineDriver(std::vector<TimelinePoint> points, bool loop);
    void advance(double seconds, ScoreBoard& board) override;
    const char* description() const override { return "timeline"; }

private:
    std::vector<TimelinePoint> points_;
    bool loop_;
};

// Each score wanders with Gaussian steps, reflected at 0 and 1.
class RandomWalkDriver : public ScoreDriver {
public:
    explicit RandomWalkDriver(std::uint32_t seed);
    void advance(double seconds, ScoreBoard& board) override;
    const char* description() const override { return "random walk"; }

private:
    std::mt19937 random_;
    double lastSeconds_ = 0.0;
};

}  // namespace emulator
