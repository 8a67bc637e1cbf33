// Per-person calibration: the baseline's statistics, the profile file, and the score state
// recording a baseline at rest and then scoring against it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/osc/band_power.h"
#include "core/osc/calibration.h"
#include "core/osc/osc_score_state.h"
#include "osc_packets.h"

namespace {

using namespace emulator;
using headset_test::oscFloats;

// Works upward from the score formula to the recorder's statistics, the text form of a profile,
// and finally OscScoreState using a baseline. The state tests send theta, alpha and beta packets
// through feedBands() with a clock the test sets, then read scores and status after advance().
// Alternating alpha on AF8 gives the recorded asymmetry a spread, so a later score can be
// expressed in deviations from rest. A baseline reaches the state either in the config or by
// recording, and the last test replaces the first kind with the second.
TEST(Calibration, ZScoreThroughTheLogistic) {
    const IndexBaseline baseline{2.0, 0.5};
    EXPECT_DOUBLE_EQ(calibratedScore(2.0, baseline), 0.5);
    EXPECT_DOUBLE_EQ(calibratedScore(2.5, baseline), logistic(1.0));
    EXPECT_DOUBLE_EQ(calibratedScore(1.0, baseline), logistic(-2.0));
    // A deviation of 0 would divide by zero, so 0.001 is used in its place: a value 0.001 above
    // the mean scores as one deviation. The sum 2.0 + 1e-3 is rounded, hence NEAR.
    EXPECT_NEAR(calibratedScore(2.0 + 1e-3, {2.0, 0.0}), logistic(1.0), 1e-9);  // floor
}

TEST(Calibration, RecorderGivesMeanAndSampleDeviation) {
    BaselineRecorder recorder;
    for (const double x : {1.0, 2.0, 3.0}) {
        recorder.add(x, 10 * x, -x);
    }
    const CalibrationProfile p = recorder.profile();
    EXPECT_DOUBLE_EQ(p.engagement.mean, 2.0);
    // The squared distances from the mean 2 are 1, 0 and 1; divided by n - 1 = 2 they give 1.
    // Dividing by n would give about 0.82.
    EXPECT_DOUBLE_EQ(p.engagement.deviation, 1.0);
    EXPECT_DOUBLE_EQ(p.arousal.mean, 20.0);
    EXPECT_DOUBLE_EQ(p.arousal.deviation, 10.0);
    EXPECT_DOUBLE_EQ(p.asymmetry.mean, -2.0);
}

TEST(Calibration, ProfileFileRoundTrips) {
    const CalibrationProfile profile{{-0.7, 0.21}, {-0.2, 0.125}, {0.05, 0.3}};
    const ProfileParse back = parseProfile(formatProfile(profile), "me.profile");
    // An empty error means the parse succeeded. ASSERT stops here, so a failed parse does not also
    // report wrong values below.
    ASSERT_EQ(back.error, "");
    EXPECT_DOUBLE_EQ(back.profile.engagement.mean, -0.7);
    EXPECT_DOUBLE_EQ(back.profile.arousal.deviation, 0.125);
    EXPECT_DOUBLE_EQ(back.profile.asymmetry.mean, 0.05);
}

struct BadProfile {
    const char* text;
    const char* error;
};

class CalibrationProfileError : public testing::TestWithParam<BadProfile> {};

// The whole message is compared, so any change of wording must be made in the table too. The file
// name is just a label here, since the text is passed in directly.
TEST_P(CalibrationProfileError, NamesFileLineAndProblem) {
    EXPECT_EQ(parseProfile(GetParam().text, "me.profile").error, GetParam().error);
}

// A mean of 0 is accepted, as in the last line; the deviation is what must be above 0.
constexpr const char* kThreeLines =
    "engagement_ln_index -0.7 0.2\narousal_ln_index -0.2 0.1\nfrontal_alpha_asymmetry 0 0.3\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CalibrationProfileError,
    testing::Values(BadProfile{"", "me.profile: no line for engagement_ln_index"},
                    BadProfile{"engagement_ln_index -0.7 0.2\n",
                               "me.profile: no line for arousal_ln_index"},
                    BadProfile{"# mine\nengagement_ln_index -0.7\n",
                               "me.profile:2: expected 'INDEX MEAN DEVIATION', got 2 fields"},
                    BadProfile{"calm 1 1\n", "me.profile:1: unknown index 'calm'"},
                    BadProfile{"arousal_ln_index 1 0\n",
                               "me.profile:1: '1 0' is not a mean and a deviation above 0"},
                    BadProfile{"arousal_ln_index x 1\n",
                               "me.profile:1: 'x 1' is not a mean and a deviation above 0"},
                    BadProfile{"arousal_ln_index nan 1\n",
                               "me.profile:1: 'nan 1' is not a mean and a deviation above 0"}));

TEST(Calibration, ThreeGoodLinesParse) {
    EXPECT_EQ(parseProfile(kThreeLines, "me.profile").error, "");
}

OscSourceConfig bandPower() {
    OscSourceConfig config;
    config.preset = OscPreset::BandPower;
    // Without smoothing, smoothed() shows the new score right after advance(), so no settling time
    // is needed.
    config.smoothingSeconds = 0.0;
    return config;
}

