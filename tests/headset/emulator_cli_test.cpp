// The headset-emulator program as a script or user runs it: exit codes, messages, the listening
// line, standard-input commands, and the garden's SDK reading what it serves.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "edk/edk.h"
#include "support/child_process.h"
#include "support/loopback_ports.h"
#include "support/wait_until.h"

namespace {

using namespace headset_test;
using testing::HasSubstr;

const std::string kEmulator = HEADSET_EMULATOR_PATH;

// What a finished run leaves behind. An empty status equals no number, so a run that yields no
// exit code fails the status checks.
struct Finished {
    std::optional<int> status;
    std::string stdoutLine;
    std::string stderrText;
};

// For runs that end by themselves. Standard input is closed at once so the program cannot wait for
// commands, and only the first line of standard output is kept, with "" standing for none.
// Standard error is read after the exit, so it holds the whole text.
Finished runToEnd(const std::vector<std::string>& args) {
    ChildProcess child(kEmulator, args);
    child.closeStdin();
    Finished f;
    f.stdoutLine = child.readStdoutLine().value_or("");
    f.status = child.waitForExit();
    f.stderrText = child.readAllStderr();
    return f;
}

// A timeline file in the test's scratch directory, removed afterwards.
class TimelineFile {
public:
    // The process id keeps test programs running side by side apart, and the counter separates
    // files made within one process.
    explicit TimelineFile(const std::string& text)
        : path_(testing::TempDir() + "headset_cli_" + std::to_string(::getpid()) + "_" +
                std::to_string(counter_++) + ".tl") {
        // The unnamed stream closes at the end of this statement, so the text is on disk before a
        // child process opens the path.
        std::ofstream(path_) << text;
    }
    // Also removes what the program wrote to the path. Tests declare the file before the child
    // that uses it, so the child object is destroyed first.
    ~TimelineFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::string path_;
};

// Parses "headset-emulator: listening on 127.0.0.1:PORT".
std::optional<unsigned short> listeningPort(const std::optional<std::string>& line) {
    const std::string prefix = "headset-emulator: listening on 127.0.0.1:";
    // A missing line and a line with another start both give nullopt, which callers turn into a
    // test failure before using the port.
    if (!line || line->rfind(prefix, 0) != 0) {
        return std::nullopt;
    }
    // Converts what follows the prefix: a line ending in ":40123" gives 40123. stoi throws if no
    // digit is there.
    return static_cast<unsigned short>(std::stoi(line->substr(prefix.size())));
}

TEST(EmulatorCli, HelpPrintsUsage) {
    const Finished f = runToEnd({"--help"});
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.stdoutLine, "usage: headset-emulator [options]");
}

// The arguments and the middle of the expected message; the test adds the program name in front
// and the hint about --help behind.
struct BadCommandLine {
    std::vector<std::string> args;
    const char* message;
};

class EmulatorCliUsage : public testing::TestWithParam<BadCommandLine> {};

// Compares the whole of standard error, so an additional line fails too. The empty standard output
// shows that no listening line was printed before the refusal.
TEST_P(EmulatorCliUsage, ExitsWithStatus2AndSaysWhy) {
    const Finished f = runToEnd(GetParam().args);
    EXPECT_EQ(f.status, 2);
    EXPECT_EQ(f.stderrText,
              "headset-emulator: " + std::string(GetParam().message) + " (see --help)\n");
    EXPECT_EQ(f.stdoutLine, "");
}

// The last case expects the clash of options to be reported, not any trouble with walk.tl.
INSTANTIATE_TEST_SUITE_P(
    Table, EmulatorCliUsage,
    testing::Values(BadCommandLine{{"--headless", "--bogus"}, "unknown option '--bogus'"},
                    BadCommandLine{{"--headless", "--port"}, "--port needs a value"},
                    BadCommandLine{{"--headless", "--rate", "fast"},
                                   "--rate needs updates per second above 0 and at most 1000, "
                                   "got 'fast'"},
                    BadCommandLine{{"--headless", "--valence", "2"},
                                   "--valence needs a number from 0 to 1, got '2'"},
                    BadCommandLine{{"--headless", "--demo", "--timeline", "walk.tl"},
                                   "--timeline excludes --demo"}));

