// OSC input without sockets: the band-power formulas, mapping files, smoothing, the cases that
// mean "no data", and packets a hostile sender might make.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/osc/band_power.h"
#include "core/osc/osc_mapping.h"
#include "core/osc/osc_score_state.h"
#include "osc_packets.h"

namespace {

using namespace emulator;
using headset_test::oscBundle;
using headset_test::OscBytes;
using headset_test::oscFloatAndString;
using headset_test::oscFloats;
using headset_test::oscInt;
using headset_test::oscInts;
using headset_test::oscString;
using testing::HasSubstr;

// Builds OSC packets in memory, hands them to OscScoreState with times the test chooses, and reads
// back scores, status text and drop counters. Formulas, mapping text and address handling are
// checked first, as plain functions. In the state tests feed() delivers a packet and advance()
// moves the clock, after which the scores are read. Smoothing is off except in SmoothingStep, so a
// score shows its new value at once and a held score can be told from a changed one.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The formula under test runs while the table is built, and the test body just compares two
// numbers. In the table the second argument of both index functions is beta: engagementIndex(2, 1,
// 2) is 1 / (2 + 2) = 0.25 and arousalIndex(2, 3) is 3 / 2. Valence has a slope of 4, so ln 4 / 4
// becomes logistic(ln 4) = 0.8.
struct FormulaCase {
    const char* name;
    double got;
    double expected;
};

class Formula : public testing::TestWithParam<FormulaCase> {};

TEST_P(Formula, GivesTheDocumentedValue) {
    EXPECT_NEAR(GetParam().got, GetParam().expected, 1e-12);
}

// logistic(ln 4) = 0.8 and logistic(-ln 4) = 0.2 make the mapping's points easy to check.
INSTANTIATE_TEST_SUITE_P(
    Table, Formula,
    testing::Values(
        FormulaCase{"PowerOfTwoBels", powerFromBels(2.0), 100.0},
        FormulaCase{"PowerOfMinusOneBel", powerFromBels(-1.0), 0.1},
        FormulaCase{"EngagementIndex", engagementIndex(2.0, 1.0, 2.0), 0.25},
        FormulaCase{"ArousalIndex", arousalIndex(2.0, 3.0), 1.5},
        FormulaCase{"AsymmetryRightAlphaHigher", frontalAlphaAsymmetry(1.0, std::exp(1.0)), 1.0},
        FormulaCase{"AsymmetryLeftAlphaHigher", frontalAlphaAsymmetry(4.0, 2.0), -std::log(2.0)},
        FormulaCase{"EngagementAtCentre", engagementScore(0.5), 0.5},
        FormulaCase{"EngagementDoubled", engagementScore(1.0), 0.8},
        FormulaCase{"EngagementHalved", engagementScore(0.25), 0.2},
        FormulaCase{"ExcitementAtCentre", excitementScore(0.7), 0.5},
        FormulaCase{"ExcitementDoubled", excitementScore(1.4), 0.8},
        FormulaCase{"ValenceBalanced", valenceScore(0.0), 0.5},
        FormulaCase{"ValenceApproach", valenceScore(std::log(4.0) / 4.0), 0.8},
        FormulaCase{"ValenceWithdrawal", valenceScore(-std::log(4.0) / 4.0), 0.2}),
    [](const testing::TestParamInfo<FormulaCase>& param) { return param.param.name; });

TEST(OscMap, ReadsRulesWithCommentsRangesAndLooseAddresses) {
    // Blank lines and '#' text, on a line of its own or after a rule, produce no rule, so five
    // lines give three rules.
    const OscMapParse map = parseOscMap(
        "# EEG app\n\n/eeg/focus 1 engagement 0 100  # percent\nmood/valence 0 valence\n"
        "/eeg/calm 0 excitement 1 0\n",
        "app.map");
    ASSERT_EQ(map.error, "");
    // The checks below index the vector, so a wrong size has to end the test here.
    ASSERT_EQ(map.rules.size(), 3u);
    EXPECT_EQ(map.rules[0].address, "/eeg/focus");
    // Arguments are counted from 0, so 1 is the message's second argument.
    EXPECT_EQ(map.rules[0].argument, 1u);
    EXPECT_EQ(map.rules[0].score, ScoreName::Engagement);
    EXPECT_TRUE(map.rules[0].hasRange);
    EXPECT_EQ(map.rules[0].high, 100.0);
    // The file says mood/valence; the missing leading slash is added while parsing, so the rule
    // has the same form as a normalised incoming address.
    EXPECT_EQ(map.rules[1].address, "/mood/valence");
    EXPECT_FALSE(map.rules[1].hasRange);
    EXPECT_EQ(map.rules[2].low, 1.0);  // an inverted range turns the scale over
}

struct BadMap {
    const char* text;
    const char* error;
};

class OscMapError : public testing::TestWithParam<BadMap> {};

// The map name is a label put in front of each message. The full text is compared, including the
// line number, which counts blank and comment lines.
TEST_P(OscMapError, NamesFileLineAndProblem) {
    EXPECT_EQ(parseOscMap(GetParam().text, "my.map").error, GetParam().error);
}

// A rule has three fields, or five with a range, so two and four are both refused. 64 is the first
// index past the end. LOW equal to HIGH is refused because rescaling would divide by HIGH - LOW =
// 0, while LOW above HIGH is allowed. A '*' is an OSC pattern character, and a rule must name one
// exact address. A file without rules is an error about the whole file, so it has no line number.
INSTANTIATE_TEST_SUITE_P(
    Table, OscMapError,
    testing::Values(
        BadMap{"# nothing\n", "my.map: no rules (lines of 'ADDRESS ARGUMENT SCORE [LOW HIGH]')"},
        BadMap{"/a 0 valence\n/b 0\n",
               "my.map:2: expected 'ADDRESS ARGUMENT SCORE [LOW HIGH]', got 2 fields"},
        BadMap{"/a 0 valence 1\n",
               "my.map:1: expected 'ADDRESS ARGUMENT SCORE [LOW HIGH]', got 4 fields"},
        BadMap{"/a x valence\n", "my.map:1: argument 'x' is not an index 0..63"},
        BadMap{"/a 1.5 valence\n", "my.map:1: argument '1.5' is not an index 0..63"},
        BadMap{"/a 64 valence\n", "my.map:1: argument '64' is not an index 0..63"},
        BadMap{"\n\n/a 0 joy\n",
               "my.map:3: unknown score 'joy' (use excitement, engagement or valence)"},
        BadMap{"/a 0 valence 0 0\n", "my.map:1: range '0 0' is empty"},
        BadMap{"/a 0 valence low high\n", "my.map:1: range 'low high' is not two numbers"},
        BadMap{"/a/* 0 valence\n", "my.map:1: '/a/*' is not a plain OSC address"},
        BadMap{"/ 0 valence\n", "my.map:1: '/' is not a plain OSC address"}));

TEST(OscMap, MissingFileIsNamed) {
    EXPECT_EQ(loadOscMap("/nonexistent/a.map").error,
              "/nonexistent/a.map: cannot open the OSC mapping file");
}

// The address as sent, the prefix as configured, and the form in which the two should be compared
// with known addresses.
struct AddressCase {
    const char* address;
    const char* prefix;
    const char* normal;
};

class OscAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(OscAddress, IsNormalised) {
    EXPECT_EQ(normaliseOscAddress(GetParam().address, GetParam().prefix), GetParam().normal);
}

// A prefix is removed just where it ends at a slash, so '/p1' leaves '/p10/garden/valence' alone.
// Slashes missing from the address or trailing on the prefix make no difference. An address
// without the prefix still passes, and one equal to the prefix is kept, since removing it would
// leave nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, OscAddress,
    testing::Values(AddressCase{"/garden/valence", "", "/garden/valence"},
                    AddressCase{"garden/valence", "", "/garden/valence"},
                    AddressCase{"/p1/garden/valence", "/p1", "/garden/valence"},
                    AddressCase{"p1/garden/valence", "p1/", "/garden/valence"},
                    AddressCase{"/garden/valence", "/p1", "/garden/valence"},
                    AddressCase{"/p10/garden/valence", "/p1", "/p10/garden/valence"},
                    AddressCase{"/p1", "/p1", "/p1"}));

