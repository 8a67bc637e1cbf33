// The emulator's parsers and score sources, without sockets or a window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/console_command.h"
#include "core/emulator_options.h"
#include "core/score_board.h"
#include "core/score_drivers.h"
#include "core/text_lines.h"
#include "core/timeline.h"

namespace {

using namespace emulator;
using testing::HasSubstr;

// Feeds the text to the stream parser under the fixed name walk.tl. No file is opened; the name is
// there because the parser puts it at the front of its messages, and the tables below compare
// whole messages.
TimelineParse parse(const std::string& text) {
    std::istringstream in(text);
    return parseTimeline(in, "walk.tl");
}

// An empty `words` means the line holds nothing to act on, which is how blank lines and pure
// comments are expected to come out.
struct WordsCase {
    const char* line;
    std::vector<std::string> words;
};

class LineWords : public testing::TestWithParam<WordsCase> {};

// Timelines, mapping files, profiles and typed commands all split their lines here.
TEST_P(LineWords, StopAtTheCommentAndSplitAtWhiteSpace) {
    EXPECT_EQ(lineWords(GetParam().line), GetParam().words);
}

// Carriage return counts as white space, so a line from a CRLF file gives the same words as one
// without it. A # ends the line even in the middle of a word: "0 0.1#no space..." gives 0 and 0.1,
// with nothing of the comment stuck to the number.
INSTANTIATE_TEST_SUITE_P(
    Table, LineWords,
    testing::Values(WordsCase{"", {}}, WordsCase{" \t\r", {}}, WordsCase{"# all comment", {}},
                    WordsCase{"set valence 0.5", {"set", "valence", "0.5"}},
                    WordsCase{"\t/eeg/focus  1\tengagement\r", {"/eeg/focus", "1", "engagement"}},
                    WordsCase{"0 0.1#no space before the comment", {"0", "0.1"}}));

// takeLine shortens the view it is given, so repeated calls walk through the text. The blank line
// in the middle also returns "", so an empty result does not mean the end; a loop has to test
// whether the view itself is empty. The last line needs no newline to be returned.
TEST(TextLines, TakeLineLeavesTheRestAfterTheNewline) {
    std::string_view text = "first\n\nlast";
    EXPECT_EQ(takeLine(text), "first");
    EXPECT_EQ(takeLine(text), "");
    EXPECT_EQ(takeLine(text), "last");
    EXPECT_TRUE(text.empty());
}

TEST(Timeline, ReadsPointsSkippingCommentsAndBlankLines) {
    // Five lines go in and three points come out. The third data form to keep working is the mixed
    // one: leading spaces, a trailing comment and a CRLF ending on the same line.
    const TimelineParse t = parse(
        "# time excitement engagement valence\n"
        "\n"
        "0   0.1 0.2 0.3\n"
        "  2.5 1 0 0.5   # peak\r\n"
        "10 0 0 0\n");
    // These two assertions end the test on a failed parse, so that points[1] below is not read
    // from a vector that is too short.
    ASSERT_EQ(t.error, "");
    ASSERT_EQ(t.points.size(), 3u);
    // Exact comparison works here because 2.5, 1 and 0.5 have exact binary representations.
    EXPECT_EQ(t.points[1].time, 2.5);
    EXPECT_EQ(t.points[1].scores.excitement, 1.0f);
    EXPECT_EQ(t.points[1].scores.valence, 0.5f);
}

struct BadTimeline {
    const char* text;
    const char* error;  // the whole message, file name and line number included
};

class TimelineError : public testing::TestWithParam<BadTimeline> {};

TEST_P(TimelineError, NamesFileLineAndProblem) {
    const TimelineParse t = parse(GetParam().text);
    EXPECT_EQ(t.error, GetParam().error);
    EXPECT_TRUE(t.points.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimelineError,
    testing::Values(
        BadTimeline{"0 0 0 0\n1 0.5 0.5\n",
                    "walk.tl:2: expected 4 numbers (time excitement engagement valence), found 3 "
                    "fields"},
        BadTimeline{"# a\n0 0 0 0 0\n",
                    "walk.tl:2: expected 4 numbers (time excitement "
                    "engagement valence), found 5 fields"},
        BadTimeline{"0 0 zero 0\n", "walk.tl:1: 'zero' is not a number"},
        BadTimeline{"0 0 0 nan\n", "walk.tl:1: 'nan' is not a number"},
        BadTimeline{"0 0 0 0\n1 0 1.5 0\n", "walk.tl:2: engagement 1.5 is outside 0..1"},
        BadTimeline{"0 -0.1 0 0\n", "walk.tl:1: excitement -0.1 is outside 0..1"},
        BadTimeline{"-1 0 0 0\n", "walk.tl:1: time -1 is negative"},
        BadTimeline{"0 0 0 0\n5 0 0 0\n5 1 1 1\n",
                    "walk.tl:3: time 5 does not come after the previous time 5"},
        BadTimeline{"# only comments\n\n",
                    "walk.tl: no timeline points (lines of: time excitement engagement valence)"}));

TEST(Timeline, LongLineIsRejectedWithItsNumber) {
    // The limit applies to the raw line, before it is split. Without the 5000 spaces, "1 0 0 0"
    // would be a valid second point, so nothing but the length can cause this error. The good
    // first line makes sure the reported number is counted and not fixed at 1.
    const TimelineParse t = parse("0 0 0 0\n" + std::string(5000, ' ') + "1 0 0 0\n");
    EXPECT_EQ(t.error, "walk.tl:2: line longer than 1024 characters");
}

TEST(Timeline, MissingFileIsReported) {
    // The path takes the place of walk.tl in the message, and there is no line number because
    // nothing was read.
    EXPECT_EQ(loadTimeline("/nonexistent/walk.tl").error,
              "/nonexistent/walk.tl: cannot open the timeline file");
}

// Covers the four places a time can fall: before the first point, between two, after the last, and
// after the last with looping. In the looping case the wrapped time 2.5 lies (2.5 - 1) / (3 - 1) =
// 0.75 of the way between the points, so excitement going from 0 to 1 gives 0.75.
TEST(Timeline, SamplingInterpolatesHoldsAndLoops) {
    // The first point is at 1.0 and not at 0, which leaves a stretch before it to sample.
    // Excitement rises, engagement falls and valence stays level, so mixed-up fields or a reversed
    // weight would show.
    const std::vector<TimelinePoint> points = {{1.0, {0.0f, 1.0f, 0.2f}},
                                               {3.0, {1.0f, 0.0f, 0.2f}}};
    // Before the first point its scores are held; nothing is extrapolated backwards from the
    // slope.
    const Scores before = sampleTimeline(points, 0.0, false);
    EXPECT_EQ(before.excitement, 0.0f);
    // Time 2 is (2 - 1) / (3 - 1) = 0.5 of the way, so both the rising and the falling score are
    // at 0.5.
    const Scores middle = sampleTimeline(points, 2.0, false);
    EXPECT_FLOAT_EQ(middle.excitement, 0.5f);
    EXPECT_FLOAT_EQ(middle.engagement, 0.5f);
    EXPECT_FLOAT_EQ(middle.valence, 0.2f);
    // Without looping, the last point's scores are held for as long as the time runs on.
    EXPECT_EQ(sampleTimeline(points, 100.0, false).excitement, 1.0f);
    // Looping wraps at the last point's time: 3 + 2.5 plays like 2.5.
    EXPECT_FLOAT_EQ(sampleTimeline(points, 5.5, true).excitement, 0.75f);
}

TEST(RandomWalk, StaysWithinBoundsAndRepeatsForASeed) {
    // Both boards need the same starting scores, as the walks are compared through them. Two of
    // the scores start right on a bound, so the limits are tested from the first step.
    ScoreBoard a({0.0f, 1.0f, 0.5f});
    ScoreBoard b({0.0f, 1.0f, 0.5f});
    RandomWalkDriver walkA(7);
    RandomWalkDriver walkB(7);
    bool moved = false;
    // Both walks get the same series of arguments, 0.5, 1.0 and so on up to 2500. Repeating a run
    // takes the same calls as well as the same seed.
    for (int step = 1; step <= 5000; ++step) {
        // Long strides push the walk across the bounds often.
        walkA.advance(step * 0.5, a);
        walkB.advance(step * 0.5, b);
        const Scores s = a.get();
        for (float v : {s.excitement, s.engagement, s.valence}) {
            // Written as a condition that must hold, so NaN fails too: both comparisons with NaN
            // are false. ASSERT ends the test at the first bad step instead of reporting
            // thousands.
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
        }
        // Compared for exact equality, because the same seed must give the same values and not
        // just similar ones.
        ASSERT_EQ(s.valence, b.get().valence);
        moved = moved || s.valence != 0.5f;
    }
    // A driver that did nothing would pass both checks above, since an untouched board is in range
    // and equal to its twin.
    EXPECT_TRUE(moved);
}

TEST(ScoreBoard, KeepsScoresValidWhateverItIsGiven) {
    ScoreBoard board({0.5f, 0.5f, 0.5f});
    // Each score gets its own kind of bad input, and they are handled one by one: -3 becomes 0, 7
    // becomes 1, and NaN, which has no nearest bound, leaves the old 0.5 in place.
    board.set({-3.0f, 7.0f, std::numeric_limits<float>::quiet_NaN()});
    const Scores s = board.get();
    EXPECT_EQ(s.excitement, 0.0f);
    EXPECT_EQ(s.engagement, 1.0f);
    EXPECT_EQ(s.valence, 0.5f);
    // Infinity is treated like NaN and not like a large number: the score keeps 0.5 instead of
    // being clamped to 1.
    board.set(ScoreName::Valence, std::numeric_limits<float>::infinity());
    EXPECT_EQ(board.get().valence, 0.5f);
}

// The server sends a state for each change the board tells it of, measured from the arrival
// that came with it.
TEST(ScoreBoard, TellsItsListenerOfChangesOnly) {
    ScoreBoard board({0.5f, 0.5f, 0.5f});
    int told = 0;
    // The counter is captured by reference, so each call of the listener shows up in `told` at
    // once, on this thread, before `set` is checked.
    board.setChangeListener([&told] { ++told; });
    // A made-up time that is easy to recognise, so that lastArrival can be compared exactly
    // without reading the real clock.
    const auto arrived = std::chrono::steady_clock::time_point(std::chrono::seconds(5));
    // The steps share one board and build on each other, so their order matters. For instance,
    // "the value it has" sets engagement to 0.2 and expects silence because the step before it
    // left 0.2 there. Adding or moving a step can change the counts of those after it.
    const struct {
        const char* what;
        std::function<void()> set;
        // How many calls this step alone must cause; the counter is reset before each step.
        int told;
    } steps[] = {
        {"the same value", [&] { board.set(ScoreName::Valence, 0.5f); }, 0},
        {"a value that is not a number",
         [&] {
             board.set({NAN, NAN, NAN});
         },
         0},
        {"one score", [&] { board.set(ScoreName::Valence, 0.25f); }, 1},
        {"three scores at once",
         [&] {
             // Three scores change but the listener is called once, so a listener sees the
             // finished set and not the states in between.
             board.set({0.1f, 0.2f, 0.3f});
         },
         1},
        {"the value it has", [&] { board.set(ScoreName::Engagement, 0.2f); }, 0},
        {"only the marked scores, with their arrival",
         [&] {
             // The flags stand in the order excitement, engagement, valence. Only engagement is
             // marked, so it goes from 0.2 to 0.9 while the other two ignore the 0.9 offered to
             // them.
             board.set({0.9f, 0.9f, 0.9f}, {false, true, false}, arrived);
         },
         1},
        {"an unmarked score is not taken",
         [&] {
             // The new excitement 0.7 is unmarked, and the two marked scores already have the
             // values given, so nothing changes and nobody is told.
             board.set({0.7f, 0.9f, 0.3f}, {false, true, true}, {});
         },
         0},
    };
    for (const auto& step : steps) {
        told = 0;
        step.set();
        EXPECT_EQ(told, step.told) << step.what;
    }
    EXPECT_EQ(board.get().excitement, 0.1f);
    EXPECT_EQ(board.get().engagement, 0.9f);
    EXPECT_EQ(board.get().valence, 0.3f);
    // Still the arrival from the engagement step. The last step passed an empty arrival but
    // changed nothing, so it must not replace the one on record.
    EXPECT_EQ(board.lastArrival(), arrived);
    // An empty function removes the listener. The next line makes a real change, from 0.3 to 0.8,
    // and the counter stays at the 0 left by the last step.
    board.setChangeListener({});
    board.set(ScoreName::Valence, 0.8f);
    EXPECT_EQ(told, 0);
}

struct CommandCase {
    const char* line;
    ConsoleCommand::Kind kind;
    const char* error;  // substring for Invalid
};

class Command : public testing::TestWithParam<CommandCase> {};

TEST_P(Command, IsParsedOrExplained) {
    const ConsoleCommand command = parseConsoleCommand(GetParam().line);
    EXPECT_EQ(command.kind, GetParam().kind) << command.error;
    // Every string contains "", so rows for valid commands check the kind alone; the text matters
    // for the Invalid rows.
    EXPECT_THAT(command.error, HasSubstr(GetParam().error));
}

using Kind = ConsoleCommand::Kind;
// The number of words after `set` picks the form: a name and a value set one score, three numbers
// set them all, and "set valence" fits neither and gets the usage text. Values outside 0..1 are
// refused here instead of being clamped as the board would do, so that the person typing sees the
// mistake. A calibration time of 0 is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Table, Command,
    testing::Values(CommandCase{"", Kind::Empty, ""}, CommandCase{"   # note", Kind::Empty, ""},
                    CommandCase{"set valence 0.75", Kind::SetOne, ""},
                    CommandCase{"  set excitement 1  ", Kind::SetOne, ""},
                    CommandCase{"set 0 0.5 1", Kind::SetAll, ""},
                    CommandCase{"get", Kind::Show, ""}, CommandCase{"help", Kind::Help, ""},
                    CommandCase{"quit", Kind::Quit, ""}, CommandCase{"exit", Kind::Quit, ""},
                    CommandCase{"jump", Kind::Invalid, "unknown command 'jump'"},
                    CommandCase{"set mood 0.5", Kind::Invalid, "unknown score 'mood'"},
                    CommandCase{"set valence", Kind::Invalid, "usage: set"},
                    CommandCase{"set valence high", Kind::Invalid, "'high' is not a number"},
                    CommandCase{"set valence 1.01", Kind::Invalid, "'1.01' is outside 0..1"},
                    CommandCase{"set valence inf", Kind::Invalid, "not a number"},
                    CommandCase{"set 0.1 0.2 -0.3", Kind::Invalid, "'-0.3' is outside 0..1"},
                    CommandCase{"quit now", Kind::Invalid, "takes no arguments"},
                    CommandCase{"calibrate rest.profile", Kind::Calibrate, ""},
                    CommandCase{"calibrate rest.profile 30", Kind::Calibrate, ""},
                    CommandCase{"calibrate", Kind::Invalid, "usage: calibrate FILE"},
                    CommandCase{"calibrate a b c", Kind::Invalid, "usage: calibrate FILE"},
                    CommandCase{"calibrate a 0", Kind::Invalid, "'0' is not a number of seconds"},
                    CommandCase{"calibrate a nan", Kind::Invalid, "not a number of seconds"}));

TEST(Command, CalibrateCarriesItsFileAndTime) {
    const ConsoleCommand given = parseConsoleCommand("calibrate me.profile 30");
    EXPECT_EQ(given.file, "me.profile");
    EXPECT_EQ(given.seconds, 30.0);
    // The time is optional; without it a calibration lasts 60 seconds.
    EXPECT_EQ(parseConsoleCommand("calibrate me.profile").seconds, 60.0);
}

TEST(Command, SetValuesAreCarried) {
    const ConsoleCommand one = parseConsoleCommand("set engagement 0.25");
    EXPECT_EQ(one.score, ScoreName::Engagement);
    EXPECT_EQ(one.value, 0.25f);
    const ConsoleCommand all = parseConsoleCommand("set 0.1 0.2 0.3");
    // The parsed text must give the very same float as the literal, so these are compared exactly.
    EXPECT_EQ(all.scores.excitement, 0.1f);
    EXPECT_EQ(all.scores.engagement, 0.2f);
    EXPECT_EQ(all.scores.valence, 0.3f);
}

TEST(Options, ReadsEveryOptionInBothSpellings) {
    // "--name value" and "--name=value" are mixed on purpose, with the valueless --headless and
    // --loop between them to show that they do not swallow the argument that follows. --loop is
    // accepted because --timeline is there too; alone it is an error.
    const OptionsParse p = parseOptions(
        {"--port", "0", "--engine-port=3008", "--rate", "25", "--headless", "--excitement", "0.1",
         "--engagement=0.2", "--valence", "1", "--timeline", "walk.tl", "--loop", "--seed", "99"});
    ASSERT_EQ(p.error, "");
    // Port 0 is a valid choice and must be kept as given, not taken for a missing value.
    EXPECT_EQ(p.options.port, 0);
    EXPECT_EQ(p.options.enginePort, 3008);
    EXPECT_EQ(p.options.rateHz, 25.0);
    EXPECT_TRUE(p.options.headless);
    EXPECT_EQ(p.options.initial.excitement, 0.1f);
    EXPECT_EQ(p.options.initial.engagement, 0.2f);
    EXPECT_EQ(p.options.initial.valence, 1.0f);
    EXPECT_EQ(p.options.timelinePath, "walk.tl");
    EXPECT_TRUE(p.options.loop);
    EXPECT_EQ(p.options.seed, 99u);

    const OptionsParse defaults = parseOptions({});
    EXPECT_EQ(defaults.options.port, 1726);
    // The engine port tests as false until --engine-port sets one, unlike the main port, which has
    // a default.
    EXPECT_FALSE(defaults.options.enginePort);
    EXPECT_EQ(defaults.options.rateHz, 10.0);
    EXPECT_FALSE(defaults.options.headless);
}

TEST(Options, SendingOnChangeIsTheDefaultAndTheClockStaysAvailable) {
    const OptionsParse defaults = parseOptions({});
    EXPECT_EQ(defaults.options.sendClock, SendClock::OnChange);
    EXPECT_DOUBLE_EQ(defaults.options.framePeriodSeconds, 1.0 / 60.0);
    const OptionsParse clock = parseOptions({"--send", "clock", "--frame-period=0.01"});
    ASSERT_EQ(clock.error, "");
    // The word "clock" on the command line selects SendClock::Fixed.
    EXPECT_EQ(clock.options.sendClock, SendClock::Fixed);
    EXPECT_DOUBLE_EQ(clock.options.framePeriodSeconds, 0.01);
}

TEST(Options, AnyOscOptionTurnsOscInputOn) {
    const OptionsParse p =
        parseOptions({"--osc-port", "9000", "--osc-preset=bandpower", "--osc-prefix", "/person1",
                      "--osc-smoothing", "0.5", "--osc-listen-all"});
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.options.osc.enabled);
    EXPECT_EQ(p.options.osc.port, 9000);
    EXPECT_EQ(p.options.osc.preset, OscPreset::BandPower);
    EXPECT_EQ(p.options.osc.prefix, "/person1");
    EXPECT_EQ(p.options.osc.smoothingSeconds, 0.5);
    EXPECT_TRUE(p.options.osc.listenOnAllInterfaces);

