// The garden's options as a table: what runs, what exits and with which status and message.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GardenOptions.h"

namespace {

// Feeds command lines to parseGardenCommandLine and compares what comes back with rows of expected
// results. A row goes through parse(), which adds the program name and gathers the returned line
// with the text of both streams; describe() labels the row in a failure and expectErrorLine()
// judges standard error. The rows know three outcomes: a line that runs has status 0, help has
// status 0 without running, and a refused line has status 2 with a message of one line. Option
// fields are compared in refused rows as well, and there the tables expect the defaults.
struct Case {
    std::vector<const char*> args;  // after the program name
    bool run;
    int exitCode;
    std::string audioDevice;
    bool listAudioDevices;
    const char* errContains;  // "" for nothing on standard error
};

const Case kCases[] = {
    // No options: the garden as it always was.
    {{}, true, 0, "", false, ""},
    {{"--audio-device", "sink_c"}, true, 0, "sink_c", false, ""},
    {{"--audio-device=Null Output"}, true, 0, "Null Output", false, ""},
    {{"--list-audio-devices"}, true, 0, "", true, ""},
    {{"--help"}, false, 0, "", false, ""},
    {{"--audio-device", "sink_c", "--help"}, false, 0, "", false, ""},
    {{"-h"}, false, 0, "", false, ""},
    {{"--audio-devise", "x"}, false, 2, "", false, "not expected: x --audio-devise"},
    {{"3"}, false, 2, "", false, "not expected: 3"},
    {{"--audio-device"}, false, 2, "", false, "--audio-device"},
    {{"--audio-device", ""}, false, 2, "", false, "not an empty string"},
    {{"--audio-device", "a", "--audio-device", "b"}, false, 2, "", false, "--audio-device"},
    {{"--list-audio-devices", "--audio-device", "a"}, false, 2, "", false, "excludes"},
    {{"--list-audio-devices=maybe"}, false, 2, "", false, "--list-audio-devices"},
    // A shared garden: its options need --share, which a replay or an opened file excludes;
    // a station may record its session.
    {{"--share", "redis://127.0.0.1:7000/g", "--share-view-only", "--share-insecure",
      "--share-station", "wall", "--share-password-file", "pw"},
     true,
     0,
     "",
     false,
     ""},
    {{"--share-view-only"}, false, 2, "", false, "requires --share"},
    {{"--share", "redis://h/g", "--share-snapshot-interval", "0.5"},
     false,
     2,
     "",
     false,
     "--share-snapshot-interval"},
    {{"--share-insecure"}, false, 2, "", false, "requires --share"},
    {{"--share-station", "a"}, false, 2, "", false, "requires --share"},
    {{"--share", ""}, false, 2, "", false, "not an empty string"},
    {{"--share", "redis://h/g", "--record", "s"}, true, 0, "", false, ""},
    {{"--share", "redis://h/g", "--replay", "s"}, false, 2, "", false, "excludes"},
    {{"--share", "redis://h/g", "--open", "f"}, false, 2, "", false, "excludes"},
};

// The command line as the trace shows it: each argument bracketed.
std::string describe(const std::vector<const char*>& args) {
    // The brackets keep empty arguments and embedded spaces visible: {"--audio-device", ""}
    // becomes "garden [--audio-device] []", and "--audio-device=Null Output" stays one bracketed
    // piece.
    std::string line = "garden";
    for (const char* arg : args) {
        line += std::string(" [") + arg + "]";
    }
    return line;
}

struct Parsed {
    GardenCommandLine line;
    std::string out, err;
};

// Puts "garden" in front as argument 0, so a row lists only what a user would type; the argument
// count includes it, making 1 for an empty row. The array has no null pointer at its end, so the
// count alone bounds it.
Parsed parse(const std::vector<const char*>& args) {
    std::vector<const char*> argv{"garden"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::ostringstream out;
    std::ostringstream err;
    Parsed parsed{
        parseGardenCommandLine(static_cast<int>(argv.size()), argv.data(), out, err), {}, {}};
    // The streams are read only now because the call above fills them; until then both strings are
    // empty.
    parsed.out = out.str();
    parsed.err = err.str();
    return parsed;
}

// Nothing on standard error, or one line containing `contains`.
void expectErrorLine(const std::string& err, const char* contains) {
    // The expected text is dereferenced at once, so a row must use "" and not a null pointer when
    // it expects silence.
    if (*contains == '\0') {
        EXPECT_EQ(err, "");
        return;
    }
    // This check is also what catches an empty message: for empty text the newline test below
    // compares npos with 0 - 1, which wraps to the same value and passes.
    EXPECT_NE(err.find(contains), std::string::npos) << err;
    // The first newline must be the last character, which rules out both a second line and a
    // missing line end: "garden: x\n" has 10 characters and its newline at index 9.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

}  // namespace

// Unlike the later tables, this one spells out the exit status in each row, because help and a
// refusal both leave run false and differ only in status, 0 against 2.
TEST(GardenOptions, TableOfCommandLines) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(describe(c.args));
        const Parsed parsed = parse(c.args);
        const GardenCommandLine& line = parsed.line;

        EXPECT_EQ(line.run, c.run);
        EXPECT_EQ(line.exitCode, c.exitCode);
        // The row with "--audio-device sink_c --help" expects an empty device here: a line that
        // ends in help does not hand back the options read before it.
        EXPECT_EQ(line.options.audioDevice, c.audioDevice);
        EXPECT_EQ(line.options.listAudioDevices, c.listAudioDevices);
        expectErrorLine(parsed.err, c.errContains);
        // Rows that expect silence are left out, since there is no message to examine; for the
        // rest the prefix must stand at position 0, not merely somewhere in the text.
        if (*c.errContains != '\0') {
            // Naming the program, pointing at the help.
            EXPECT_EQ(parsed.err.rfind("garden: ", 0), 0u) << parsed.err;
            EXPECT_NE(parsed.err.find("--help"), std::string::npos) << parsed.err;
        }
        // Only help writes on standard output; the garden's own stdout lines stay as they were.
        const bool help = c.run == false && c.exitCode == 0;
        // Output must be present for help and absent otherwise. "--list-audio-devices" counts as a
        // running line, so parsing it must print nothing; the parser only sets the flag.
        EXPECT_EQ(parsed.out.empty(), !help) << parsed.out;
        if (help) {
            for (const char* option : {"--audio-device", "--list-audio-devices", "--help"}) {
                EXPECT_NE(parsed.out.find(option), std::string::npos) << option;
            }
        }
    }
}