// With preset and rules left at their defaults, the state reads the three scores from
// /garden/excitement, /garden/engagement and /garden/valence.
OscSourceConfig mapped(double smoothingSeconds = 0.0) {
    OscSourceConfig config;
    config.smoothingSeconds = smoothingSeconds;
    return config;
}

OscSourceConfig bandPower(const std::string& prefix = "") {
    OscSourceConfig config;
    config.preset = OscPreset::BandPower;
    config.smoothingSeconds = 0.0;
    config.prefix = prefix;
    return config;
}

// Delivers the packet without moving the clock, so the caller must call advance() before reading a
// score. Drop counters can be read straight away.
void feed(OscScoreState& state, const OscBytes& packet, double now) {
    state.receivePacket(packet.data(), packet.size(), now);
}

// The scores travel as three messages and each goes stale on its own, so all three are sent with
// the same time.
void feedAllScores(OscScoreState& state, float value, double now) {
    for (const char* name : {"excitement", "engagement", "valence"}) {
        feed(state, oscFloats(std::string("/garden/") + name, {value}), now);
    }
}

// The expected value is 1 - exp(-after / timeConstant), the response of a first-order filter to a
// step from 0 to 1.
struct StepCase {
    double timeConstant;
    double after;  // seconds since the step
    double expected;
};

class SmoothingStep : public testing::TestWithParam<StepCase> {};

// The scores are at 0 when the input steps to 1; the input is repeated every 50 ms as a sender
// would, so the answer must not depend on how time was cut into steps.
TEST_P(SmoothingStep, FollowsTheExponential) {
    OscScoreState state(mapped(GetParam().timeConstant), {0.0f, 0.0f, 0.0f});
    // 0.05 has no exact binary form, so the quotient may fall just under a whole number; rounding
    // keeps a truncation from losing a step.
    const int steps = static_cast<int>(std::lround(GetParam().after / 0.05));
    // Starts the clock at 0 before any input, so the first pass of the loop covers no elapsed
    // time.
    state.advance(0.0);
    // Both ends are included, so the last pass falls exactly on the time asked for: 2.0 s takes 40
    // steps and 41 passes.
    for (int i = 0; i <= steps; ++i) {
        // Multiplying afresh avoids the rounding error that adding 0.05 over and over would build
        // up.
        const double now = i * 0.05;
        // Repeating the input also keeps it under the 1 s age limit; in the 6 s case a single
        // message would go stale and the scores would hold.
        feedAllScores(state, 1.0f, now);
        state.advance(now);
    }
    EXPECT_NEAR(state.smoothed().valence, GetParam().expected, 1e-5);
    EXPECT_NEAR(state.smoothed().excitement, GetParam().expected, 1e-5);
    // latest() is the target before smoothing, so it is at 1 while smoothed() is still climbing.
    EXPECT_EQ(state.latest().valence, 1.0f);
}