TEST(EmulatorCli, PortInUseExitsWithStatus1) {
    // Holds its port until the end of the test, so both runs below meet it occupied.
    PortHolder busy;
    const std::string port = std::to_string(busy.port());
    // The busy port is tried first as the main port, then as the engine port. In the second run
    // the main port is free to bind, yet no listening line may appear.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--headless", "--port", port},
          std::vector<std::string>{"--headless", "--port", "0", "--engine-port", port}}) {
        const Finished f = runToEnd(args);
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.stderrText, "headset-emulator: cannot listen on 127.0.0.1:" + port +
                                    ": Address already in use\n");
        EXPECT_EQ(f.stdoutLine, "");
    }
}

// A timeline text and the expected complaint, which begins with the number of the offending line.
struct BadTimelineFile {
    const char* text;
    const char* problem;  // what follows "FILE:"
};

class EmulatorCliTimeline : public testing::TestWithParam<BadTimelineFile> {};

TEST_P(EmulatorCliTimeline, BadLineNamesFileAndLine) {
    TimelineFile file(GetParam().text);
    const Finished f = runToEnd({"--headless", "--port", "0", "--timeline", file.path()});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.stderrText, "headset-emulator: " + file.path() + ":" + GetParam().problem + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, EmulatorCliTimeline,
    testing::Values(BadTimelineFile{"0 0 0 0\n# fine so far\n2 0.5 0.5 high\n",
                                    "3: 'high' is not a number"},
                    BadTimelineFile{"0 0 0 1.2\n", "1: valence 1.2 is outside 0..1"},
                    BadTimelineFile{"1 0 0 0\n0 0 0 0\n",
                                    "2: time 0 does not come after the previous time 1"}));

TEST(EmulatorCli, MissingTimelineFileExitsWithStatus1) {
    const Finished f = runToEnd({"--headless", "--timeline", "/nonexistent/walk.tl"});
    EXPECT_EQ(f.status, 1);
    EXPECT_THAT(f.stderrText, HasSubstr("/nonexistent/walk.tl: cannot open the timeline file"));
}

// Polls the SDK until a state update with this valence arrives.
bool sdkSeesValence(float valence) {
    // Both handles are made on the first call and reused by later calls, including those from
    // other tests.
    static EmoEngineEventHandle event = EE_EmoEngineEventCreate();
    static EmoStateHandle state = EE_EmoStateCreate();
    return waitUntil([&] {
        // Each poll takes at most one event and passes over updates with other values, such as
        // those sent before a change. The comparison is exact: 0.25, 0.75 and 0.875 have exact
        // float forms, and a score that was smoothed or rounded on the way would not match.
        return EE_EngineGetNextEvent(event) == EDK_OK &&
               EE_EmoEngineEventGetEmoState(event, state) == EDK_OK &&
               ES_AffectivGetValenceScore(state) == valence;
    });
}

// Port 0 lets the system choose a free port, so the test must read the listening line before it
// can connect.
TEST(EmulatorCli, HeadlessSessionTakesCommandsAndServesTheGarden) {
    ChildProcess child(kEmulator,
                       {"--headless", "--port", "0", "--rate", "50", "--valence", "0.25"});
    const auto port = listeningPort(child.readStdoutLine());
    ASSERT_TRUE(port);
    ASSERT_EQ(EE_EngineRemoteConnect("127.0.0.1", *port), EDK_OK);
    // Seeing the starting value first proves the link works before a command changes it.
    EXPECT_TRUE(sdkSeesValence(0.25f));

    child.writeStdin("set valence 0.75\n");
    // Excitement and engagement were not given on the command line, so they show their starting
    // value of 0.500.
    EXPECT_EQ(child.readStdoutLine(), "excitement 0.500 engagement 0.500 valence 0.750");
    EXPECT_TRUE(sdkSeesValence(0.75f));

    // Four lines go in and three replies come out, because the blank line gets none. The final get
    // shows that the refused 3 left valence at 0.750.
    child.writeStdin("fly away\nset valence 3\n\nget\n");
    EXPECT_EQ(child.readStdoutLine(), "error: unknown command 'fly' (type 'help' for the list)");
    EXPECT_EQ(child.readStdoutLine(), "error: '3' is outside 0..1");
    EXPECT_EQ(child.readStdoutLine(), "excitement 0.500 engagement 0.500 valence 0.750");

    child.writeStdin("quit\n");
    EXPECT_EQ(child.waitForExit(), 0);
}

