// Per-person calibration of the band-power indices: a baseline recorded at rest, saved as a
// profile, and scores as z-scores against it through a logistic.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace emulator {

struct IndexBaseline {
    double mean = 0.0;
    double deviation = 1.0;  // standard deviation, never below kMinDeviation
};

// The indices as the fixed mapping sees them: ln E, ln A and the asymmetry F.
struct CalibrationProfile {
    IndexBaseline engagement;
    IndexBaseline arousal;
    IndexBaseline asymmetry;
};

// Keeps a flat recording from dividing by next to nothing.
constexpr double kMinDeviation = 1e-3;

// logistic((value - mean) / deviation): 0.5 at the resting mean, 0.73 one deviation above.
double calibratedScore(double value, const IndexBaseline& baseline);

// Collects samples of the three indices (Welford's running mean and variance).
class BaselineRecorder {
public:
    void add(double lnEngagement, double lnArousal, double asymmetry);
    std::size_t samples() const { return count_; }
    // Meaningful after at least two samples.
    CalibrationProfile profile() const;

private:
    struct Running {
        double mean = 0.0;
        double m2 = 0.0;
        void add(double value, std::size_t count);
        IndexBaseline baseline(std::size_t count) const;
    };
    std::size_t count_ = 0;
    Running engagement_;
    Running arousal_;
    Running asymmetry_;
};

struct ProfileParse {
    CalibrationProfile profile;
    std::string error;  // "FILE:LINE: reason", empty on success
};

std::string formatProfile(const CalibrationProfile& profile);
ProfileParse parseProfile(std::string_view text, const std::string& fileName);
ProfileParse loadProfile(const std::string& path);
// Empty on success, else what went wrong.
std::string saveProfile(const CalibrationProfile& profile, const std::string& path);

}  // namespace emulator