// A score covers about 63% of the step in one time constant, 39% in half of one and 95% in three.
// A time constant of 0 stands for no smoothing: the score is at 1 immediately.
INSTANTIATE_TEST_SUITE_P(Table, SmoothingStep,
                         testing::Values(StepCase{2.0, 2.0, 1.0 - std::exp(-1.0)},
                                         StepCase{2.0, 1.0, 1.0 - std::exp(-0.5)},
                                         StepCase{2.0, 6.0, 1.0 - std::exp(-3.0)},
                                         StepCase{0.5, 1.0, 1.0 - std::exp(-2.0)},
                                         StepCase{0.0, 0.05, 1.0}));

// A packet and the time in seconds at which it arrives.
struct Timed {
    double at;
    OscBytes packet;
};

// Starts the state at 0 s, feeds each packet at its time, and advances the clock to `now`.
void play(OscScoreState& state, const std::vector<Timed>& input, double now) {
    // The packets must be listed in time order, because the clock is moved to each one's time in
    // turn.
    state.advance(0.0);
    for (const Timed& t : input) {
        feed(state, t.packet, t.at);
        // Advancing after each packet lets a good value become the score before a later bad one
        // arrives; that is the value the tests expect to be held.
        state.advance(t.at);
    }
    // This last step ages the data: packets from 0.1 s are 1.1 s old when `now` is 1.2.
    state.advance(now);
}

struct NoDataCase {
    const char* name;
    std::vector<Timed> input;
    double now;
    const char* status;
    float valence;  // held at its last good value when there is no data
};

class NoData : public testing::TestWithParam<NoDataCase> {};

TEST_P(NoData, HoldsTheScoresAndSaysWhy) {
    OscScoreState state(mapped(), {0.5f, 0.5f, 0.5f});
    play(state, GetParam().input, GetParam().now);
    EXPECT_EQ(state.status(), GetParam().status);
    // With no smoothing the score is the sent float itself, or the initial 0.5, so exact equality
    // holds.
    EXPECT_EQ(state.smoothed().valence, GetParam().valence);
}

// The three values differ from each other and from the initial 0.5, so a score that was mixed up
// or never set would show.
const OscBytes kExcitement = oscFloats("/garden/excitement", {0.2f});
const OscBytes kEngagement = oscFloats("/garden/engagement", {0.3f});
const OscBytes kValence = oscFloats("/garden/valence", {0.75f});

// The status takes its shape from who lacks data. One reason shared by all three gives 'no data:
// REASON'; some scores with a shared reason are listed after 'for'; different reasons are given
// score by score in brackets. A bad value stops its score at once, even when a good one came 0.1 s
// earlier, and the next good value brings it back.
INSTANTIATE_TEST_SUITE_P(
    Table, NoData,
    testing::Values(
        NoDataCase{"NothingYet", {}, 0.5, "no data: no message yet", 0.5f},
        NoDataCase{"AllFresh",
                   {{0.1, kExcitement}, {0.1, kEngagement}, {0.1, kValence}},
                   1.0,
                   "receiving",
                   0.75f},
        NoDataCase{"SilentForMoreThanASecond",
                   {{0.1, kExcitement}, {0.1, kEngagement}, {0.1, kValence}},
                   1.2,
                   "no data: no message for more than 1 s",
                   0.75f},
        NoDataCase{"OneScoreStale",
                   {{0.1, kExcitement}, {0.1, kEngagement}, {0.1, kValence}, {1.0, kValence}},
                   1.2,
                   "no data for excitement, engagement: no message for more than 1 s",
                   0.75f},
        NoDataCase{"NotFinite",
                   {{0.1, kValence}, {0.2, oscFloats("/garden/valence", {kNaN})}},
                   0.3,
                   "no data: excitement (no message yet); engagement (no message yet); valence "
                   "(a value that is not finite)",
                   0.75f},
        NoDataCase{"Infinite",
                   {{0.1, kExcitement},
                    {0.1, kEngagement},
                    {0.1, kValence},
                    {0.2, oscFloats("/garden/valence", {kInf})}},
                   0.3,
                   "no data for valence: a value that is not finite",
                   0.75f},
        NoDataCase{"Negative",
                   {{0.1, kExcitement},
                    {0.1, kEngagement},
                    {0.1, kValence},
                    {0.2, oscFloats("/garden/valence", {-0.1f})}},
                   0.3,
                   "no data for valence: a negative value",
                   0.75f},
        NoDataCase{"GoodValueAfterABadOne",
                   {{0.1, kExcitement},
                    {0.1, kEngagement},
                    {0.1, oscFloats("/garden/valence", {-1.0f})},
                    {0.2, oscFloats("/garden/valence", {0.9f})}},
                   0.3,
                   "receiving",
                   0.9f}),
    [](const testing::TestParamInfo<NoDataCase>& param) { return param.param.name; });

