// The band-power preset: Muse-style band powers and contact to the three scores, through the
// fixed mapping or a calibration profile, and the recording of a resting baseline.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "calibration.h"
#include "osc_packet.h"
#include "osc_readout.h"

namespace emulator {

enum class Sensor { TP9, AF7, AF8, TP10 };
constexpr std::size_t kSensorCount = 4;

class OscBandPowerPreset {
public:
    OscBandPowerPreset(std::optional<CalibrationProfile> profile, double calibrationSeconds,
                       double staleAfterSeconds);

    // Reads a /muse/elements/ message. True when it was used, which counts as an arrival.
    bool read(const std::string& address, const OscMessage& message, double now, OscReadout& out);
    // Why a score without a standing problem has no data at `now`: silence since lastReadAt
    // (the last message used), or the bands it needs that never came or are too old ("no
    // alpha for more than 1 s").
    std::string waitingReason(ScoreName score, const OscReadout& readout, double now,
                              double lastReadAt) const;

    const std::optional<CalibrationProfile>& calibration() const { return profile_; }
    bool calibrating() const { return calibrationSeconds_ > 0.0 && !profile_; }
    double calibrationSeconds() const { return calibrationSeconds_; }
    void startCalibration(double seconds);
    // "recording the resting baseline, 12 of 60 s"
    std::string recordingProgress() const;
    const std::array<int, kSensorCount>& contact() const { return horseshoe_; }

private:
    struct Band {
        std::array<double, kSensorCount> power{};  // linear
        bool perSensor = false;
        double at = -1.0;  // when it last arrived; negative: never, or not finite
    };
    enum BandName { Delta, Theta, Alpha, Beta, Gamma, kBandCount };

    void updateScores(double now, OscReadout& out);
    void recordBaseline(double lnEngagement, double lnArousal, double asymmetry, double now);
    // Mean power of the band over sensors in contact; false when none is.
    bool meanPower(const Band& band, double& mean) const;
    bool sensorInContact(Sensor sensor) const;

    const double staleAfterSeconds_;
    std::array<Band, kBandCount> bands_;
    std::array<int, kSensorCount> horseshoe_{};
    bool touching_ = true;
    std::optional<CalibrationProfile> profile_;
    double calibrationSeconds_;
    BaselineRecorder recorder_;
    double recordingSince_ = -1.0;
    double recordedUpTo_ = -1.0;
};

}  // namespace emulator