namespace {

// There is no status field, since this table holds no help rows and the test derives the status
// from run.
struct SessionCase {
    std::vector<const char*> args;  // after the program name
    bool run;
    std::string recordPath;
    // Kept apart from the number because 0 in the seed column also stands for no seed given;
    // "--seed 42" expects true with 42, a plain "--record" expects false with 0.
    bool hasSeed;
    unsigned seed;
    std::string replayPath;
    // A speed of 1 is the default, expected wherever the option is absent or the line is refused.
    // Zero is an accepted value of its own, while -1 is refused.
    double replaySpeed;
    const char* errContains;  // "" for nothing on standard error
};

// The limits are covered from both sides: 4294967295, the largest 32-bit unsigned value, is taken
// and -1 is refused. The pair "--record" and "--replay" appears in both orders, so the exclusion
// may not depend on which comes first.
const SessionCase kSessionCases[] = {
    {{"--record", "s.session"}, true, "s.session", false, 0, "", 1, ""},
    {{"--record", "s", "--seed", "42"}, true, "s", true, 42, "", 1, ""},
    {{"--record", "s", "--seed", "4294967295"}, true, "s", true, 4294967295u, "", 1, ""},
    {{"--replay", "s"}, true, "", false, 0, "s", 1, ""},
    {{"--replay", "s", "--replay-speed", "0"}, true, "", false, 0, "s", 0, ""},
    {{"--replay", "s", "--replay-speed", "2.5"}, true, "", false, 0, "s", 2.5, ""},
    {{"--seed", "42"}, false, "", false, 0, "", 1, "--seed requires --record"},
    {{"--replay-speed", "2"}, false, "", false, 0, "", 1, "--replay-speed requires --replay"},
    {{"--record", "a", "--replay", "b"}, false, "", false, 0, "", 1, "excludes"},
    {{"--replay", "b", "--record", "a"}, false, "", false, 0, "", 1, "excludes"},
    {{"--record", "a", "--seed", "-1"}, false, "", false, 0, "", 1, "--seed"},
    {{"--record", "a", "--seed", "x"}, false, "", false, 0, "", 1, "--seed"},
    {{"--replay", "b", "--replay-speed", "-1"}, false, "", false, 0, "", 1, "--replay-speed"},
    {{"--replay", "b", "--replay-speed", "fast"}, false, "", false, 0, "", 1, "--replay-speed"},
    {{"--record", ""}, false, "", false, 0, "", 1, "not an empty string"},
    {{"--replay"}, false, "", false, 0, "", 1, "--replay"},
    {{"--render-wav", "a.wav"}, false, "", false, 0, "", 1, "--render-wav requires --replay"},
    {{"--render-frames", "d"}, false, "", false, 0, "", 1, "--render-frames requires --replay"},
    {{"--replay", "b", "--render-wav", "a.wav", "--replay-speed", "2"},
     false,
     "",
     false,
     0,
     "",
     1,
     "excludes"},
    {{"--replay", "b", "--render-wav", "a.wav", "--capture-audio", "c.wav"},
     false,
     "",
     false,
     0,
     "",
     1,
     "excludes"},
    {{
         "--replay",
         "b",
         "--render-frames",
         "",
     },
     false,
     "",
     false,
     0,
     "",
     1,
     "not an empty"},
};

}  // namespace