TEST(OscScores, MappingFileRescalesAndClamps) {
    OscSourceConfig config = mapped();
    config.rules =
        parseOscMap("/eeg/focus 1 engagement 0 100\n/eeg/calm 0 valence 1 0\n", "m").rules;
    OscScoreState state(config, {0.5f, 0.5f, 0.5f});
    // Argument 1 is 25 on a scale of 0 to 100, giving 0.25; the 7 in argument 0 is ignored. The
    // address has no leading slash and must still match its rule.
    feed(state, oscFloats("eeg/focus", {7.0f, 25.0f}), 0.0);
    // The range runs from 1 down to 0, so 0.25 becomes (0.25 - 1) / (0 - 1) = 0.75.
    feed(state, oscFloats("/eeg/calm", {0.25f}), 0.0);
    state.advance(0.0);
    EXPECT_EQ(state.smoothed().engagement, 0.25f);
    EXPECT_EQ(state.smoothed().valence, 0.75f);
    // 250 rescales to 2.5, which is limited to 1.
    feed(state, oscFloats("/eeg/focus", {0.0f, 250.0f}), 0.1);
    state.advance(0.1);
    EXPECT_EQ(state.smoothed().engagement, 1.0f);
    feed(state, oscFloats("/eeg/focus", {0.0f}), 0.2);  // argument 1 is missing
    // The drop is counted on receipt, so no advance() is needed before reading it.
    EXPECT_EQ(state.drops().wrongCount, 1u);
}

// A mapping rule reads its argument whatever else the message carries.
TEST(OscScores, MappingFileReadsItsArgumentOfALongerMessage) {
    OscSourceConfig config = mapped();
    // Two rules share one address. Each looks up its own argument, so one can succeed while the
    // other fails on the same message.
    config.rules = parseOscMap("/mood 0 valence\n/mood 2 excitement\n", "m").rules;
    OscScoreState state(config, {0.5f, 0.5f, 0.5f});
    feed(state, oscFloatAndString("/mood", 0.9f, "x"), 0.0);
    state.advance(0.0);
    EXPECT_EQ(state.smoothed().valence, 0.9f);
    EXPECT_EQ(state.drops().wrongCount, 1u);  // argument 2, for excitement, is missing
    // The string is argument 1, which no rule reads, so its type is not an error.
    EXPECT_EQ(state.drops().wrongTypes, 0u);
    // Arguments 0 and 2 are taken, and the 7 and 3 between and after them are passed over.
    feed(state, oscFloats("/mood", {0.25f, 7.0f, 0.75f, 3.0f}), 0.1);
    state.advance(0.1);
    EXPECT_EQ(state.smoothed().valence, 0.25f);
    EXPECT_EQ(state.smoothed().excitement, 0.75f);
}

// Four sensors: TP9, AF7, AF8, TP10, in Bels.
struct Sensors {
    std::vector<float> bels;
};

// Theta and beta are fixed, so tests steer the scores through alpha alone. The root must end in a
// slash, because band names are appended directly. The clock is left to the caller.
void feedBands(OscScoreState& state, const std::string& root, double now,
               const std::vector<float>& alpha) {
    feed(state, oscFloats(root + "theta_absolute", {0.9f, 0.9f, 0.9f, 0.9f}), now);
    feed(state, oscFloats(root + "alpha_absolute", alpha), now);
    feed(state, oscFloats(root + "beta_absolute", {0.6f, 0.6f, 0.6f, 0.6f}), now);
}

TEST(OscBandPower, ScoresFollowTheFormulasOverSensorsInContact) {
    // A configured prefix is optional on incoming addresses, and so is the leading slash; all
    // three roots must give the same scores.
    for (const char* root : {"/muse/elements/", "muse/elements/", "/p1/muse/elements/"}) {
        // A new state for each root, so scores from the previous root cannot hide one that is not
        // recognised.
        OscScoreState state(bandPower("/p1"), {0.5f, 0.5f, 0.5f});
        feedBands(state, root, 0.0, {0.8f, 0.7f, 1.0f, 0.8f});
        state.advance(0.0);
        EXPECT_EQ(state.status(), "receiving") << root;
        const double theta = std::pow(10.0, 0.9);
        const double beta = std::pow(10.0, 0.6);
        // The mean of the four powers for 0.8, 0.7, 1.0 and 0.8 Bels, about 6.91. With beta near
        // 3.98 and theta near 7.94 the engagement index is about 0.27 and the arousal index about
        // 0.58.
        const double alpha = (2 * std::pow(10.0, 0.8) + std::pow(10.0, 0.7) + 10.0) / 4;
        const Scores s = state.smoothed();
        EXPECT_NEAR(s.engagement, engagementScore(beta / (alpha + theta)), 1e-6) << root;
        EXPECT_NEAR(s.excitement, excitementScore(beta / alpha), 1e-6) << root;
        // Valence compares AF8 with AF7: ln(10^1.0 / 10^0.7) = 0.3 * ln 10, about 0.69.
        EXPECT_NEAR(s.valence, valenceScore(std::log(10.0) * 0.3), 1e-6) << root;
        EXPECT_GT(s.valence, 0.7f);  // more alpha on the right: a good mood
    }
}

TEST(OscBandPower, SensorOffTheSkinIsLeftOutOfTheMean) {
    OscScoreState state(bandPower(), {0.5f, 0.5f, 0.5f});
    // A 4 marks a sensor without contact, while the 2 on AF8 still counts as usable.
    feed(state, oscFloats("/muse/elements/horseshoe", {4.0f, 1.0f, 2.0f, 1.0f}), 0.0);
    // TP9's 3.0 Bels is a power of 1000 against about 6.3 on the others. Were it included, the
    // mean would be about 255 and excitement would be far off.
    feedBands(state, "/muse/elements/", 0.0, {3.0f, 0.8f, 0.8f, 0.8f});  // TP9 alone is off
    state.advance(0.0);
    EXPECT_NEAR(state.smoothed().excitement,
                excitementScore(std::pow(10.0, 0.6) / std::pow(10.0, 0.8)), 1e-6);
    // AF7 and AF8 are equal, and losing TP9 does not matter because valence reads just those two.
    EXPECT_NEAR(state.smoothed().valence, 0.5f, 1e-6);
}

