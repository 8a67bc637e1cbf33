// Each score is a channel: its latest value, its smoothed value, when it last had good data, and
// a standing problem (bad contact, a value that is not finite) that means no data at any time.
#include "osc_score_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "band_power.h"

namespace emulator {
namespace {

// A name's position here becomes its index into bands_, which updateBandScores reads through
// Alpha, Beta and Theta, so the order must agree with those constants.
constexpr const char* kBandNames[] = {"delta", "theta", "alpha", "beta", "gamma"};
// Indexed by the numeric value of Sensor when a contact problem is worded, so the order must
// follow that enum.
constexpr const char* kSensorNames[] = {"TP9", "AF7", "AF8", "TP10"};
constexpr const char* kElements = "/muse/elements/";
// Readings at or above this count as no contact: 3 still counts as contact, 4 does not.
constexpr int kHorseshoeOff = 4;
// A band's time when its last message held a value that is not finite.
constexpr double kBandNotFinite = -2.0;
constexpr ScoreName kScores[] = {ScoreName::Excitement, ScoreName::Engagement, ScoreName::Valence};

bool isNumericTag(char tag) {
    // strchr also finds the terminating zero of its string, so a '\0' tag would pass as numeric
    // without the second test.
    return std::strchr("fdih", tag) != nullptr && tag != '\0';
}

std::string secondsText(double seconds) {
    std::string text = std::to_string(seconds);
    // to_string writes six decimals, so 2.500000 becomes "2.5" and 10.000000 becomes "10.", then
    // "10". The decimal point stops the erase before it reaches the zero of the 10.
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
        // Zero counters are left out: 2 malformed and 5 over the rate limit give "2 malformed, 5
        // over the rate limit", and no drops at all give an empty string.
        if (count != 0) {
            text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + what;
        }
    }
    return text;
}

// The profile is read from config_ because the parameter has been moved from by then.
OscScoreState::OscScoreState(OscSourceConfig config, const Scores& initial)
    : config_(std::move(config)), profile_(config_.profile) {
    for (const ScoreName score : kScores) {
        Channel& c = channel(score);
        Scores copy = initial;
        // Both values start at the initial score, so smoothed() and latest() return it until a
        // channel gets good data.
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
    // The buffer is a member reused between packets; emptying it keeps the previous packet's
    // messages out of the loop below.
    scratch_.clear();
    OscPacketProblems problems;
    decodeOscPacket(data, size, scratch_, problems);
    drops_.oversized += problems.oversized;
    drops_.malformed += problems.malformed;
    drops_.excess += problems.excess;
    // Problems are only counted: whatever messages the decoder did deliver from a faulty packet
    // are still applied.
    for (const OscMessage& message : scratch_) {
        receive(message, now);
    }
}

// Counts messages in windows of one whole second of now, not over a sliding second. With a limit
// of 100, 100 messages at 4.9 and another 100 at 5.0 all pass, because floor moves from 4 to 5 and
// resets the count.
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
    // The budget is charged before the address is looked at, so messages that match nothing use it
    // up too.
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
    // The loop goes on after a match, so one address can feed several scores from different
    // arguments. The message still adds only one to accepted_.
    for (const OscRule& rule : config_.rules) {
        if (rule.address != address) {
            continue;
        }
        matched = true;
        // The argument index counts from zero: a rule for argument 2 needs a message with at least
        // three.
        if (rule.argument >= message.arguments.size()) {
            ++drops_.wrongCount;
            continue;
        }
        const OscArgument& argument = message.arguments[rule.argument];
        Channel& c = channel(rule.score);
        if (!isNumericTag(argument.tag)) {
            // A wrong type leaves the channel as it was, so its last good value simply ages. A
            // value that is not finite sets a problem instead, which stops the score at the next
            // advance and stands until a good value clears it.
            ++drops_.wrongTypes;
        } else if (!std::isfinite(argument.value)) {
            ++drops_.notFinite;
            c.problem = "a value that is not finite";
        } else if (rule.hasRange) {
            // Maps low..high onto 0..1: with low 0 and high 100, 25 gives 0.25 and 130 is held at
            // 1. A reversed range inverts the score: low 100 and high 0 turn 25 into 0.75.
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

// Returns false when the address is not one this preset handles, and true when it is, even if the
// message was then dropped for its count, types or values.
bool OscScoreState::applyBandPower(const std::string& address, const OscMessage& message,
                                   double now) {
    if (address.compare(0, std::strlen(kElements), kElements) != 0) {
        return false;
    }
    const std::string element = address.substr(std::strlen(kElements));
    int band = -1;
    for (int b = 0; b < kBandCount; ++b) {
        // "alpha_absolute" gives band 2, for example; any other suffix leaves band at -1.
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
    // A band comes either as one average or as one value per sensor; the horseshoe needs one per
    // sensor and the forehead flag exactly one.
    const bool countOk = band >= 0   ? (count == 1 || count == kSensorCount)
                         : horseshoe ? count == kSensorCount
                                     : count == 1;
    if (!countOk) {
        ++drops_.wrongCount;
        return true;
    }
    // Every argument is checked before anything is stored, so a message is taken whole or not at
    // all.
    for (const OscArgument& argument : message.arguments) {
        if (!isNumericTag(argument.tag)) {
            ++drops_.wrongTypes;
            return true;
        }
    }
    const bool finite = std::all_of(message.arguments.begin(), message.arguments.end(),
                                    [](const OscArgument& a) { return std::isfinite(a.value); });
    if (!finite) {
        ++drops_.notFinite;
        // A bad band value marks the band and recomputes at once, so the scores that need it
        // report the problem. A bad horseshoe or forehead value is only counted, and the previous
        // contact state stays.
        if (band >= 0) {
            bands_[static_cast<std::size_t>(band)].at = kBandNotFinite;
            updateBandScores(now);
        }
        return true;
    }
    ++accepted_;
    lastAcceptedAt_ = now;
    if (horseshoe) {
        for (std::size_t s = 0; s < kSensorCount; ++s) {
            // Clamping first keeps the rounded result within int. Rounding decides contact: 3.4
            // becomes 3 and counts as contact, 3.6 becomes 4 and does not.
            horseshoe_[s] =
                static_cast<int>(std::lround(std::clamp(message.arguments[s].value, 0.0, 100.0)));
        }
    } else if (touching) {
        touching_ = message.arguments[0].value != 0.0;
    } else {
        Band& b = bands_[static_cast<std::size_t>(band)];
        // A single average goes into power[0] and leaves the other slots with older values;
        // perSensor tells readers to ignore those.
        b.perSensor = count == kSensorCount;
        for (std::size_t s = 0; s < count; ++s) {
            b.power[s] = powerFromBels(message.arguments[s].value);
        }
        b.at = now;
    }
    // Contact messages recompute the scores too, but lastGood comes from the band times, so they
    // cannot make old band powers look fresh.
    updateBandScores(now);
    return true;
}

bool OscScoreState::sensorInContact(Sensor sensor) const {
    return horseshoe_[static_cast<std::size_t>(sensor)] < kHorseshoeOff;
}

// Averages the band over the sensors in contact: powers 2, 4, 9 and 5 with the third sensor off
// give 11 / 3. If the sender already averaged, power[0] is used as long as at least one sensor has
// contact. Returns false when none has.
bool OscScoreState::meanPower(const Band& band, double& mean) const {
    if (!band.perSensor) {
        mean = band.power[0];
        return std::any_of(horseshoe_.begin(), horseshoe_.end(),
                           [](int h) { return h < kHorseshoeOff; });
    }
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

void OscScoreState::updateBandScores(double now) {
    const Band& alpha = bands_[Alpha];
    const Band& beta = bands_[Beta];
    const Band& theta = bands_[Theta];
    // Sets the channel from value, or notes why it cannot; bands lists what the score needs.
    auto settle = [this](ScoreName score, std::initializer_list<const Band*> needed,
                         const std::string& contactProblem, auto compute) {
        Channel& c = channel(score);
        // Starts above any real time so the first band replaces it. A score is only as fresh as
        // its oldest band: alpha at 10.0 and beta at 9.2 give a lastGood of 9.2.
        double oldest = 1e300;
        for (const Band* band : needed) {
            if (band->at == kBandNotFinite) {
                c.problem = "a band power that is not finite";
                return;
            }
            oldest = std::min(oldest, band->at);
        }
        // The order decides which reason is shown: forehead contact comes before waiting for a
        // band, and sensor contact matters only once every needed band has arrived.
        if (!touching_) {
            c.problem = "the headset is not touching the forehead";
        } else if (oldest < 0.0) {
            c.problem.clear();  // still waiting: "no message yet"
        } else if (!contactProblem.empty()) {
            c.problem = contactProblem;
        } else {
            // compute runs only after all the checks, so results derived from missing or
            // contactless bands never reach the channel.
            const double value = compute();
            if (!std::isfinite(value)) {
                c.problem = "band powers out of range";
                return;
            }
            c.latest = value;
            c.lastGood = oldest;
            c.problem.clear();
        }
    };
    double a = 0.0;
    double b = 0.0;
    double t = 0.0;
    // If alpha fails, the other means stay 0 and the logarithms below may not be finite. That does
    // no harm, because everySensorOff then keeps settle from calling compute.
    const bool inContact = meanPower(alpha, a) && meanPower(beta, b) && meanPower(theta, t);
    const std::string everySensorOff = inContact ? "" : "bad contact on every sensor";
    const double lnEngagement = std::log(engagementIndex(a, b, t));
    const double lnArousal = std::log(arousalIndex(a, b));
    settle(ScoreName::Engagement, {&alpha, &beta, &theta}, everySensorOff, [&] {
        // A profile is applied to the logarithm; without one, exp turns it back into the plain
        // index.
        return profile_ ? calibratedScore(lnEngagement, profile_->engagement)
                        : engagementScore(std::exp(lnEngagement));
    });
    settle(ScoreName::Excitement, {&alpha, &beta}, everySensorOff, [&] {
        return profile_ ? calibratedScore(lnArousal, profile_->arousal)
                        : excitementScore(std::exp(lnArousal));
    });

    std::string frontal;
    // Valence compares AF7 with AF8, which one average cannot supply. With both sensors off the
    // text becomes "bad contact on AF7 and AF8".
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
    // A baseline sample needs every channel free of problems and recent, so one stale band keeps
    // the others from being recorded as well.
    const bool allGood = std::all_of(channels_.begin(), channels_.end(), [&](const Channel& c) {
        return c.problem.empty() && c.lastGood >= 0.0 &&
               now - c.lastGood <= config_.staleAfterSeconds;
    });
    if (allGood && std::isfinite(lnEngagement) && std::isfinite(lnArousal) &&
        std::isfinite(asymmetry)) {
        recordBaseline(lnEngagement, lnArousal, asymmetry, now);
    }
}

// Samples are the indices whenever a band message leaves them all valid; the recording ends
// after the configured seconds of such data, and from then on the scores use it.
void OscScoreState::recordBaseline(double lnEngagement, double lnArousal, double asymmetry,
                                   double now) {
    if (!calibrating()) {
        return;
    }
    if (recordingSince_ < 0.0) {
        recordingSince_ = now;
    }
    recorder_.add(lnEngagement, lnArousal, asymmetry);
    recordedUpTo_ = now;
    // At least two samples are required, even when the configured time is 0.
    if (now - recordingSince_ >= config_.calibrationSeconds && recorder_.samples() >= 2) {
        profile_ = recorder_.profile();
    }
}

// Decides which channels are fresh and moves only those towards their latest value. status() and
// anyData() report what the last call here found, so it must run regularly for staleness to show.
void OscScoreState::advance(double now) {
    // The first call, or a clock that went back, gives a step of 0 instead of a jump.
    const double step = lastAdvance_ < 0.0 ? 0.0 : std::max(0.0, now - lastAdvance_);
    lastAdvance_ = now;
    // Exponential smoothing that depends on elapsed time, not on the number of calls: with 2 s
    // smoothing, a 2 s step covers about 63% of the gap, and so do two 1 s steps. Zero smoothing
    // follows at once.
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
        // A channel without data holds its last smoothed value instead of drifting.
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
            // Measured up to the last sample, so progress stands still while data is unusable; the
            // cast below cuts 3.9 to 3.
            const double recorded = recordingSince_ < 0.0 ? 0.0 : recordedUpTo_ - recordingSince_;
            return "receiving; recording the resting baseline, " +
                   std::to_string(static_cast<int>(recorded)) + " of " +
                   secondsText(config_.calibrationSeconds) + " s";
        }
        return "receiving";
    }
    const std::string& first = channel(missing.front()).reason;
    // A shared reason is written once, as in "no data for engagement, valence: no message yet";
    // differing reasons follow each name in brackets. When all three scores share one, the names
    // are left out.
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