TEST(GardenOptions, TableOfSessionCommandLines) {
    for (const SessionCase& c : kSessionCases) {
        SCOPED_TRACE(describe(c.args));
        const Parsed parsed = parse(c.args);
        const GardenOptions& options = parsed.line.options;
        EXPECT_EQ(parsed.line.run, c.run);
        // A row that does not run is always a refusal here, hence 2. A help row would need status
        // 0 and cannot be added to this table as it stands.
        EXPECT_EQ(parsed.line.exitCode, c.run ? 0 : 2);
        EXPECT_EQ(options.recordPath, c.recordPath);
        EXPECT_EQ(options.hasSeed, c.hasSeed);
        EXPECT_EQ(options.seed, c.seed);
        EXPECT_EQ(options.replayPath, c.replayPath);
        // Exact comparison of doubles holds because the speeds used, 0, 1 and 2.5, have exact
        // binary forms; a speed such as 0.1 would rely on both sides rounding alike.
        EXPECT_EQ(options.replaySpeed, c.replaySpeed);
        EXPECT_EQ(parsed.out, "");
        expectErrorLine(parsed.err, c.errContains);
    }
}

// Both spellings of the option are tried, with a separate value and with "=", the latter with a
// space in the path to show that the value is not split. Giving the option twice is refused rather
// than letting the last one win.
TEST(GardenOptions, CaptureAudioTakesOneFileName) {
    const struct {
        std::vector<const char*> args;
        bool run;
        const char* captureAudioPath;
        const char* errContains;
    } cases[] = {
        {{}, true, "", ""},
        {{"--capture-audio", "out.wav"}, true, "out.wav", ""},
        {{"--capture-audio=/tmp/a b.wav"}, true, "/tmp/a b.wav", ""},
        {{"--capture-audio", "out.wav", "--audio-device", "sink_c"}, true, "out.wav", ""},
        {{"--capture-audio"}, false, "", "--capture-audio"},
        {{"--capture-audio", ""}, false, "", "not an empty string"},
        {{"--capture-audio", "a.wav", "--capture-audio", "b.wav"}, false, "", "--capture-audio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.args));
        const Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.line.run, c.run);
        EXPECT_EQ(parsed.line.exitCode, c.run ? 0 : 2);
        EXPECT_EQ(parsed.line.options.captureAudioPath, c.captureAudioPath);
        EXPECT_EQ(parsed.out, "");
        expectErrorLine(parsed.err, c.errContains);
    }
    std::ostringstream help;
    std::ostringstream err;
    const char* const argv[] = {"garden", "--help"};
    // The count must match the two entries of argv. The call goes straight to the parser because
    // only the help text matters here, and the returned line is dropped.
    parseGardenCommandLine(2, argv, help, err);
    EXPECT_NE(help.str().find("--capture-audio FILE.wav"), std::string::npos) << help.str();
}