// One situation in which at least valence has no data, with the exact status that explains it.
struct BandNoDataCase {
    const char* name;
    std::vector<OscBytes> before;  // sent before the bands
    std::vector<float> alpha;
    const char* status;
};

class BandNoData : public testing::TestWithParam<BandNoDataCase> {};

TEST_P(BandNoData, HoldsTheScoresAndSaysWhy) {
    OscScoreState state(bandPower(), {0.5f, 0.5f, 0.5f});
    // Contact reports go in first, so the state already knows which sensors are off when it works
    // out scores from the bands.
    for (const OscBytes& packet : GetParam().before) {
        feed(state, packet, 0.0);
    }
    feedBands(state, "/muse/elements/", 0.0, GetParam().alpha);
    state.advance(0.0);
    EXPECT_EQ(state.status(), GetParam().status);
    // Valence lacks data in every row, so it must keep its starting value.
    EXPECT_EQ(state.smoothed().valence, 0.5f);
}

// AF8 is well above AF7, which would push valence far over 0.5; a valence still at 0.5 therefore
// shows that it was held.
const std::vector<float> kAlpha = {0.8f, 0.7f, 1.0f, 0.8f};

// Horseshoe values come in the order TP9, AF7, AF8, TP10. Losing AF8 stops valence alone, because
// the other scores average the sensors that remain. One averaged alpha has no left and right to
// compare, so it stops valence as well. A missing forehead contact or an alpha that is not finite
// stops all three, and the shared reason is given once.
INSTANTIATE_TEST_SUITE_P(
    Table, BandNoData,
    testing::Values(
        BandNoDataCase{"AF8Off",
                       {oscFloats("/muse/elements/horseshoe", {1, 1, 4, 1})},
                       kAlpha,
                       "no data for valence: bad contact on AF8"},
        BandNoDataCase{"FrontalSensorsOff",
                       {oscFloats("/muse/elements/horseshoe", {1, 4, 4, 1})},
                       kAlpha,
                       "no data for valence: bad contact on AF7 and AF8"},
        BandNoDataCase{"EverySensorOff",
                       {oscFloats("/muse/elements/horseshoe", {4, 4, 4, 4})},
                       kAlpha,
                       "no data: excitement (bad contact on every sensor); engagement (bad "
                       "contact on every sensor); valence (bad contact on AF7 and AF8)"},
        BandNoDataCase{"NotTouchingTheForehead",
                       {oscInt("/muse/elements/touching_forehead", 0)},
                       kAlpha,
                       "no data: the headset is not touching the forehead"},
        BandNoDataCase{"AverageAlphaOnly",
                       {},
                       {0.8f},
                       "no data for valence: valence needs alpha per sensor, got one average"},
        BandNoDataCase{"AlphaNotFinite",
                       {},
                       {0.8f, kNaN, 1.0f, 0.8f},
                       "no data: a band power that is not finite"}),
    [](const testing::TestParamInfo<BandNoDataCase>& param) { return param.param.name; });

TEST(OscBandPower, ContactComingBackBringsTheDataBack) {
    OscScoreState state(bandPower(), {0.5f, 0.5f, 0.5f});
    // The contact flag is sent as a float here and as an integer below; both types must be
    // understood.
    feed(state, oscFloats("/muse/elements/touching_forehead", {0.0f}), 0.0);
    feedBands(state, "/muse/elements/", 0.0, kAlpha);
    state.advance(0.0);
    EXPECT_FALSE(state.anyData());
    feed(state, oscInt("/muse/elements/touching_forehead", 1), 0.1);
    feedBands(state, "/muse/elements/", 0.1, kAlpha);
    state.advance(0.1);
    EXPECT_EQ(state.status(), "receiving");
    // The bands are 1.2 s old by now. Because a message has just arrived, the status has to name
    // the stale bands and cannot say that no message came.
    feed(state, oscFloats("/muse/elements/horseshoe", {1, 1, 1, 1}), 1.3);
    state.advance(1.3);  // contact reports alone do not keep the bands fresh
    EXPECT_EQ(state.status(),
              "no data: excitement (no alpha or beta for more than 1 s); engagement (no theta, "
              "alpha or beta for more than 1 s); valence (no alpha for more than 1 s)");
}

// Band powers are averaged over sensors as powers (10^x), not as Bels: 0 and 2 Bels average to
// 50.5, not to 10.
TEST(OscBandPower, SensorsAreAveragedAsPowers) {
    OscScoreState state(bandPower(), {0.5f, 0.5f, 0.5f});
    // A single value is taken as an average over the sensors, which is enough for theta and beta.
    feed(state, oscFloats("/muse/elements/theta_absolute", {1.0f}), 0.0);
    feed(state, oscFloats("/muse/elements/alpha_absolute", {0.0f, 2.0f, 0.0f, 2.0f}), 0.0);
    feed(state, oscFloats("/muse/elements/beta_absolute", {2.0f}), 0.0);
    state.advance(0.0);
    // Alpha is (1 + 100 + 1 + 100) / 4 = 50.5, so the index is about 1.98; averaging Bels would
    // have made it 10.
    EXPECT_NEAR(state.smoothed().excitement, excitementScore(100.0 / 50.5), 1e-6);
    EXPECT_NEAR(state.smoothed().engagement, engagementScore(100.0 / (50.5 + 10.0)), 1e-6);
}