TEST(EmulatorCli, ServesTheLocalEngineAndStopsOnSigterm) {
    // Both timeline points hold the same scores, so valence stays at 0.2 however late the SDK
    // connects within those 100 time units.
    ChildProcess child(
        kEmulator, {"--headless", "--port", "0", "--engine-port", "0", "--timeline", "/dev/stdin"});
    // The timeline comes through stdin here, so closing it must not stop the emulator.
    child.writeStdin("0 0.2 0.2 0.2\n100 0.2 0.2 0.2\n");
    child.closeStdin();
    // The engine line comes before the ordinary listening line; reading them in the other order
    // would fail both parses.
    const std::optional<std::string> engineLine = child.readStdoutLine();
    const std::string prefix = "headset-emulator: local engine listening on 127.0.0.1:";
    ASSERT_TRUE(engineLine && engineLine->rfind(prefix, 0) == 0) << engineLine.value_or("");
    ASSERT_TRUE(listeningPort(child.readStdoutLine()));

    ::setenv("EDK_ENGINE_PORT", engineLine->substr(prefix.size()).c_str(), 1);
    // The SDK takes the local engine's port from the environment, so the variable has to be set
    // before this call. It is cleared afterwards so that later connects in this process do not
    // inherit it.
    ASSERT_EQ(EE_EngineConnect("Ihkatf Blcnxfp-6"), EDK_OK);
    ::unsetenv("EDK_ENGINE_PORT");
    EXPECT_TRUE(sdkSeesValence(0.2f));

    // Neither a quit command nor the end of input is available here, so the signal has to end the
    // run, and with status 0.
    child.signal(SIGTERM);
    EXPECT_EQ(child.waitForExit(), 0);
}

// Parses "headset-emulator: OSC (NAME) on udp 127.0.0.1:PORT".
std::optional<std::string> oscPort(const std::optional<std::string>& line) {
    // Matches only the loopback address, so the line of an emulator listening on every interface
    // gives nullopt.
    const std::string marker = " on udp 127.0.0.1:";
    if (!line || line->rfind("headset-emulator: OSC (", 0) != 0 ||
        line->find(marker) == std::string::npos) {
        return std::nullopt;
    }
    // Stays text because lo_address_new takes the port as a string.
    return line->substr(line->find(marker) + marker.size());
}

TEST(EmulatorCli, OscScoresReachTheGardenAndStatusSaysWhatArrives) {
    ChildProcess child(kEmulator, {"--headless", "--port", "0", "--rate", "50", "--osc-port", "0",
                                   "--osc-smoothing", "0", "--osc-prefix", "/me"});
    // With OSC on, its line is printed before the listening line.
    const std::optional<std::string> udpPort = oscPort(child.readStdoutLine());
    ASSERT_TRUE(udpPort);
    const auto port = listeningPort(child.readStdoutLine());
    ASSERT_TRUE(port);
    ASSERT_EQ(EE_EngineRemoteConnect("127.0.0.1", *port), EDK_OK);

    // Asked before anything is sent, so the reply has to be the one for a source that has not
    // spoken yet.
    child.writeStdin("status\n");
    EXPECT_EQ(child.readStdoutLine(), "osc: no data: no message yet");
    lo_address sender = lo_address_new("127.0.0.1", udpPort->c_str());
    // The address carries the "/me" given as --osc-prefix. Smoothing is 0, so the SDK can be
    // expected to see 0.875 itself and not a value on the way to it.
    lo_send(sender, "/me/garden/valence", "f", 0.875f);
    EXPECT_TRUE(sdkSeesValence(0.875f));
    lo_send(sender, "garden/excitement", "f", 0.25f);
    // A string where a number belongs: this is the single wrong type tag the log must report at
    // the end.
    lo_send(sender, "/garden/engagement", "s", "lots");
    lo_send(sender, "/garden/engagement", "f", 0.5f);
    // Receiving, and the time from a packet's arrival to the state sent to the garden.
    EXPECT_TRUE(waitUntil([&] {
        // Each try writes one command and reads one reply, which keeps questions and answers in
        // step however often it repeats.
        child.writeStdin("status\n");
        const std::optional<std::string> line = child.readStdoutLine();
        return line && line->rfind("osc: receiving; to the garden in ", 0) == 0 &&
               line->find(" ms (median ") != std::string::npos;
    }));
    lo_address_free(sender);
    child.writeStdin("quit\n");
    EXPECT_EQ(child.waitForExit(), 0);
    const std::string log = child.readAllStderr();
    // The newline in the expected text means no further reason follows on that log line.
    EXPECT_THAT(log, HasSubstr("headset-emulator: osc: dropped input so far: 1 wrong type tags\n"));
    EXPECT_THAT(log, HasSubstr("headset-emulator: osc: receiving\n"));
}