namespace {

// An empty saveTo has two readings, told apart by noSave: with false the garden goes to the
// default file, with true it is not saved. The rows for no options and for "--no-save" therefore
// differ only in that flag.
struct FileCase {
    std::vector<const char*> args;
    bool run;
    std::string openPath;
    std::string saveTo;
    bool noSave;
    const char* errContains;  // "" for nothing on standard error
};

// "gardens/" is refused for its trailing slash as written, with no such directory set up by the
// test. "--no-save" is a plain flag, so a value after "=" is an error.
const FileCase kFileCases[] = {
    // No options: an empty garden, saved to the data directory's file.
    {{}, true, "", "", false, ""},
    {{"--open", "old.agf"}, true, "old.agf", "", false, ""},
    {{"--open=/home/a/g.agf", "--save-to", "new.agf"}, true, "/home/a/g.agf", "new.agf", false, ""},
    {{"--save-to", "g.agf"}, true, "", "g.agf", false, ""},
    {{"--open", "g.agf", "--no-save"}, true, "g.agf", "", true, ""},
    {{"--no-save"}, true, "", "", true, ""},
    {{"--open"}, false, "", "", false, "--open"},
    {{"--open", ""}, false, "", "", false, "not an empty string"},
    {{"--save-to", ""}, false, "", "", false, "not an empty string"},
    {{"--save-to", "gardens/"}, false, "", "", false, "not a directory"},
    {{"--save-to", "g.agf", "--no-save"}, false, "", "", false, "excludes"},
    {{"--no-save=maybe"}, false, "", "", false, "--no-save"},
    {{"--open", "a", "--open", "b"}, false, "", "", false, "--open"},
};

}  // namespace

TEST(GardenOptions, TableOfGardenFileOptions) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(describe(c.args));
        const Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.line.run, c.run);
        EXPECT_EQ(parsed.line.exitCode, c.run ? 0 : 2);
        EXPECT_EQ(parsed.line.options.openPath, c.openPath);
        EXPECT_EQ(parsed.line.options.saveTo, c.saveTo);
        EXPECT_EQ(parsed.line.options.noSave, c.noSave);
        EXPECT_EQ(parsed.out, "");
        expectErrorLine(parsed.err, c.errContains);
    }
}

TEST(GardenOptions, HelpNamesTheGardenFileOptions) {
    const char* argv[] = {"garden", "--help"};
    std::ostringstream out;
    std::ostringstream err;
    parseGardenCommandLine(2, argv, out, err);
    // The last entry is not an option but a file name the help has to mention; the check is a
    // plain substring search, so it serves for both kinds.
    for (const char* option : {"--open", "--save-to", "--no-save", "garden.agf.bak"}) {
        EXPECT_NE(out.str().find(option), std::string::npos) << option;
    }
}

// The video may be rendered together with sound and frames in one replay, but it shares their
// limits: a replay is required, and a replay speed or an audio capture is refused.
TEST(GardenOptions, RenderVideoTakesOneFileWithAReplay) {
    const struct {
        std::vector<const char*> args;
        bool run;
        const char* videoPath;
        const char* errContains;
    } cases[] = {
        {{"--replay", "s", "--render-video", "v.mp4"}, true, "v.mp4", ""},
        {{"--replay", "s", "--render-video", "v.mp4", "--render-wav", "a.wav", "--render-frames",
          "d"},
         true,
         "v.mp4",
         ""},
        {{"--render-video", "v.mp4"}, false, "", "--render-video requires --replay"},
        {{"--replay", "s", "--render-video", "v.mp4", "--replay-speed", "2"},
         false,
         "",
         "excludes"},
        {{"--replay", "s", "--render-video", "v.mp4", "--capture-audio", "c.wav"},
         false,
         "",
         "excludes"},
        {{"--replay", "s", "--render-video", ""}, false, "", "not an empty string"},
        {{"--replay", "s", "--render-video", "out/"}, false, "", "not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.args));
        const Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.line.run, c.run);
        EXPECT_EQ(parsed.line.exitCode, c.run ? 0 : 2);
        EXPECT_EQ(parsed.line.options.renderVideoPath, c.videoPath);
        // Comparing with run works only because each row that runs asks for a render and refused
        // rows give back defaults. A running row without a render option would need its own
        // expected value.
        EXPECT_EQ(parsed.line.options.rendering(), c.run);
        EXPECT_EQ(parsed.out, "");
        expectErrorLine(parsed.err, c.errContains);
    }
}