// Engagement and excitement from feedBands with kAlpha.
double bandsEngagement() {
    const double alpha = (2 * std::pow(10.0, 0.8) + std::pow(10.0, 0.7) + 10.0) / 4;
    return engagementScore(std::pow(10.0, 0.6) / (alpha + std::pow(10.0, 0.9)));
}

double bandsExcitement() {
    const double alpha = (2 * std::pow(10.0, 0.8) + std::pow(10.0, 0.7) + 10.0) / 4;
    return excitementScore(std::pow(10.0, 0.6) / alpha);
}

// A timed sequence of bands, the moment to look, and what status and engagement should be then.
struct BandCase {
    const char* name;
    std::vector<Timed> input;
    double now;
    const char* status;
    bool engagementFromBands;  // held at what the bands gave; else still the initial 0.5
};

class BandFreshness : public testing::TestWithParam<BandCase> {};

// A score needs fresh data in every band it reads, and only in those: a band that is not
// finite, or too old, holds the scores that use it and is named.
TEST_P(BandFreshness, HoldsOnlyTheScoresThatUseTheBand) {
    OscScoreState state(bandPower(), {0.5f, 0.5f, 0.5f});
    play(state, GetParam().input, GetParam().now);
    EXPECT_EQ(state.status(), GetParam().status);
    // Engagement is the score to check because it reads theta, alpha and beta, so a fault in any
    // of them holds it. The flag tells a score held after good data from one that was never worked
    // out.
    EXPECT_NEAR(state.smoothed().engagement,
                GetParam().engagementFromBands ? bandsEngagement() : 0.5, 1e-6);
}

// These carry the same values as feedBands(), so bandsEngagement() gives the expected score for
// them too.
const OscBytes kTheta = oscFloats("/muse/elements/theta_absolute", {0.9f, 0.9f, 0.9f, 0.9f});
// kAlpha must stay defined above this line: objects at namespace scope in one file are initialised
// from top to bottom.
const OscBytes kAlphaBands = oscFloats("/muse/elements/alpha_absolute", kAlpha);
const OscBytes kBeta = oscFloats("/muse/elements/beta_absolute", {0.6f, 0.6f, 0.6f, 0.6f});

// Gives several packets the same arrival time, keeping their order.
std::vector<Timed> at(double time, const std::vector<OscBytes>& packets) {
    std::vector<Timed> timed;
    for (const OscBytes& packet : packets) {
        timed.push_back({time, packet});
    }
    return timed;
}