// The scores preset takes one number a message; the status line counts what it drops.
TEST(EmulatorCli, ScoreWithTwoArgumentsIsDroppedAndStatusCountsIt) {
    ChildProcess child(kEmulator,
                       {"--headless", "--port", "0", "--osc-port", "0", "--osc-smoothing", "0"});
    const std::optional<std::string> udpPort = oscPort(child.readStdoutLine());
    ASSERT_TRUE(udpPort);
    ASSERT_TRUE(listeningPort(child.readStdoutLine()));
    lo_address sender = lo_address_new("127.0.0.1", udpPort->c_str());
    // Two numbers where one is expected. The valid excitement message after it shows that a
    // dropped message does not stop the ones that follow.
    lo_send(sender, "/garden/valence", "ff", 0.9f, 0.9f);
    lo_send(sender, "/garden/excitement", "f", 0.25f);
    EXPECT_TRUE(waitUntil([&] {
        child.writeStdin("status\n");
        const std::optional<std::string> line = child.readStdoutLine();
        return line && line->find("; dropped so far: 1 wrong argument count") != std::string::npos;
    }));
    EXPECT_TRUE(waitUntil([&] {
        child.writeStdin("get\n");
        // Excitement moved to 0.250 while valence kept its starting 0.500, so neither of the two
        // 0.9 values was used.
        return child.readStdoutLine() == "excitement 0.250 engagement 0.500 valence 0.500";
    }));
    lo_address_free(sender);
    child.writeStdin("quit\n");
    EXPECT_EQ(child.waitForExit(), 0);
}

TEST(EmulatorCli, BadOscMappingFileExitsWithStatus1NamingTheLine) {
    TimelineFile map("/eeg/focus 0 engagement\n/eeg/mood 0 joy\n");
    const Finished f = runToEnd({"--headless", "--port", "0", "--osc-map", map.path()});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.stderrText,
              "headset-emulator: " + map.path() +
                  ":2: unknown score 'joy' (use excitement, engagement or valence)\n");
}

TEST(EmulatorCli, ListeningOnEveryInterfaceIsWarnedAbout) {
    ChildProcess child(kEmulator,
                       {"--headless", "--port", "0", "--osc-port", "0", "--osc-listen-all"});
    // The line is checked directly because oscPort accepts only the loopback form.
    const std::optional<std::string> line = child.readStdoutLine();
    EXPECT_THAT(line.value_or(""), HasSubstr("on udp 0.0.0.0:"));
    child.writeStdin("quit\n");
    EXPECT_EQ(child.waitForExit(), 0);
    EXPECT_THAT(child.readAllStderr(),
                HasSubstr("headset-emulator: warning: receiving OSC on every network interface"));
}

TEST(EmulatorCli, OscPortInUseExitsWithStatus1) {
    // OSC arrives over UDP, so the port has to be occupied by a datagram socket.
    const int busy = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port field is still zero, so the system picks one; getsockname then writes the chosen
    // port back into address.
    ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ::getsockname(busy, reinterpret_cast<sockaddr*>(&address), &size);
    const std::string port = std::to_string(ntohs(address.sin_port));
    // The socket must stay open until this run has ended, or the port would be free again.
    const Finished f = runToEnd({"--headless", "--port", "0", "--osc-port", port});
    ::close(busy);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.stderrText, "headset-emulator: cannot receive OSC on udp 127.0.0.1:" + port +
                                ": Address already in use\n");
}

// One round of resting band powers; true once the profile file has been written.
bool sendRestingBandsUntilWritten(lo_address sender, const std::string& profile) {
    lo_send(sender, "/muse/elements/theta_absolute", "ffff", 0.9f, 0.9f, 0.9f, 0.9f);
    lo_send(sender, "/muse/elements/alpha_absolute", "ffff", 0.8f, 0.8f, 0.75f, 0.8f);
    lo_send(sender, "/muse/elements/beta_absolute", "ffff", 0.6f, 0.6f, 0.6f, 0.6f);
    // Spaces the rounds out and gives the program time to take the messages in before the file is
    // checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream file(profile);
    // An empty file and a missing one both read as end of file. That matters because the scratch
    // file exists, empty, before the program writes to it.
    return file.peek() != std::ifstream::traits_type::eof();
}

