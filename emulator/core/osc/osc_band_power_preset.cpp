// Every message used recomputes the scores from the latest band powers and contact; a score
// takes a value only while every band it needs is fresh.
#include "osc_band_power_preset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "band_power.h"

namespace emulator {
namespace {

// Keeps the latest power of each band and the contact state, and turns them into engagement,
// excitement and valence scores. read() checks a message, stores it and calls updateScores(),
// which settles each score channel and may then pass the indices to recordBaseline(). While a
// recording time is set and no profile is, those samples build one, and later updates score
// against it instead of the fixed mapping. Times are seconds on the caller's clock and must not be
// negative, since negative values mark bands without data.
constexpr const char* kBandNames[] = {"delta", "theta", "alpha", "beta", "gamma"};
// Both name tables are indexed by enum value, kBandNames by BandName and this one by Sensor, so
// their order must follow the enums.
constexpr const char* kSensorNames[] = {"TP9", "AF7", "AF8", "TP10"};
constexpr const char* kElements = "/muse/elements/";
constexpr int kHorseshoeOff = 4;
// A band's time when its last message held a value that is not finite.
constexpr double kBandNotFinite = -2.0;

}  // namespace

OscBandPowerPreset::OscBandPowerPreset(std::optional<CalibrationProfile> profile,
                                       double calibrationSeconds, double staleAfterSeconds)
    : staleAfterSeconds_(staleAfterSeconds),
      profile_(std::move(profile)),
      calibrationSeconds_(calibrationSeconds) {}

bool OscBandPowerPreset::read(const std::string& address, const OscMessage& message, double now,
                              OscReadout& out) {
    if (address.compare(0, std::strlen(kElements), kElements) != 0) {
        return false;
    }
    const std::string element = address.substr(std::strlen(kElements));
    int band = -1;
    for (int b = 0; b < kBandCount; ++b) {
        if (element == std::string(kBandNames[b]) + "_absolute") {
            band = b;
        }
    }
    const bool horseshoe = element == "horseshoe";
    const bool touching = element == "touching_forehead";
    if (band < 0 && !horseshoe && !touching) {
        return false;
    }
    const std::size_t count = message.arguments.size();
    const bool countOk = band >= 0   ? (count == 1 || count == kSensorCount)
                         : horseshoe ? count == kSensorCount
                                     : count == 1;
    if (!countOk) {
        ++out.drops.wrongCount;
        return false;
    }
    for (const OscArgument& argument : message.arguments) {
        if (!isOscNumberTag(argument.tag)) {
            ++out.drops.wrongTypes;
            return false;
        }
    }
    const bool finite = std::all_of(message.arguments.begin(), message.arguments.end(),
                                    [](const OscArgument& a) { return std::isfinite(a.value); });
    if (!finite) {
        ++out.drops.notFinite;
        // The old power must not go on feeding scores, so the band is marked and the scores learn
        // of it at once. A contact message that is not finite changes nothing and leaves the last
        // contact state standing.
        if (band >= 0) {
            bands_[static_cast<std::size_t>(band)].at = kBandNotFinite;
            updateScores(now, out);
        }
        return false;
    }
    if (horseshoe) {
        for (std::size_t s = 0; s < kSensorCount; ++s) {
            // Clamping comes before rounding so that a huge value cannot overflow the int. 3.6
            // rounds to 4 and counts as off, 3.4 rounds to 3 and counts as contact.
            horseshoe_[s] =
                static_cast<int>(std::lround(std::clamp(message.arguments[s].value, 0.0, 100.0)));
        }
    } else if (touching) {
        touching_ = message.arguments[0].value != 0.0;
    } else {
        Band& b = bands_[static_cast<std::size_t>(band)];
        b.perSensor = count == kSensorCount;
        // An average fills slot 0 alone and leaves older values in the others, so perSensor must
        // be checked before reading them.
        for (std::size_t s = 0; s < count; ++s) {
            b.power[s] = powerFromBels(message.arguments[s].value);
        }
        b.at = now;
    }
    updateScores(now, out);
    return true;
}

// horseshoe_ starts as zeros, so sensors count as in contact until a horseshoe message says
// otherwise.
bool OscBandPowerPreset::sensorInContact(Sensor sensor) const {
    return horseshoe_[static_cast<std::size_t>(sensor)] < kHorseshoeOff;
}

bool OscBandPowerPreset::meanPower(const Band& band, double& mean) const {
    if (!band.perSensor) {
        mean = band.power[0];
        return std::any_of(horseshoe_.begin(), horseshoe_.end(),
                           [](int h) { return h < kHorseshoeOff; });
    }
    // Linear powers are averaged, not Bels: 1 and 0 Bels are powers 10 and 1, mean 5.5. With
    // contact values 1, 4, 2, 4 just the first and third sensors are summed.
    double sum = 0.0;
    int used = 0;
    for (std::size_t s = 0; s < kSensorCount; ++s) {
        if (sensorInContact(static_cast<Sensor>(s))) {
            sum += band.power[s];
            ++used;
        }
    }
    mean = used > 0 ? sum / used : 0.0;
    return used > 0;
}

void OscBandPowerPreset::updateScores(double now, OscReadout& out) {
    const Band& alpha = bands_[Alpha];
    const Band& beta = bands_[Beta];
    const Band& theta = bands_[Theta];
    // Sets the channel from value, or notes why it cannot; bands lists what the score needs.
    auto settle = [this, now, &out](ScoreName score, std::initializer_list<const Band*> needed,
                                    const std::string& contactProblem, auto compute) {
        ScoreChannel& c = out.channel(score);
        double oldest = 1e300;
        for (const Band* band : needed) {
            if (band->at == kBandNotFinite) {
                c.problem = "a band power that is not finite";
                return;
            }
            oldest = std::min(oldest, band->at);
        }
        // The first case that holds decides. latest and lastGood change in the final branch alone,
        // so a channel keeps its earlier value and age while something is wrong.
        if (!touching_) {
            c.problem = "the headset is not touching the forehead";
        } else if (oldest < 0.0) {
            c.problem.clear();  // waiting for a band: advance() says which
        } else if (!contactProblem.empty()) {
            c.problem = contactProblem;
        } else if (now - oldest > staleAfterSeconds_) {
            c.problem.clear();  // a band it needs is too old (from before contact came back, say)
        } else {
            const double value = compute();
            if (!std::isfinite(value)) {
                c.problem = "band powers out of range";
                return;
            }
            c.latest = value;
            // The score is as old as its oldest band, not as this message: alpha at 10.0, beta at
            // 10.4 and now 10.4 give 10.0, so with a limit of 1 s it goes stale after 11.0.
            c.lastGood = oldest;
            c.problem.clear();
        }
    };
    double a = 0.0;
    double b = 0.0;
    double t = 0.0;
    // A band fails here just when all four sensors are off, whichever form it came in, so one
    // failure speaks for the three. The logs below may then not be finite, but settle() runs
    // compute after the contact test.
    const bool inContact = meanPower(alpha, a) && meanPower(beta, b) && meanPower(theta, t);
    const std::string everySensorOff = inContact ? "" : "bad contact on every sensor";
    const double lnEngagement = std::log(engagementIndex(a, b, t));
    const double lnArousal = std::log(arousalIndex(a, b));
    settle(ScoreName::Engagement, {&alpha, &beta, &theta}, everySensorOff, [&] {
        // engagementScore() takes the index itself, hence exp; a profile holds the mean of its
        // logarithm.
        return profile_ ? calibratedScore(lnEngagement, profile_->engagement)
                        : engagementScore(std::exp(lnEngagement));
    });
    settle(ScoreName::Excitement, {&alpha, &beta}, everySensorOff, [&] {
        return profile_ ? calibratedScore(lnArousal, profile_->arousal)
                        : excitementScore(std::exp(lnArousal));
    });

    std::string frontal;
    if (!alpha.perSensor) {
        frontal = "valence needs alpha per sensor, got one average";
    } else {
        for (const Sensor s : {Sensor::AF7, Sensor::AF8}) {
            if (!sensorInContact(s)) {
                frontal += (frontal.empty() ? "bad contact on " : " and ") +
                           std::string(kSensorNames[static_cast<std::size_t>(s)]);
            }
        }
    }
    const auto af7 = static_cast<std::size_t>(Sensor::AF7);
    const auto af8 = static_cast<std::size_t>(Sensor::AF8);
    const double asymmetry = frontalAlphaAsymmetry(alpha.power[af7], alpha.power[af8]);
    settle(ScoreName::Valence, {&alpha}, frontal, [&] {
        return profile_ ? calibratedScore(asymmetry, profile_->asymmetry) : valenceScore(asymmetry);
    });
    // An empty problem is not enough, because a channel waiting for a band or holding a stale one
    // has none either; its age must pass too.
    const bool allGood =
        std::all_of(out.channels.begin(), out.channels.end(), [&](const ScoreChannel& c) {
            return c.problem.empty() && c.lastGood >= 0.0 && now - c.lastGood <= staleAfterSeconds_;
        });
    if (allGood && std::isfinite(lnEngagement) && std::isfinite(lnArousal) &&
        std::isfinite(asymmetry)) {
        recordBaseline(lnEngagement, lnArousal, asymmetry, now);
    }
}

// Samples are the indices whenever a band message leaves them all valid; the recording ends
// after the configured seconds of such data, and from then on the scores use it.
void OscBandPowerPreset::recordBaseline(double lnEngagement, double lnArousal, double asymmetry,
                                        double now) {
    if (!calibrating()) {
        return;
    }
    // Time runs from the first sample, not from startCalibration(): with a first sample at 5.0 and
    // 60 s set, the first one at or after 65.0 ends the recording.
    if (recordingSince_ < 0.0) {
        recordingSince_ = now;
    }
    recorder_.add(lnEngagement, lnArousal, asymmetry);
    recordedUpTo_ = now;
    // Two samples are the least that give a variance. The scores of this update are already
    // settled, so the new profile counts from the next one.
    if (now - recordingSince_ >= calibrationSeconds_ && recorder_.samples() >= 2) {
        profile_ = recorder_.profile();
    }
}

// Dropping the profile puts the scores back on the fixed mapping until the recording ends, and a
// fresh recorder keeps earlier samples out of the new baseline. With seconds at 0 or below nothing
// is recorded. Bands and contact are kept.
void OscBandPowerPreset::startCalibration(double seconds) {
    calibrationSeconds_ = seconds;
    profile_.reset();
    recorder_ = BaselineRecorder();
    recordingSince_ = -1.0;
    recordedUpTo_ = -1.0;
}

std::string OscBandPowerPreset::recordingProgress() const {
    const double recorded = recordingSince_ < 0.0 ? 0.0 : recordedUpTo_ - recordingSince_;
    return "recording the resting baseline, " + std::to_string(static_cast<int>(recorded)) +
           " of " + secondsText(calibrationSeconds_) + " s";
}

std::string OscBandPowerPreset::waitingReason(ScoreName score, const OscReadout& readout,
                                              double now, double lastReadAt) const {
    if (lastReadAt < 0.0 || now - lastReadAt > staleAfterSeconds_) {
        return silenceReason(lastReadAt, staleAfterSeconds_);
    }
    std::vector<const char*> never;
    std::vector<const char*> old;
    for (const BandName band : {Theta, Alpha, Beta}) {
        // Engagement needs theta, alpha and beta; excitement alpha and beta; valence alpha.
        const bool needed = score == ScoreName::Engagement || band == Alpha ||
                            (band == Beta && score == ScoreName::Excitement);
        if (!needed) {
            continue;
        }
        const double at = bands_[band].at;
        if (at < 0.0) {
            never.push_back(kBandNames[band]);
        } else if (now - at > staleAfterSeconds_) {
            old.push_back(kBandNames[band]);
        }
    }
    // "theta", "theta or alpha", "theta, alpha or beta"
    const auto names = [](const std::vector<const char*>& bands) {
        std::string text;
        for (std::size_t i = 0; i < bands.size(); ++i) {
            text += (i == 0 ? "" : i + 1 == bands.size() ? " or " : ", ") + std::string(bands[i]);
        }
        return text;
    };
    // With theta never seen and beta too old, engagement reads "no theta yet, no beta for more
    // than 1 s". If the needed bands are all fresh, the score's own age is reported instead.
    std::string reason;
    if (!never.empty()) {
        reason = "no " + names(never) + " yet";
    }
    if (!old.empty()) {
        reason += (reason.empty() ? "no " : ", no ") + names(old) + " for more than " +
                  secondsText(staleAfterSeconds_) + " s";
    }
    return reason.empty() ? silenceReason(readout.channel(score).lastGood, staleAfterSeconds_)
                          : reason;
}

}  // namespace emulator