// Lets the table join sequences with a plus. The right side is appended without sorting, so it
// must hold the later times that play() relies on.
std::vector<Timed> operator+(std::vector<Timed> a, const std::vector<Timed>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Status wording separates a band that never came ('yet') from one that stopped ('for more than 1
// s'). One infinite sensor value spoils the whole beta band, whereas a bad delta changes nothing
// because no score reads it. In OnlyBetaKeepsComing the look is at 1.3: beta is 0.1 s old, theta
// and alpha 1.3 s. When everything stops, the general 'no message' reason replaces the list of
// bands.
INSTANTIATE_TEST_SUITE_P(
    Table, BandFreshness,
    testing::Values(
        BandCase{"AllFresh", at(0.0, {kTheta, kAlphaBands, kBeta}), 0.5, "receiving", true},
        BandCase{"ThetaNotFinite",
                 at(0.0, {kTheta, kAlphaBands, kBeta}) +
                     at(0.1, {oscFloats("/muse/elements/theta_absolute", {kNaN})}),
                 0.2, "no data for engagement: a band power that is not finite", true},
        BandCase{"BetaNotFinite",
                 at(0.0, {kTheta, kAlphaBands, kBeta}) +
                     at(0.1, {oscFloats("/muse/elements/beta_absolute", {1, kInf, 1, 1})}),
                 0.2, "no data for excitement, engagement: a band power that is not finite", true},
        BandCase{"DeltaNotFiniteIsNotUsed",
                 at(0.0, {kTheta, kAlphaBands, kBeta}) +
                     at(0.1, {oscFloats("/muse/elements/delta_absolute", {kNaN})}),
                 0.2, "receiving", true},
        BandCase{"OnlyBetaKeepsComing",
                 at(0.0, {kTheta, kAlphaBands, kBeta}) + at(0.6, {kBeta}) + at(1.2, {kBeta}), 1.3,
                 "no data: excitement (no alpha for more than 1 s); engagement (no theta or alpha "
                 "for more than 1 s); valence (no alpha for more than 1 s)",
                 true},
        BandCase{"ThetaStops",
                 at(0.0, {kTheta, kAlphaBands, kBeta}) + at(0.6, {kAlphaBands, kBeta}) +
                     at(1.2, {kAlphaBands, kBeta}),
                 1.3, "no data for engagement: no theta for more than 1 s", true},
        BandCase{"ThetaNeverCame", at(0.0, {kAlphaBands, kBeta}), 0.5,
                 "no data for engagement: no theta yet", false},
        BandCase{"EverythingStops", at(0.0, {kTheta, kAlphaBands, kBeta}), 1.3,
                 "no data: no message for more than 1 s", true}),
    [](const testing::TestParamInfo<BandCase>& param) { return param.param.name; });

// One way of losing contact, the matching report of its return, and whether the bands received in
// between should be used.
struct ContactReturnCase {
    const char* name;
    OscBytes lost;
    OscBytes back;
    double backAt;  // the bands came at 0.2, during bad contact
    bool used;
};

class ContactReturn : public testing::TestWithParam<ContactReturnCase> {};

// Bands that came during bad contact are used at once when contact comes back if they are under
// 1 s old, else discarded: the scores hold until fresh bands come.
TEST_P(ContactReturn, UsesBandsUnderASecondOldAndDiscardsOlderOnes) {
    OscScoreState state(bandPower(), {0.5f, 0.5f, 0.5f});
    feed(state, GetParam().lost, 0.0);
    state.advance(0.0);
    feedBands(state, "/muse/elements/", 0.2, kAlpha);
    state.advance(0.2);
    // The bands have arrived, but bad contact keeps them from giving any score.
    EXPECT_FALSE(state.anyData());
    // Just the contact report is sent, so any score that follows must come from the bands stored
    // at 0.2.
    feed(state, GetParam().back, GetParam().backAt);
    state.advance(GetParam().backAt);
    if (GetParam().used) {
        EXPECT_EQ(state.status(), "receiving");
        EXPECT_NEAR(state.smoothed().excitement, bandsExcitement(), 1e-6);
        EXPECT_NEAR(state.smoothed().engagement, bandsEngagement(), 1e-6);
    } else {
        // Contact is good again, so the reason given must now be the age of the bands.
        EXPECT_EQ(state.status(),
                  "no data: excitement (no alpha or beta for more than 1 s); engagement (no "
                  "theta, alpha or beta for more than 1 s); valence (no alpha for more than 1 s)");
        // latest() is checked too, since old bands must not become the target that smoothing moves
        // towards.
        for (const Scores& scores : {state.smoothed(), state.latest()}) {
            EXPECT_EQ(scores.excitement, 0.5f);
            EXPECT_EQ(scores.engagement, 0.5f);
            EXPECT_EQ(scores.valence, 0.5f);
        }
    }
}

// Contact can be lost in two ways, through the forehead flag or through all four sensor readings,
// and the table tries both.
const OscBytes kNotTouching = oscInt("/muse/elements/touching_forehead", 0);
const OscBytes kTouching = oscInt("/muse/elements/touching_forehead", 1);
const OscBytes kAllOff = oscFloats("/muse/elements/horseshoe", {4, 4, 4, 4});
const OscBytes kAllGood = oscFloats("/muse/elements/horseshoe", {1, 1, 1, 1});

// Contact returning at 0.9 finds bands 0.7 s old, which are used; at 1.5 they are 1.3 s old and
// are discarded.
INSTANTIATE_TEST_SUITE_P(
    Table, ContactReturn,
    testing::Values(ContactReturnCase{"TouchingAgainAfterAMoment", kNotTouching, kTouching, 0.9,
                                      true},
                    ContactReturnCase{"TouchingAgainTooLate", kNotTouching, kTouching, 1.5, false},
                    ContactReturnCase{"SensorsBackAfterAMoment", kAllOff, kAllGood, 0.9, true},
                    ContactReturnCase{"SensorsBackTooLate", kAllOff, kAllGood, 1.5, false}),
    [](const testing::TestParamInfo<ContactReturnCase>& param) { return param.param.name; });

// Works on a copy, so a shared packet such as kValence stays whole. The count must not exceed the
// packet's size, because the unsigned subtraction would wrap round to a huge length. Cutting 4
// bytes from kValence removes its float but leaves the type tag that promises one.
OscBytes withoutLastBytes(OscBytes bytes, std::size_t count) {
    bytes.resize(bytes.size() - count);
    return bytes;
}

// Depth 0 is the bare message, and each pass wraps the result in one more bundle. The message
// holds a valid valence, so a score of 0.1 shows that the innermost level was read.
OscBytes nestedBundles(int depth) {
    OscBytes packet = oscFloats("/garden/valence", {0.1f});
    for (int i = 0; i < depth; ++i) {
        packet = oscBundle({packet});
    }
    return packet;
}

// The member pointer selects which OscDrops counter the packet should raise, so one test body
// serves every kind of drop.
struct HostileCase {
    const char* name;
    OscPreset preset;
    OscBytes packet;
    std::size_t OscDrops::*counter;
    std::size_t count;
};

class HostilePacket : public testing::TestWithParam<HostileCase> {};

// Each is counted where it belongs, changes nothing, and a good message still gets through.
TEST_P(HostilePacket, IsCountedAndChangesNothing) {
    OscSourceConfig config = GetParam().preset == OscPreset::BandPower ? bandPower() : mapped();
    OscScoreState state(config, {0.5f, 0.5f, 0.5f});
    feed(state, GetParam().packet, 0.0);
    state.advance(0.0);
    EXPECT_EQ(state.drops().*GetParam().counter, GetParam().count);
    // The total equals the expected count as well, which shows that no other counter moved.
    EXPECT_EQ(state.drops().total(), GetParam().count);
    EXPECT_EQ(state.smoothed().valence, 0.5f);
    feed(state, kValence, 0.1);
    state.advance(0.1);
    // kValence is a score message that just the mapped setup reads; with band power the packet
    // cannot set valence.
    if (GetParam().preset == OscPreset::Mapped) {
        EXPECT_EQ(state.smoothed().valence, 0.75f);
    }
}

// The address matches no score, and an unknown address is not itself counted as a drop, so the
// count reflects the message limit alone.
std::vector<OscBytes> manyMessages(std::size_t count) {
    return std::vector<OscBytes>(count, oscFloats("/elsewhere", {0.1f}));
}

// OSC data comes in units of four bytes, with strings ended by a zero: three bytes are not a whole
// unit, and '/abc' has no end. The oversized packet is 4 bytes over the limit, so its length is
// still a multiple of four and size is its one fault. Going 36 messages over the limit counts 36
// drops, but nesting too deep counts once for the bundle.
INSTANTIATE_TEST_SUITE_P(
    Table, HostilePacket,
    testing::Values(
        HostileCase{"Empty", OscPreset::Mapped, {}, &OscDrops::malformed, 1},
        HostileCase{"NotAWholeWord", OscPreset::Mapped, {'/', 'a', 0}, &OscDrops::malformed, 1},
        HostileCase{
            "AddressNeverEnds", OscPreset::Mapped, {'/', 'a', 'b', 'c'}, &OscDrops::malformed, 1},
        HostileCase{"ArgumentCutShort", OscPreset::Mapped, withoutLastBytes(kValence, 4),
                    &OscDrops::malformed, 1},
        HostileCase{"Oversized", OscPreset::Mapped, OscBytes(kMaxOscPacketBytes + 4, 0),
                    &OscDrops::oversized, 1},
        HostileCase{"BundleElementLongerThanTheBundle", OscPreset::Mapped,
                    [] {
                        OscBytes b = oscBundle({oscFloats("/garden/valence", {0.1f})});
                        // An OSC bundle starts with 8 bytes of name and 8 of time tag, so bytes 16
                        // to 19 hold the first element's size, highest byte first. Changing the
                        // last one turns 24 into 240, far past the end of the packet.
                        b[19] = 0xf0;
                        return b;
                    }(),
                    &OscDrops::malformed, 1},
        HostileCase{"BundleHeaderCutShort", OscPreset::Mapped,
                    OscBytes{'#', 'b', 'u', 'n', 'd', 'l', 'e', 0}, &OscDrops::malformed, 1},
        HostileCase{"BundlesNestedTooDeep", OscPreset::Mapped,
                    nestedBundles(kMaxOscBundleDepth + 1), &OscDrops::excess, 1},
        HostileCase{"TooManyMessagesInABundle", OscPreset::Mapped,
                    oscBundle(manyMessages(kMaxOscMessagesPerPacket + 36)), &OscDrops::excess, 36},
        HostileCase{"StringForAScore", OscPreset::Mapped, oscString("/garden/valence", "high"),
                    &OscDrops::wrongTypes, 1},
        HostileCase{"NoArgument", OscPreset::Mapped, oscFloats("/garden/valence", {}),
                    &OscDrops::wrongCount, 1},
        // The scores preset takes one number: more arguments are not read as the first.
        HostileCase{"TwoFloatsForAScore", OscPreset::Mapped,
                    oscFloats("/garden/valence", {0.9f, 0.9f}), &OscDrops::wrongCount, 1},
        HostileCase{"TwoIntegersForAScore", OscPreset::Mapped, oscInts("/garden/valence", {1, 1}),
                    &OscDrops::wrongCount, 1},
        HostileCase{"NumberAndStringForAScore", OscPreset::Mapped,
                    oscFloatAndString("/garden/valence", 0.7f, "x"), &OscDrops::wrongCount, 1},
        HostileCase{"NaNScore", OscPreset::Mapped, oscFloats("/garden/valence", {kNaN}),
                    &OscDrops::notFinite, 1},
        HostileCase{"ThreeSensors", OscPreset::BandPower,
                    oscFloats("/muse/elements/alpha_absolute", {1, 1, 1}), &OscDrops::wrongCount,
                    1},
        HostileCase{"HorseshoeOfOne", OscPreset::BandPower,
                    oscFloats("/muse/elements/horseshoe", {1}), &OscDrops::wrongCount, 1},
        HostileCase{"BandAsString", OscPreset::BandPower,
                    oscString("/muse/elements/beta_absolute", "x"), &OscDrops::wrongTypes, 1},
        HostileCase{"InfiniteHorseshoe", OscPreset::BandPower,
                    oscFloats("/muse/elements/horseshoe", {1, kInf, 1, 1}), &OscDrops::notFinite,
                    1}),
    [](const testing::TestParamInfo<HostileCase>& param) { return param.param.name; });

TEST(OscBundles, NestedToTheLimitAreRead) {
    // The other side of the BundlesNestedTooDeep case: exactly the maximum depth is still read,
    // and one level more is dropped.
    OscScoreState state(mapped(), {0.5f, 0.5f, 0.5f});
    feed(state, nestedBundles(kMaxOscBundleDepth), 0.0);
    state.advance(0.0);
    EXPECT_EQ(state.drops().total(), 0u);
    EXPECT_EQ(state.smoothed().valence, 0.1f);
}

TEST(OscFlood, MessagesOverTheBudgetAreDroppedUntilTheNextSecond) {
    OscSourceConfig config = mapped();
    config.maxMessagesPerSecond = 100;
    OscScoreState state(config, {0.5f, 0.5f, 0.5f});
    for (int i = 0; i < 150; ++i) {
        // The first 100 messages say 0.25 and the other 50 say 0.9, so the score shows that the
        // late ones were dropped and the early ones kept.
        feed(state, oscFloats("/garden/valence", {i < 100 ? 0.25f : 0.9f}), 3.5);
    }
    state.advance(3.5);
    EXPECT_EQ(state.drops().flood, 50u);
    EXPECT_EQ(state.smoothed().valence, 0.25f);
    // Just half a second after the burst, but in the next whole second, so the budget is new; a
    // limit that waited a full second after the burst would still drop this message.
    feed(state, kValence, 4.0);
    state.advance(4.0);
    EXPECT_EQ(state.smoothed().valence, 0.75f);
    // The description names the one counter that is not zero.
    EXPECT_EQ(state.drops().describe(), "50 over the rate limit");
}

}  // namespace