TEST(EmulatorCli, RestingBaselineIsSavedAndLoadsAgain) {
    TimelineFile profile("");  // a scratch path, written by the program
    // The recording lasts one second, so the bands are sent again and again: at 50 ms a round that
    // is about 20 rounds.
    ChildProcess child(kEmulator,
                       {"--headless", "--port", "0", "--osc-port", "0", "--osc-preset", "bandpower",
                        "--osc-calibrate", profile.path(), "--osc-calibration-seconds", "1"});
    const std::optional<std::string> udpPort = oscPort(child.readStdoutLine());
    ASSERT_TRUE(udpPort);
    lo_address sender = lo_address_new("127.0.0.1", udpPort->c_str());
    const std::string saved = "resting baseline recorded and saved to " + profile.path();
    EXPECT_TRUE(waitUntil([&] { return sendRestingBandsUntilWritten(sender, profile.path()); }));
    lo_address_free(sender);
    child.writeStdin("quit\n");
    EXPECT_EQ(child.waitForExit(), 0);
    EXPECT_THAT(child.readAllStderr(), HasSubstr(saved));

    // Reaching the OSC line shows that the saved profile was accepted, since a malformed one ends
    // the program with status 1.
    ChildProcess reloaded(
        kEmulator, {"--headless", "--port", "0", "--osc-port", "0", "--osc-preset", "bandpower",
                    "--osc-profile", profile.path()});
    EXPECT_TRUE(oscPort(reloaded.readStdoutLine()));
    reloaded.writeStdin("quit\n");
    EXPECT_EQ(reloaded.waitForExit(), 0);
}

TEST(EmulatorCli, CalibrateCommandRecordsABaselineWhileRunning) {
    TimelineFile profile("");  // a scratch path, written by the program
    ChildProcess child(
        kEmulator, {"--headless", "--port", "0", "--osc-port", "0", "--osc-preset", "bandpower"});
    const std::optional<std::string> udpPort = oscPort(child.readStdoutLine());
    ASSERT_TRUE(udpPort);
    // Both start-up lines must be read first, or the reply to calibrate would be mistaken for one
    // of them.
    ASSERT_TRUE(listeningPort(child.readStdoutLine()));
    // The command takes the output path and the length in seconds. Its reply is awaited before any
    // bands are sent, so the recording is under way when they arrive.
    child.writeStdin("calibrate " + profile.path() + " 1\n");
    EXPECT_EQ(child.readStdoutLine(), "recording a resting baseline into " + profile.path());
    lo_address sender = lo_address_new("127.0.0.1", udpPort->c_str());
    EXPECT_TRUE(waitUntil([&] { return sendRestingBandsUntilWritten(sender, profile.path()); }));
    lo_address_free(sender);
    child.writeStdin("quit\n");
    EXPECT_EQ(child.waitForExit(), 0);
    EXPECT_THAT(child.readAllStderr(),
                HasSubstr("resting baseline recorded and saved to " + profile.path()));
}

// The same program under the name a real headset's user looks for (windowed builds only).
TEST(EmulatorCli, UnderTheServiceNameItSpeaksAsTheService) {
    // Swaps the last path component: "/b/headset-emulator" gives "/b/headset-service". Without a
    // slash, rfind returns npos, npos + 1 wraps to 0, and the bare name remains.
    const std::string service = kEmulator.substr(0, kEmulator.rfind('/') + 1) + "headset-service";
    if (::access(service.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "no " << service << " in this build";
    }
    ChildProcess child(service, {"--headless", "--port", "0"});
    const std::optional<std::string> line = child.readStdoutLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind("headset-service: listening on 127.0.0.1:", 0), 0u) << *line;
    child.writeStdin("quit\n");
    EXPECT_EQ(child.waitForExit(), 0);
    // runToEnd starts the program under its usual name, as a contrast to the service name above.
    const Finished bad = runToEnd({"--bogus"});
    EXPECT_THAT(bad.stderrText, HasSubstr("headset-emulator: "));  // its own name kept
}

TEST(EmulatorCli, BadProfileExitsWithStatus1NamingTheLine) {
    // The first line is valid, which shows that a negative mean is allowed; the second has a word
    // for its deviation. The message quotes only what follows the key.
    TimelineFile profile("engagement_ln_index -0.7 0.2\narousal_ln_index -0.2 zero\n");
    const Finished f = runToEnd({"--headless", "--port", "0", "--osc-preset", "bandpower",
                                 "--osc-profile", profile.path()});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.stderrText, "headset-emulator: " + profile.path() +
                                ":2: '-0.2 zero' is not a mean and a deviation above 0\n");
}

}  // namespace
