// The emulator's current scores, shared by whatever sets them and the server that sends them.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "edk/wire_codec.h"

namespace emulator {

using Scores = edk::wire::Scores;

enum class ScoreName { Excitement, Engagement, Valence };

std::optional<ScoreName> parseScoreName(std::string_view text);
const char* scoreNameText(ScoreName name);
float& scoreOf(Scores& scores, ScoreName name);

class ScoreBoard {
public:
    explicit ScoreBoard(const Scores& initial = {0.5f, 0.5f, 0.5f});

    Scores get() const;
    // Values are clamped to 0..1 and non-finite ones ignored, so the server only sends valid data.
    void set(const Scores& scores);
    void set(ScoreName name, float value);
    // The scores marked in `which`, and the input's arrival when given, in one step: a state
    // sent for the change is measured from that arrival.
    void set(const Scores& scores, const std::array<bool, 3>& which,
             std::optional<std::chrono::steady_clock::time_point> arrived);

    // Input that arrived at `when` is on the board now; the server measures from it to the
    // next state it sends.
    void noteArrival(std::chrono::steady_clock::time_point when);
    std::optional<std::chrono::steady_clock::time_point> lastArrival() const;

    // Called by every set that changes a score, under the board's lock: it must be quick and
    // must not use the board. An empty function removes it.
    void setChangeListener(std::function<void()> listener) const;

private:
    mutable std::mutex mutex_;
    Scores scores_;
    std::optional<std::chrono::steady_clock::time_point> lastArrival_;
    mutable std::function<void()> changed_;  // watching changes no score
};

}  // namespace emulator