    // A single OSC option is enough to enable the input, and the rest keep their defaults. The map
    // has its own parse because --osc-map and --osc-preset exclude each other.
    const OptionsParse map = parseOptions({"--osc-map", "muse.map"});
    EXPECT_TRUE(map.options.osc.enabled);
    EXPECT_EQ(map.options.osc.mapPath, "muse.map");
    EXPECT_EQ(map.options.osc.port, 5000);
    EXPECT_EQ(map.options.osc.smoothingSeconds, 2.0);
    EXPECT_FALSE(map.options.osc.listenOnAllInterfaces);
    EXPECT_FALSE(parseOptions({"--headless"}).options.osc.enabled);
}

TEST(Options, LastOfARepeatedOptionWinsAndHelpIsNoted) {
    // The seed may be written as 1e3, since what counts is that the value is whole. --help sets a
    // flag and does not cut the parse short, so the options before it are still filled in.
    const OptionsParse p =
        parseOptions({"--port", "5", "--demo", "--port=6", "--seed", "1e3", "--help"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.port, 6);
    EXPECT_TRUE(p.options.demo);
    EXPECT_EQ(p.options.seed, 1000u);
    EXPECT_TRUE(p.options.help);
    EXPECT_FALSE(parseOptions({}).options.help);
}

struct BadOptions {
    std::vector<std::string> args;
    const char* error;
};

class OptionsError : public testing::TestWithParam<BadOptions> {};

TEST_P(OptionsError, IsExplained) {
    EXPECT_EQ(parseOptions(GetParam().args).error, GetParam().error);
}

// Each value is checked as it is read, so "--rate 0 --rate 5" fails although the later one would
// win. An option that needs a value takes the next argument whatever it looks like: "--port
// --headless" complains about the value '--headless'. An empty value has two messages:
// "--timeline=" counts as no value, while a separate "" is a value that is no file name. --help
// does not excuse an unknown option. Rules between options, such as --loop requiring --timeline,
// have messages naming both sides.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionsError,
    testing::Values(
        BadOptions{{"--colour"}, "unknown option '--colour'"},
        BadOptions{{"--colour=red"}, "unknown option '--colour'"},
        BadOptions{{"headless"}, "unexpected argument 'headless'"},
        BadOptions{{"--"}, "unexpected argument '--'"},
        BadOptions{{"--port"}, "--port needs a value"},
        BadOptions{{"--port", "--headless"},
                   "--port needs a port number 0..65535, got '--headless'"},
        BadOptions{{"--port", "70000"}, "--port needs a port number 0..65535, got '70000'"},
        BadOptions{{"--port", "-1"}, "--port needs a port number 0..65535, got '-1'"},
        BadOptions{{"--engine-port", "x"}, "--engine-port needs a port number 0..65535, got 'x'"},
        BadOptions{{"--rate", "0"},
                   "--rate needs updates per second above 0 and at most 1000, got '0'"},
        BadOptions{{"--send", "often"}, "--send needs on-change or clock, got 'often'"},
        BadOptions{{"--frame-period", "0"},
                   "--frame-period needs seconds from 0.001 to 1, got '0'"},
        BadOptions{{"--frame-period", "2"},
                   "--frame-period needs seconds from 0.001 to 1, got '2'"},
        BadOptions{{"--valence", "1.5"}, "--valence needs a number from 0 to 1, got '1.5'"},
        BadOptions{{"--excitement", "nan"}, "--excitement needs a number from 0 to 1, got 'nan'"},
        BadOptions{{"--seed", "1.5"}, "--seed needs a whole number 0..4294967295, got '1.5'"},
        BadOptions{{"-p"}, "unexpected argument '-p'"},
        BadOptions{{"--osc-preset", "muse"}, "--osc-preset needs scores or bandpower, got 'muse'"},
        BadOptions{{"--osc-port", "x"}, "--osc-port needs a port number 0..65535, got 'x'"},
        BadOptions{{"--osc-smoothing", "-1"},
                   "--osc-smoothing needs seconds from 0 to 600, got '-1'"},
        BadOptions{{"--osc-smoothing", "inf"},
                   "--osc-smoothing needs seconds from 0 to 600, got 'inf'"},
        BadOptions{{"--osc-map", "a.map", "--osc-preset", "scores"},
                   "--osc-preset excludes --osc-map"},
        BadOptions{{"--osc-port", "5000", "--demo"},
                   "OSC input does not combine with --timeline or --demo"},
        BadOptions{{"--osc-listen-all=1"}, "--osc-listen-all takes no value"},
        BadOptions{{"--osc-calibrate", "me.profile"},
                   "calibration works on band powers: add --osc-preset bandpower"},
        BadOptions{{"--osc-preset", "bandpower", "--osc-calibration-seconds", "30"},
                   "--osc-calibration-seconds requires --osc-calibrate"},
        BadOptions{{"--osc-preset", "bandpower", "--osc-calibrate", "a", "--osc-profile", "b"},
                   "--osc-calibrate excludes --osc-profile"},
        BadOptions{{"--osc-calibrate", "a", "--osc-calibration-seconds", "0"},
                   "--osc-calibration-seconds needs seconds from 1 to 3600, got '0'"},
        BadOptions{{"--port", "80", "stray"}, "unexpected argument 'stray'"},
        BadOptions{{"--rate", "0", "--rate", "5"},
                   "--rate needs updates per second above 0 and at most 1000, got '0'"},
        BadOptions{{"--port", "+80"}, "--port needs a port number 0..65535, got '+80'"},
        BadOptions{{"--headless=yes"}, "--headless takes no value"},
        BadOptions{{"--timeline="}, "--timeline needs a value"},
        BadOptions{{"--timeline", ""}, "--timeline needs a file name, got ''"},
        BadOptions{{"--demo", "--timeline", "a"}, "--timeline excludes --demo"},
        BadOptions{{"--loop"}, "--loop requires --timeline"},
        BadOptions{{"--help", "--bogus"}, "unknown option '--bogus'"},
        BadOptions{{"--port", "5000", "--engine-port", "5000"},
                   "--port and --engine-port must differ"}));

}  // namespace
