// Each score is a channel: its latest value, its smoothed value, when it last had good data, and
// a standing problem (bad contact, a value that is not finite) that means no data at any time.
// The band-power preset's part is in osc_band_power_state.cpp.
#include "osc_score_state.h"

#include <algorithm>
#include <cmath>

namespace emulator {
namespace {

constexpr ScoreName kScores[] = {ScoreName::Excitement, ScoreName::Engagement, ScoreName::Valence};

std::string secondsText(double seconds) {
    std::string text = std::to_string(seconds);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::string OscDrops::describe() const {
    const std::pair<std::size_t, const char*> counts[] = {
        {oversized, "oversized"},          {malformed, "malformed"},
        {excess, "past the packet limit"}, {flood, "over the rate limit"},
        {wrongTypes, "wrong type tags"},   {wrongCount, "wrong argument count"},
        {notFinite, "not finite"}};
    std::string text;
    for (const auto& [count, what] : counts) {
        if (count != 0) {
            text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + what;
        }
    }
    return text;
}

OscScoreState::OscScoreState(OscSourceConfig config, const Scores& initial)
    : config_(std::move(config)),
      profile_(config_.profile),
      calibrationSeconds_(config_.calibrationSeconds) {
    for (const ScoreName score : kScores) {
        Channel& c = channel(score);
        Scores copy = initial;
        c.latest = c.smoothed = scoreOf(copy, score);
        c.reason = "no message yet";
    }
}

OscScoreState::Channel& OscScoreState::channel(ScoreName score) {
    return channels_[static_cast<std::size_t>(score)];
}

const OscScoreState::Channel& OscScoreState::channel(ScoreName score) const {
    return channels_[static_cast<std::size_t>(score)];
}

void OscScoreState::receivePacket(const std::uint8_t* data, std::size_t size, double now) {
    scratch_.clear();
    OscPacketProblems problems;
    decodeOscPacket(data, size, scratch_, problems);
    drops_.oversized += problems.oversized;
    drops_.malformed += problems.malformed;
    drops_.excess += problems.excess;
    for (const OscMessage& message : scratch_) {
        receive(message, now);
    }
}

bool OscScoreState::withinBudget(double now) {
    const double second = std::floor(now);
    if (second != budgetSecond_) {
        budgetSecond_ = second;
        budgetUsed_ = 0;
    }
    if (budgetUsed_ >= config_.maxMessagesPerSecond) {
        return false;
    }
    ++budgetUsed_;
    return true;
}

void OscScoreState::receive(const OscMessage& message, double now) {
    if (!withinBudget(now)) {
        ++drops_.flood;
        return;
    }
    const std::string address = normaliseOscAddress(message.address, config_.prefix);
    if (config_.preset == OscPreset::BandPower) {
        applyBandPower(address, message, now);
    } else {
        applyRules(address, message, now);
    }
}

void OscScoreState::applyRules(const std::string& address, const OscMessage& message, double now) {
    bool matched = false;
    for (const OscRule& rule : config_.rules) {
        if (rule.address != address) {
            continue;
        }
        matched = true;
        if (rule.argument >= message.arguments.size()) {
            ++drops_.wrongCount;
            continue;
        }
        const OscArgument& argument = message.arguments[rule.argument];
        Channel& c = channel(rule.score);
        if (!isOscNumberTag(argument.tag)) {
            ++drops_.wrongTypes;
        } else if (!std::isfinite(argument.value)) {
            ++drops_.notFinite;
            c.problem = "a value that is not finite";
        } else if (rule.hasRange) {
            c.latest = std::clamp((argument.value - rule.low) / (rule.high - rule.low), 0.0, 1.0);
            c.lastGood = now;
            c.problem.clear();
        } else if (argument.value < 0.0) {
            c.problem = "a negative value";
        } else {
            c.latest = std::min(argument.value, 1.0);
            c.lastGood = now;
            c.problem.clear();
        }
    }
    if (matched) {
        ++accepted_;
        lastAcceptedAt_ = now;
    }
}

void OscScoreState::advance(double now) {
    const double step = lastAdvance_ < 0.0 ? 0.0 : std::max(0.0, now - lastAdvance_);
    lastAdvance_ = now;
    const double follow =
        config_.smoothingSeconds > 0.0 ? 1.0 - std::exp(-step / config_.smoothingSeconds) : 1.0;
    for (Channel& c : channels_) {
        if (!c.problem.empty()) {
            c.reason = c.problem;
        } else if (c.lastGood < 0.0) {
            c.reason = "no message yet";
        } else if (now - c.lastGood > config_.staleAfterSeconds) {
            c.reason = "no message for more than " + secondsText(config_.staleAfterSeconds) + " s";
        } else {
            c.reason.clear();
        }
        c.fresh = c.reason.empty();
        if (c.fresh) {
            c.smoothed += (c.latest - c.smoothed) * follow;
        }
    }
}

Scores OscScoreState::smoothed() const {
    Scores scores;
    for (const ScoreName score : kScores) {
        scoreOf(scores, score) = static_cast<float>(channel(score).smoothed);
    }
    return scores;
}

Scores OscScoreState::latest() const {
    Scores scores;
    for (const ScoreName score : kScores) {
        scoreOf(scores, score) = static_cast<float>(channel(score).latest);
    }
    return scores;
}

bool OscScoreState::anyData() const {
    return std::any_of(channels_.begin(), channels_.end(),
                       [](const Channel& c) { return c.fresh; });
}

std::string OscScoreState::status() const {
    std::vector<ScoreName> missing;
    for (const ScoreName score : kScores) {
        if (!channel(score).fresh) {
            missing.push_back(score);
        }
    }
    if (missing.empty()) {
        if (calibrating()) {
            const double recorded = recordingSince_ < 0.0 ? 0.0 : recordedUpTo_ - recordingSince_;
            return "receiving; recording the resting baseline, " +
                   std::to_string(static_cast<int>(recorded)) + " of " +
                   secondsText(calibrationSeconds_) + " s";
        }
        return "receiving";
    }
    const std::string& first = channel(missing.front()).reason;
    const bool alike = std::all_of(missing.begin(), missing.end(),
                                   [&](ScoreName s) { return channel(s).reason == first; });
    if (alike && missing.size() == 3) {
        return "no data: " + first;
    }
    std::string text;
    for (const ScoreName score : missing) {
        const std::string name = scoreNameText(score);
        if (alike) {
            text += (text.empty() ? "no data for " : ", ") + name;
        } else {
            text += (text.empty() ? "no data: " : "; ") + name + " (" + channel(score).reason + ")";
        }
    }
    return alike ? text + ": " + first : text;
}

}  // namespace emulator
