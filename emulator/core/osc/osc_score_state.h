// OSC messages to smoothed scores, without sockets or clocks: time is passed in, in seconds.
// The preset in use reads the messages; this keeps the rate budget, smooths, and knows when the
// signal cannot be trusted ("no data"), holding the scores then.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "calibration.h"
#include "core/score_board.h"
#include "osc_band_power_preset.h"
#include "osc_mapping.h"
#include "osc_packet.h"
#include "osc_readout.h"
#include "osc_scores_preset.h"

namespace emulator {

// Mapped: addresses from rules (the scores preset or a mapping file).
enum class OscPreset { Mapped, BandPower };

struct OscSourceConfig {
    OscPreset preset = OscPreset::Mapped;
    std::vector<OscRule> rules = scoresPresetRules();  // for OscPreset::Mapped
    std::string prefix;                                // stripped from incoming addresses
    double smoothingSeconds = 2.0;                     // time constant; 0 follows at once
    double staleAfterSeconds = 1.0;
    std::size_t maxMessagesPerSecond = 2000;
    // Band power only: scores as z-scores against this baseline instead of the fixed mapping.
    std::optional<CalibrationProfile> profile;
    // Band power only: above 0, records a baseline over this many seconds of good data, then
    // uses it (see calibration()).
    double calibrationSeconds = 0.0;
};

class OscScoreState {
public:
    OscScoreState(OscSourceConfig config, const Scores& initial);

    void receivePacket(const std::uint8_t* data, std::size_t size, double now);
    void receive(const OscMessage& message, double now);
    // Smooths towards the latest values for the time since the last call; scores without data
    // hold.
    void advance(double now);

    Scores smoothed() const;
    Scores latest() const;  // before smoothing
    bool hasData(ScoreName score) const { return readout_.channel(score).fresh; }
    bool anyData() const;
    // "receiving", or "no data: " and why, per score when they differ.
    std::string status() const;
    const OscDrops& drops() const { return readout_.drops; }
    std::size_t accepted() const { return accepted_; }
    // When the last message that was read arrived; < 0 before the first.
    double lastAcceptedAt() const { return lastAcceptedAt_; }

    // Band power only; the scores preset has no baseline and no contact.
    // The baseline in use: the configured one, or the one recorded once recording finished.
    const std::optional<CalibrationProfile>& calibration() const;
    bool calibrating() const;
    double calibrationSeconds() const;
    // Records a new resting baseline over `seconds` of good data, scoring with the fixed
    // mapping meanwhile, then against it.
    void startCalibration(double seconds);
    // Horseshoe per sensor: 1 good, 2 fair, 4 off; 0 when never reported.
    const std::array<int, kSensorCount>& contact() const;

private:
    bool withinBudget(double now);
    OscBandPowerPreset* bandPower() { return std::get_if<OscBandPowerPreset>(&preset_); }
    const OscBandPowerPreset* bandPower() const {
        return std::get_if<OscBandPowerPreset>(&preset_);
    }

    const OscSourceConfig config_;
    std::variant<OscScoresPreset, OscBandPowerPreset> preset_;
    OscReadout readout_;
    std::size_t accepted_ = 0;
    double lastAcceptedAt_ = -1.0;
    double lastAdvance_ = -1.0;
    double budgetSecond_ = -1.0;
    std::size_t budgetUsed_ = 0;
    std::vector<OscMessage> scratch_;
};

}  // namespace emulator
