// Messages pass the rate budget, lose the prefix, and go to the preset, which writes the score
// channels; advance() then decides which channels are fresh and smooths those.
#include "osc_score_state.h"

#include <algorithm>
#include <cmath>

namespace emulator {
namespace {

// Turns packets into a smoothed value per score, with a reason whenever a score has no data.
// receivePacket() decodes into a reused list, and receive() charges the budget and hands each
// message to the preset in the variant, which writes raw values into the shared readout. advance()
// has to follow, as it sets the freshness, reasons and smoothed values that the getters return.
// Baseline and contact calls go to the band-power preset and give neutral answers when the other
// preset is in use.
constexpr ScoreName kScores[] = {ScoreName::Excitement, ScoreName::Engagement, ScoreName::Valence};

std::variant<OscScoresPreset, OscBandPowerPreset> presetFor(const OscSourceConfig& config) {
    if (config.preset == OscPreset::BandPower) {
        return OscBandPowerPreset(config.profile, config.calibrationSeconds,
                                  config.staleAfterSeconds);
    }
    return OscScoresPreset(config.rules);
}

}  // namespace

// The preset is built from config_, not from the parameter, which has been moved from by then;
// this relies on config_ being declared before preset_. Latest and smoothed both start at the
// initial scores, so the first data moves away from those and not from zero.
OscScoreState::OscScoreState(OscSourceConfig config, const Scores& initial)
    : config_(std::move(config)), preset_(presetFor(config_)) {
    for (const ScoreName score : kScores) {
        ScoreChannel& c = readout_.channel(score);
        Scores copy = initial;
        c.latest = c.smoothed = scoreOf(copy, score);
        c.reason = "no message yet";
    }
}

void OscScoreState::receivePacket(const std::uint8_t* data, std::size_t size, double now) {
    scratch_.clear();
    // Starts from zero for each packet, and its counts are then added to the running totals.
    OscPacketProblems problems;
    decodeOscPacket(data, size, scratch_, problems);
    readout_.drops.oversized += problems.oversized;
    readout_.drops.malformed += problems.malformed;
    readout_.drops.excess += problems.excess;
    for (const OscMessage& message : scratch_) {
        receive(message, now);
    }
}

bool OscScoreState::withinBudget(double now) {
    const double second = std::floor(now);
    // The budget is per whole second of the passed time: messages at 4.2 and 4.9 share one, and a
    // message at 5.0 starts the next.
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
    // Charged before the address is looked at, so messages that no preset wants use up the budget
    // too.
    if (!withinBudget(now)) {
        ++readout_.drops.flood;
        return;
    }
    const std::string address = normaliseOscAddress(message.address, config_.prefix);
    const bool read = std::visit(
        [&](auto& preset) { return preset.read(address, message, now, readout_); }, preset_);
    // A message the preset does not claim is neither accepted nor counted as a drop.
    if (read) {
        ++accepted_;
        lastAcceptedAt_ = now;
    }
}

void OscScoreState::advance(double now) {
    // The first call has no earlier time and takes a step of zero; a time that runs backwards is
    // also treated as zero.
    const double step = lastAdvance_ < 0.0 ? 0.0 : std::max(0.0, now - lastAdvance_);
    lastAdvance_ = now;
    // The share of the remaining gap to close in this step. With a 2 s constant and a 0.05 s step
    // it is 1 - exp(-0.025), about 0.0247, so 0.5 heading for 0.9 becomes about 0.51. The
    // exponential makes the result independent of how often this is called: two steps of 0.05 s
    // close as much as one of 0.1 s.
    const double follow =
        config_.smoothingSeconds > 0.0 ? 1.0 - std::exp(-step / config_.smoothingSeconds) : 1.0;
    for (const ScoreName score : kScores) {
        ScoreChannel& c = readout_.channel(score);
        // A standing problem comes first, so a bad value stops the score at once even if good data
        // arrived a moment ago.
        if (!c.problem.empty()) {
            c.reason = c.problem;
        } else if (c.lastGood < 0.0 || now - c.lastGood > config_.staleAfterSeconds) {
            const OscBandPowerPreset* band = bandPower();
            c.reason = band ? band->waitingReason(score, readout_, now, lastAcceptedAt_)
                            : silenceReason(c.lastGood, config_.staleAfterSeconds);
        } else {
            c.reason.clear();
        }
        c.fresh = c.reason.empty();
        // A score without data keeps its smoothed value. As the time of the last call moves on
        // regardless, returning data is followed with a normal step and not one as long as the
        // gap.
        if (c.fresh) {
            c.smoothed += (c.latest - c.smoothed) * follow;
        }
    }
}

Scores OscScoreState::smoothed() const {
    Scores scores;
    for (const ScoreName score : kScores) {
        scoreOf(scores, score) = static_cast<float>(readout_.channel(score).smoothed);
    }
    return scores;
}

Scores OscScoreState::latest() const {
    Scores scores;
    for (const ScoreName score : kScores) {
        scoreOf(scores, score) = static_cast<float>(readout_.channel(score).latest);
    }
    return scores;
}

bool OscScoreState::anyData() const {
    return std::any_of(readout_.channels.begin(), readout_.channels.end(),
                       [](const ScoreChannel& c) { return c.fresh; });
}

std::string OscScoreState::status() const {
    std::vector<ScoreName> missing;
    for (const ScoreName score : kScores) {
        if (!readout_.channel(score).fresh) {
            missing.push_back(score);
        }
    }
    if (missing.empty()) {
        // calibrating() is true only with the band-power preset, so the pointer is not null here.
        return calibrating() ? "receiving; " + bandPower()->recordingProgress() : "receiving";
    }
    const std::string& first = readout_.channel(missing.front()).reason;
    const bool alike = std::all_of(missing.begin(), missing.end(), [&](ScoreName s) {
        return readout_.channel(s).reason == first;
    });
    if (alike && missing.size() == 3) {
        return "no data: " + first;
    }
    std::string text;
    // If A and B are missing for the same reason R, the text is "no data for A, B: R"; if their
    // reasons are R and S, it is "no data: A (R); B (S)".
    for (const ScoreName score : missing) {
        const std::string name = scoreNameText(score);
        if (alike) {
            text += (text.empty() ? "no data for " : ", ") + name;
        } else {
            text += (text.empty() ? "no data: " : "; ") + name + " (" +
                    readout_.channel(score).reason + ")";
        }
    }
    return alike ? text + ": " + first : text;
}

const std::optional<CalibrationProfile>& OscScoreState::calibration() const {
    // Static because a reference is returned, which must outlive the call.
    static const std::optional<CalibrationProfile> kNone;
    const OscBandPowerPreset* band = bandPower();
    return band ? band->calibration() : kNone;
}

bool OscScoreState::calibrating() const {
    const OscBandPowerPreset* band = bandPower();
    return band && band->calibrating();
}

double OscScoreState::calibrationSeconds() const {
    const OscBandPowerPreset* band = bandPower();
    return band ? band->calibrationSeconds() : 0.0;
}

void OscScoreState::startCalibration(double seconds) {
    // Does nothing with the scores preset.
    if (OscBandPowerPreset* band = bandPower()) {
        band->startCalibration(seconds);
    }
}

const std::array<int, kSensorCount>& OscScoreState::contact() const {
    static const std::array<int, kSensorCount> kNeverReported{};
    const OscBandPowerPreset* band = bandPower();
    return band ? band->contact() : kNeverReported;
}

}  // namespace emulator
