// OSC messages to smoothed scores, without sockets or clocks: time is passed in, in seconds.
// Knows when the signal cannot be trusted ("no data") and holds the scores then.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calibration.h"
#include "osc_mapping.h"
#include "osc_packet.h"
#include "core/score_board.h"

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

// Counts of what was refused, by reason.
struct OscDrops {
    std::size_t oversized = 0;
    std::size_t malformed = 0;
    std::size_t excess = 0;  // too many in one packet, or bundles nested too deep
    std::size_t flood = 0;   // over the per-second budget
    std::size_t wrongTypes = 0;
    std::size_t wrongCount = 0;
    std::size_t notFinite = 0;
    std::size_t total() const {
        return oversized + malformed + excess + flood + wrongTypes + wrongCount + notFinite;
    }
    std::string describe() const;  // "2 malformed, 1 not finite"
};

enum class Sensor { TP9, AF7, AF8, TP10 };
constexpr std::size_t kSensorCount = 4;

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
    bool hasData(ScoreName score) const { return channel(score).fresh; }
    bool anyData() const;
    // "receiving", or "no data: " and why, per score when they differ.
    std::string status() const;
    const OscDrops& drops() const { return drops_; }
    std::size_t accepted() const { return accepted_; }
    // When the last message that was read arrived; < 0 before the first.
    double lastAcceptedAt() const { return lastAcceptedAt_; }
    // The baseline in use: the configured one, or the one recorded once recording finished.
    const std::optional<CalibrationProfile>& calibration() const { return profile_; }
    bool calibrating() const { return calibrationSeconds_ > 0.0 && !profile_; }
    double calibrationSeconds() const { return calibrationSeconds_; }
    // Band power: records a new resting baseline over `seconds` of good data, scoring with
    // the fixed mapping meanwhile, then against it.
    void startCalibration(double seconds);
    // Horseshoe per sensor: 1 good, 2 fair, 4 off; 0 when never reported.
    const std::array<int, kSensorCount>& contact() const { return horseshoe_; }

private:
    struct Channel {
        double latest = 0.0;
        double smoothed = 0.0;
        double lastGood = -1.0;  // < 0: never
        std::string problem;     // set: no data whatever the time
        bool fresh = false;
        std::string reason;  // why not fresh, after advance
    };
    struct Band {
        std::array<double, kSensorCount> power{};  // linear
        bool perSensor = false;
        double at = -1.0;  // when it last arrived; negative: never, or not finite
    };
    enum BandName { Delta, Theta, Alpha, Beta, Gamma, kBandCount };

    Channel& channel(ScoreName score);
    const Channel& channel(ScoreName score) const;
    bool withinBudget(double now);
    void applyRules(const std::string& address, const OscMessage& message, double now);
    bool applyBandPower(const std::string& address, const OscMessage& message, double now);
    void updateBandScores(double now);
    void recordBaseline(double lnEngagement, double lnArousal, double asymmetry, double now);
    // Mean power of the band over sensors in contact; false when none is.
    bool meanPower(const Band& band, double& mean) const;
    bool sensorInContact(Sensor sensor) const;

    const OscSourceConfig config_;
    std::array<Channel, 3> channels_;
    OscDrops drops_;
    std::size_t accepted_ = 0;
    double lastAcceptedAt_ = -1.0;
    double lastAdvance_ = -1.0;
    double budgetSecond_ = -1.0;
    std::size_t budgetUsed_ = 0;
    std::array<Band, kBandCount> bands_;
    std::array<int, kSensorCount> horseshoe_{};
    bool touching_ = true;
    std::vector<OscMessage> scratch_;
    std::optional<CalibrationProfile> profile_;
    double calibrationSeconds_;
    BaselineRecorder recorder_;
    double recordingSince_ = -1.0;
    double recordedUpTo_ = -1.0;
};

}  // namespace emulator