namespace {
// midiOut and midiTarget are separate because "--midi-out" may stand without a value: the flag is
// then true and the target empty, which differs from the option being absent.
struct RigCase {
    std::vector<const char*> args;  // after the program name
    bool run;
    bool midiOut;
    std::string midiTarget;
    std::string oscOut;
    bool noClarinet;
    const char* errContains;  // "" for nothing on standard error
};

// An option that follows "--midi-out" is not swallowed as its target, as the row with
// "--no-clarinet" shows. It takes one value at most, so in "--midi-out a b" the b is left over and
// named in the error. "--osc-out", by contrast, must have a value.
const RigCase kRigCases[] = {
    {{}, true, false, "", "", false, ""},
    {{"--midi-out"}, true, true, "", "", false, ""},
    {{"--midi-out", "yoshimi"}, true, true, "yoshimi", "", false, ""},
    {{"--midi-out", "--no-clarinet"}, true, true, "", "", true, ""},
    {{"--osc-out", ":9000", "--midi-out"}, true, true, "", ":9000", false, ""},
    {{"--osc-out", "host:9000"}, true, false, "", "host:9000", false, ""},
    {{"--no-clarinet"}, true, false, "", "", true, ""},
    {{"--osc-out"}, false, false, "", "", false, "--osc-out"},
    {{"--osc-out", ""}, false, false, "", "", false, "--osc-out"},
    {{"--midi-out", "a", "b"}, false, false, "", "", false, "b"},
};
}  // namespace

// Standard output is not compared in this test; the status again follows from run.
TEST(GardenOptions, TableOfRigCommandLines) {
    for (const RigCase& c : kRigCases) {
        SCOPED_TRACE(describe(c.args));
        const Parsed parsed = parse(c.args);
        const GardenOptions& options = parsed.line.options;
        EXPECT_EQ(parsed.line.run, c.run);
        EXPECT_EQ(parsed.line.exitCode, c.run ? 0 : 2);
        EXPECT_EQ(options.midiOut, c.midiOut);
        EXPECT_EQ(options.midiTarget, c.midiTarget);
        EXPECT_EQ(options.oscOut, c.oscOut);
        EXPECT_EQ(options.noClarinet, c.noClarinet);
        expectErrorLine(parsed.err, c.errContains);
    }
}

TEST(GardenOptions, TableOfShortChainOptions) {
    const struct {
        std::vector<const char*> args;
        bool run;
        bool newestHeadsetState;
        // False stands both for "--audio-queue=fixed" and for no option at all, so the queue is
        // fixed by default. Any other word, such as "deep", is refused with the option named.
        bool adaptiveAudioQueue;
        const char* errContains;
    } cases[] = {
        {{}, true, false, false, ""},
        {{"--newest-headset-state"}, true, true, false, ""},
        {{"--audio-queue", "adaptive"}, true, false, true, ""},
        {{"--audio-queue=fixed", "--newest-headset-state"}, true, true, false, ""},
        {{"--audio-queue", "deep"}, false, false, false, "--audio-queue"},
        {{"--audio-queue"}, false, false, false, "--audio-queue"},
        {{"--newest-headset-state=maybe"}, false, false, false, "--newest-headset-state"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.args));
        const Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.line.run, c.run);
        EXPECT_EQ(parsed.line.exitCode, c.run ? 0 : 2);
        EXPECT_EQ(parsed.line.options.newestHeadsetState, c.newestHeadsetState);
        EXPECT_EQ(parsed.line.options.adaptiveAudioQueue, c.adaptiveAudioQueue);
        EXPECT_EQ(parsed.out, "");
        expectErrorLine(parsed.err, c.errContains);
    }
}