// Theta 0.9, beta 0.6 Bels on every sensor; alpha 0.8 except AF8, given.
void feedBands(OscScoreState& state, float alphaAF8, double now) {
    auto feed = [&](const headset_test::OscBytes& packet) {
        state.receivePacket(packet.data(), packet.size(), now);
    };
    feed(oscFloats("/muse/elements/theta_absolute", {0.9f, 0.9f, 0.9f, 0.9f}));
    feed(oscFloats("/muse/elements/alpha_absolute", {0.8f, 0.8f, alphaAF8, 0.8f}));
    feed(oscFloats("/muse/elements/beta_absolute", {0.6f, 0.6f, 0.6f, 0.6f}));
    // Time moves on after all three bands are in, so the scores are worked out from one complete
    // set.
    state.advance(now);
}

TEST(Calibration, RecordsAtRestThenScoresAgainstTheBaseline) {
    OscSourceConfig config = bandPower();
    config.calibrationSeconds = 2.0;
    OscScoreState state(config, {0.5f, 0.5f, 0.5f});
    double now = 0.0;
    // The limit lies half a step past 1.1, so rounding in the repeated sum cannot add or lose a
    // pass. Rounding can still repeat a parity: the sum near 0.8 falls just below it and truncates
    // to 7 again, one reason for the tolerances below.
    for (; now < 1.15; now += 0.1) {
        feedBands(state, (static_cast<int>(now * 10) % 2) != 0 ? 0.85f : 0.75f, now);
    }
    EXPECT_TRUE(state.calibrating());
    EXPECT_EQ(state.status(), "receiving; recording the resting baseline, 1 of 2 s");
    for (; now < 2.15; now += 0.1) {
        feedBands(state, (static_cast<int>(now * 10) % 2) != 0 ? 0.85f : 0.75f, now);
    }
    // The optional must hold a value before the checks below dereference it.
    ASSERT_TRUE(state.calibration());
    EXPECT_FALSE(state.calibrating());
    EXPECT_EQ(state.status(), "receiving");
    // The resting asymmetry alternated around ln 10 * -0.0 (AF8 0.75 / 0.85 against AF7 0.8).
    EXPECT_NEAR(state.calibration()->asymmetry.mean, 0.0, 0.03);
    // The two AF8 levels lie 0.05 Bels either side of AF7, which is ln 10 * 0.05, about 0.115, in
    // asymmetry.
    EXPECT_NEAR(state.calibration()->asymmetry.deviation, std::log(10.0) * 0.05, 0.02);

    feedBands(state, 0.8f, now);  // at the resting mean: everything 0.5
    EXPECT_NEAR(state.smoothed().valence, 0.5, 0.05);
    EXPECT_NEAR(state.smoothed().engagement, 0.5, 0.1);
    // AF8 is now 0.2 Bels above AF7, an asymmetry of about 0.46. That is four resting deviations
    // of 0.115, and logistic(4) is about 0.98.
    feedBands(state, 1.0f, now + 0.1);  // far more alpha on the right than at rest
    EXPECT_GT(state.smoothed().valence, 0.95f);
}

TEST(Calibration, LoadedProfileReplacesTheFixedMapping) {
    OscSourceConfig config = bandPower();
    const double alpha = std::pow(10.0, 0.8);
    const double beta = std::pow(10.0, 0.6);
    const double theta = std::pow(10.0, 0.9);
    // The engagement mean is set one deviation (0.1) below what the bands give, so its score is
    // logistic(1). The other two means equal the live values and score 0.5.
    config.profile = CalibrationProfile{
        {std::log(beta / (alpha + theta)) - 0.1, 0.1}, {std::log(beta / alpha), 0.5}, {0.0, 0.2}};
    OscScoreState state(config, {0.5f, 0.5f, 0.5f});
    feedBands(state, 0.8f, 0.0);
    EXPECT_EQ(state.status(), "receiving");
    EXPECT_NEAR(state.smoothed().engagement, logistic(1.0), 1e-6);
    EXPECT_NEAR(state.smoothed().excitement, 0.5, 1e-6);
    EXPECT_NEAR(state.smoothed().valence, 0.5, 1e-6);
}

// Asked for while running (the calibrate command, the window's button): a loaded profile
// gives way to a new recording, which then takes over.
TEST(Calibration, StartedWhileRunningReplacesTheProfileInUse) {
    OscSourceConfig config = bandPower();
    config.profile = CalibrationProfile{{0.0, 1.0}, {0.0, 1.0}, {5.0, 0.1}};
    OscScoreState state(config, {0.5f, 0.5f, 0.5f});
    feedBands(state, 0.8f, 0.0);
    // The live asymmetry is 0, so it lies (0 - 5) / 0.1 = -50 deviations from the mean.
    EXPECT_LT(state.smoothed().valence, 0.01f);  // far below that profile's resting mean
    state.startCalibration(1.0);
    EXPECT_TRUE(state.calibrating());
    // Recording was asked for after the feed at 0.0, so the samples start at 0.1 and run past the
    // one second requested.
    double now = 0.1;
    for (; now < 1.25; now += 0.1) {
        feedBands(state, (static_cast<int>(now * 10) % 2) != 0 ? 0.85f : 0.75f, now);
    }
    ASSERT_TRUE(state.calibration());
    EXPECT_NEAR(state.calibration()->asymmetry.mean, 0.0, 0.1);  // the old one said 5
    feedBands(state, 0.8f, now);
    EXPECT_NEAR(state.smoothed().valence, 0.5, 0.15);
}

}  // namespace
