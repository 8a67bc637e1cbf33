// Thread-safe score holder.
#include "score_board.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace emulator {
namespace {

// True when the slot changed.
bool store(float& slot, float value) {
    // NaN or infinity leaves the slot as it was. The comparison below comes after clamping, so
    // writing 1.4 over 1.0 is no change and wakes nobody.
    if (!std::isfinite(value)) {
        return false;
    }
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    const bool changed = clamped != slot;
    slot = clamped;
    return changed;
}

}  // namespace

std::optional<ScoreName> parseScoreName(std::string_view text) {
    if (text == "excitement") {
        return ScoreName::Excitement;
    }
    if (text == "engagement") {
        return ScoreName::Engagement;
    }
    if (text == "valence") {
        return ScoreName::Valence;
    }
    return std::nullopt;
}

const char* scoreNameText(ScoreName name) {
    switch (name) {
        case ScoreName::Excitement:
            return "excitement";
        case ScoreName::Engagement:
            return "engagement";
        case ScoreName::Valence:
            return "valence";
    }
    return "?";
}

float& scoreOf(Scores& scores, ScoreName name) {
    switch (name) {
        case ScoreName::Excitement:
            return scores.excitement;
        case ScoreName::Engagement:
            return scores.engagement;
        case ScoreName::Valence:
            // Valence shares the final return, which also gives a value outside the enum a valid
            // reference.
            break;
    }
    return scores.valence;
}

ScoreBoard::ScoreBoard(const Scores& initial) {
    set(initial);
}

Scores ScoreBoard::get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return scores_;
}

void ScoreBoard::set(const Scores& scores) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The single | makes all three stores run; || would stop at the first change and lose the
    // later scores.
    const bool changed = store(scores_.excitement, scores.excitement) |
                         store(scores_.engagement, scores.engagement) |
                         store(scores_.valence, scores.valence);
    if (changed && changed_) {
        changed_();
    }
}

void ScoreBoard::set(ScoreName name, float value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (store(scoreOf(scores_, name), value) && changed_) {
        changed_();
    }
}

void ScoreBoard::set(const Scores& scores, const std::array<bool, 3>& which,
                     std::optional<std::chrono::steady_clock::time_point> arrived) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded even when no score changes, and under the same lock as the scores, so whoever has
    // read the new scores finds this arrival or a later one.
    if (arrived) {
        lastArrival_ = arrived;
    }
    // which follows the order excitement, engagement, valence; && skips the store for an unmarked
    // score, while | still visits all three.
    const bool changed = (which[0] && store(scores_.excitement, scores.excitement)) |
                         (which[1] && store(scores_.engagement, scores.engagement)) |
                         (which[2] && store(scores_.valence, scores.valence));
    if (changed && changed_) {
        changed_();
    }
}

// Listeners run under this same lock, so once this returns the previous one is neither running nor
// called again. ScoreServer's destructor relies on that before it closes the descriptor its
// listener writes to.
void ScoreBoard::setChangeListener(std::function<void()> listener) const {
    std::lock_guard<std::mutex> lock(mutex_);
    changed_ = std::move(listener);
}

void ScoreBoard::noteArrival(std::chrono::steady_clock::time_point when) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastArrival_ = when;
}

std::optional<std::chrono::steady_clock::time_point> ScoreBoard::lastArrival() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastArrival_;
}

}  // namespace emulator
