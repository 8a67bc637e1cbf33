// The C API against the emulator core over loopback: what the garden sees when it connects,
// polls, and loses the emulator.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/score_board.h"
#include "core/score_server.h"
#include "edk/edk.h"
#include "engine.h"
#include "support/child_process.h"
#include "support/loopback_ports.h"
#include "support/wait_until.h"
#include "tcp_connect.h"

// Declared with C linkage so that the linker finds the unmangled name; the handle test below
// expects it to return 0.
extern "C" int edkHeaderCheckFromC(void);

namespace {

using namespace headset_test;

// A score service with its board. The server works on this board while it runs, so tests change
// scores through board after the start. Members are destroyed in reverse order, which ends the
// server before the board it uses; keep board declared first.
struct Emulator {
    emulator::ScoreBoard board{{0.5f, 0.5f, 0.5f}};
    std::unique_ptr<emulator::ScoreServer> server;

    // Port 0 lets the system pick a free port, which tests read back from server->port(); a fixed
    // port is for taking the place of an earlier service. The default rate of 200 Hz means a state
    // about every 5 ms.
    explicit Emulator(bool withEngine = false, double rateHz = 200.0, std::uint16_t port = 0) {
        emulator::ServerConfig config;
        config.port = port;
        if (withEngine) {
            // Asks for the second listener, also on a port the system picks. Without this the
            // field keeps its default.
            config.enginePort = 0;
        }
        config.rateHz = rateHz;
        config.log = [](const std::string&) {};
        std::string error;
        server = emulator::ScoreServer::start(config, board, error);
        EXPECT_TRUE(server) << error;
    }
};

// What the garden keeps between polls.
struct App {
    EmoEngineEventHandle event = EE_EmoEngineEventCreate();
    EmoStateHandle state = EE_EmoStateCreate();

    // Polls until an event of the given type arrives.
    bool waitFor(int type) {
        // Events of other types are consumed and lost on the way, so waiting for a state also
        // skips the greeting. The matching event stays in the event member for the caller to
        // examine.
        return waitUntil([&] {
            return EE_EngineGetNextEvent(event) == EDK_OK &&
                   EE_EmoEngineEventGetType(event) == type;
        });
    }
    // Polls until a state update carries this valence.
    bool waitForValence(float valence) {
        // Skips greetings and older states until the exact float turns up. On success the state
        // member holds that whole update, so the other scores can be checked straight afterwards.
        return waitUntil([&] {
            return EE_EngineGetNextEvent(event) == EDK_OK &&
                   EE_EmoEngineEventGetEmoState(event, state) == EDK_OK &&
                   ES_AffectivGetValenceScore(state) == valence;
        });
    }
};

TEST(SdkWithEmulator, NewConnectionGetsUserAddedThenCurrentScores) {
    Emulator emulator;
    emulator.board.set({0.25f, 0.5f, 0.75f});
    App app;
    ASSERT_EQ(EE_EngineRemoteConnect("127.0.0.1", emulator.server->port()), EDK_OK);

    // A plain poll instead of waitFor, which would silently skip anything that came before the
    // greeting.
    ASSERT_TRUE(waitUntil([&] { return EE_EngineGetNextEvent(app.event) == EDK_OK; }));
    EXPECT_EQ(EE_EmoEngineEventGetType(app.event), EE_UserAdded);
    // Starts at a value that is not expected, so reading 0 proves that the call wrote the id.
    unsigned int user = 99;
    EXPECT_EQ(EE_EmoEngineEventGetUserId(app.event, &user), EDK_OK);
    EXPECT_EQ(user, 0u);
    // The greeting carries no scores, so asking it for a state has to fail.
    EXPECT_NE(EE_EmoEngineEventGetEmoState(app.event, app.state), EDK_OK);

    ASSERT_TRUE(app.waitFor(EE_EmoStateUpdated));
    ASSERT_EQ(EE_EmoEngineEventGetEmoState(app.event, app.state), EDK_OK);
    EXPECT_EQ(ES_AffectivGetExcitementShortTermScore(app.state), 0.25f);
    EXPECT_EQ(ES_AffectivGetEngagementBoredomScore(app.state), 0.5f);
    EXPECT_EQ(ES_AffectivGetValenceScore(app.state), 0.75f);
}

TEST(SdkWithEmulator, ScoreChangesArriveInOrder) {
    Emulator emulator;
    emulator.board.set({0.0f, 0.0f, 0.0f});
    App app;
    ASSERT_EQ(EE_EngineRemoteConnect("127.0.0.1", emulator.server->port()), EDK_OK);
    ASSERT_TRUE(app.waitFor(EE_UserAdded));

    std::vector<float> seen;
    // The next value is set only after the previous one was seen, so no step can be merged into a
    // later one.
    for (int step = 1; step <= 10; ++step) {
        const float valence = static_cast<float>(step) / 10.0f;
        emulator.board.set(emulator::ScoreName::Valence, valence);
        ASSERT_TRUE(waitUntil([&] {
            // Empties the queue on each try and keeps every valence, so that the order can be
            // checked over the whole run and not just at the ten targets.
            while (EE_EngineGetNextEvent(app.event) == EDK_OK) {
                EE_EmoEngineEventGetEmoState(app.event, app.state);
                seen.push_back(ES_AffectivGetValenceScore(app.state));
            }
            return !seen.empty() && seen.back() == valence;
        })) << "valence "
            << valence << " never arrived";
    }
    for (std::size_t i = 1; i < seen.size(); ++i) {
        // Equal neighbours are allowed; only a step back, such as 0.3 followed by 0.2, would mean
        // that an old state overtook a new one.
        EXPECT_LE(seen[i - 1], seen[i]) << "update " << i << " went backwards";
    }
}

// The service repeats an unchanged state (here 200 times a second) to show it is alive; the
// repeats are not queued, so the next change is the next event.
TEST(SdkWithEmulator, RepeatedStatesAreNotQueuedBeforeAChange) {
    Emulator emulator;
    emulator.board.set({0.25f, 0.5f, 0.75f});
    App app;
    ASSERT_EQ(EE_EngineRemoteConnect("127.0.0.1", emulator.server->port()), EDK_OK);
    ASSERT_TRUE(app.waitFor(EE_UserAdded));
    ASSERT_TRUE(app.waitForValence(0.75f));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // about 20 repeats sent
    // One queued repeat would be enough to make this poll return an event.
    EXPECT_EQ(EE_EngineGetNextEvent(app.event), EDK_NO_EVENT);

    emulator.board.set(emulator::ScoreName::Valence, 0.125f);
    ASSERT_TRUE(waitUntil([&] { return EE_EngineGetNextEvent(app.event) == EDK_OK; }));
    ASSERT_EQ(EE_EmoEngineEventGetEmoState(app.event, app.state), EDK_OK);
    EXPECT_EQ(ES_AffectivGetValenceScore(app.state), 0.125f);
}

// Uses two engine objects directly, because the C API calls work on the single engine of the
// process and could not hold two sessions at once.
TEST(SdkWithEmulator, SeveralClientsAreServedAtOnce) {
    Emulator emulator;
    edk::Engine first(16, [](const std::string&) {});
    edk::Engine second(16, [](const std::string&) {});
    ASSERT_EQ(first.connect("127.0.0.1", emulator.server->port()), EDK_OK);
    ASSERT_EQ(second.connect("127.0.0.1", emulator.server->port()), EDK_OK);
    for (edk::Engine* engine : {&first, &second}) {
        edk::EngineEvent event;
        ASSERT_TRUE(waitUntil([&] { return engine->nextEvent(event); }));
        EXPECT_EQ(event.type, EE_UserAdded);
    }
    EXPECT_TRUE(waitUntil([&] { return emulator.server->clientCount() == 2; }));
}

TEST(SdkWithEmulator, EmulatorStoppingMidSessionLeavesPollingQuiet) {
    auto emulator = std::make_unique<Emulator>();
    App app;
    ASSERT_EQ(EE_EngineRemoteConnect("127.0.0.1", emulator->server->port()), EDK_OK);
    ASSERT_TRUE(app.waitFor(EE_EmoStateUpdated));

    emulator.reset();
    // Waits for the reader to stop before draining; while it runs, it could still add events
    // behind the loop below.
    ASSERT_TRUE(waitUntil([] { return !edk::processEngine().readerRunning(); }));
    while (EE_EngineGetNextEvent(app.event) == EDK_OK) {
    }
    for (int i = 0; i < 100; ++i) {
        EXPECT_NE(EE_EngineGetNextEvent(app.event), EDK_OK);
    }
}

// The garden connects once at start-up: a restarted service must be found without its help, and
// polling must stay non-blocking while the service is away.
TEST(SdkWithEmulator, RestartedEmulatorIsRedialledAndGreetsAgain) {
    auto first = std::make_unique<Emulator>();
    // Read before the reset, since the second service has to listen on the same port: the engine
    // redials the address it was first given.
    const std::uint16_t port = first->server->port();
    first->board.set({0.1f, 0.1f, 0.1f});
    App app;
    ASSERT_EQ(EE_EngineRemoteConnect("127.0.0.1", port), EDK_OK);
    ASSERT_TRUE(app.waitFor(EE_UserAdded));
    ASSERT_TRUE(app.waitForValence(0.1f));

    first.reset();
    // The old session must be over before the new service starts, so that the greeting awaited
    // below can only come from the second one.
    ASSERT_TRUE(waitUntil([] { return !edk::processEngine().readerRunning(); }));
    for (int i = 0; i < 1000; ++i) {
        EE_EngineGetNextEvent(app.event);  // drains, and must return at once while away
    }
    Emulator second(false, 200.0, port);
    second.board.set({0.9f, 0.8f, 0.7f});
    ASSERT_TRUE(app.waitFor(EE_UserAdded));
    // The board is set after the service is already listening, so a quick redial may first receive
    // the starting scores of 0.5. Waiting for 0.7 passes over them.
    ASSERT_TRUE(app.waitForValence(0.7f));
    EXPECT_EQ(ES_AffectivGetExcitementShortTermScore(app.state), 0.9f);
    EXPECT_TRUE(edk::processEngine().readerRunning());
    // The engine belongs to the process and outlives this test, so its session is ended here,
    // while the service still exists.
    edk::processEngine().disconnect();
}

// The garden may start before its service: the failed first connect is dialled again the same
// way, and polling stays non-blocking meanwhile.
TEST(SdkWithEmulator, EmulatorStartedAfterAFailedConnectIsDialledAndGreets) {
    const std::uint16_t port = unusedLoopbackPort();
    App app;
    ASSERT_EQ(EE_EngineRemoteConnect("127.0.0.1", port), EDK_CANNOT_CONNECT);
    EXPECT_FALSE(edk::processEngine().readerRunning());
    for (int i = 0; i < 1000; ++i) {
        // Being without a connection looks the same to the caller as a quiet one: no event, and no
        // error code of its own.
        ASSERT_EQ(EE_EngineGetNextEvent(app.event), EDK_NO_EVENT);
    }
    Emulator late(false, 200.0, port);
    late.board.set({0.2f, 0.4f, 0.6f});
    // The first event of all must be the greeting; the failed connect may not have left anything
    // in the queue.
    ASSERT_TRUE(waitUntil([&] { return EE_EngineGetNextEvent(app.event) == EDK_OK; }));
    EXPECT_EQ(EE_EmoEngineEventGetType(app.event), EE_UserAdded);
    ASSERT_TRUE(app.waitForValence(0.6f));
    EXPECT_EQ(ES_AffectivGetEngagementBoredomScore(app.state), 0.4f);
    EXPECT_TRUE(edk::processEngine().readerRunning());
    edk::processEngine().disconnect();
}

// Teardown at process exit can only be judged from outside, so a child process does the
// connecting. One case reaches a live service, the other keeps dialling a port where nobody
// listens.
TEST(SdkWithEmulator, ProcessExitsCleanlyWhileConnectedOrDialling) {
    Emulator emulator;
    const struct Case {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{std::to_string(emulator.server->port())}, "connected"},
        {{"--dialling", std::to_string(unusedLoopbackPort())}, "dialling"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        ChildProcess probe(EDK_EXIT_PROBE_PATH, c.args);
        // The line tells that the probe has reached the state under test; only then does its exit
        // status say something about that state.
        EXPECT_EQ(probe.readStdoutLine(), c.said);
        // A crash, hang or sanitizer report during teardown shows up as a missing or non-zero
        // status.
        EXPECT_EQ(probe.waitForExit(), 0) << probe.readAllStderr();
    }
}

TEST(SdkConnect, RemoteConnectFailsWhenNothingListens) {
    App app;
    // Three ways to fail: a port that refuses, a host that does not parse, and a null host. Each
    // must come back as an error code, and polling after a failure must yield no event.
    EXPECT_NE(EE_EngineRemoteConnect("127.0.0.1", unusedLoopbackPort()), EDK_OK);
    EXPECT_NE(EE_EngineGetNextEvent(app.event), EDK_OK);
    EXPECT_NE(EE_EngineRemoteConnect("not-an-address", 1726), EDK_OK);
    EXPECT_NE(EE_EngineRemoteConnect(nullptr, 1726), EDK_OK);
}

// Only an address that could start answering is dialled again in the background.
TEST(SdkConnect, AMalformedAddressIsNotWorthDiallingAgain) {
    const struct Case {
        const char* host;
        std::uint16_t port;
        bool bad;
    } cases[] = {
        {"not-an-address", 1726, true},
        {"127.0.0.1", 0, true},
        {"127.0.0.1", unusedLoopbackPort(), false},  // refused: may listen later
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        const edk::ConnectResult result =
            edk::connectTcp(c.host, c.port, std::chrono::milliseconds(500));
        // All three cases fail alike, with no descriptor and with an error text; badDestination
        // alone separates the hopeless ones from the refused port.
        EXPECT_EQ(result.fd, -1);
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(result.badDestination, c.bad);
    }
}

TEST(SdkConnect, LocalEngineIsReachedOnItsOwnPort) {
    // EE_EngineConnect takes no port, so the environment variable supplies it. Aiming at an unused
    // port first shows that the variable decides, and the second connect shows that it is read
    // again for each call.
    const std::string unused = std::to_string(unusedLoopbackPort());
    ::setenv("EDK_ENGINE_PORT", unused.c_str(), 1);
    EXPECT_NE(EE_EngineConnect("Ihkatf Blcnxfp-6"), EDK_OK);

    Emulator emulator(true);
    // The engine port is optional, hence the dereference; it is set here because the emulator was
    // started with withEngine true.
    const std::string enginePort = std::to_string(*emulator.server->enginePort());
    ::setenv("EDK_ENGINE_PORT", enginePort.c_str(), 1);
    App app;
    EXPECT_EQ(EE_EngineConnect("Ihkatf Blcnxfp-6"), EDK_OK);
    EXPECT_TRUE(app.waitFor(EE_UserAdded));
    ::unsetenv("EDK_ENGINE_PORT");
}

TEST(SdkConnect, ReconnectingDropsTheOldSessionsEvents) {
    Emulator a;
    Emulator b;
    a.board.set({0.1f, 0.1f, 0.1f});
    b.board.set({0.9f, 0.9f, 0.9f});
    App app;
    ASSERT_EQ(EE_EngineRemoteConnect("127.0.0.1", a.server->port()), EDK_OK);
    // Makes sure the first session has really delivered states before it is replaced.
    ASSERT_TRUE(app.waitForValence(0.1f));
    ASSERT_EQ(EE_EngineRemoteConnect("127.0.0.1", b.server->port()), EDK_OK);
    // Takes whatever comes first. With waitFor, a leftover event of the first session would be
    // skipped and go unnoticed.
    ASSERT_TRUE(waitUntil([&] { return EE_EngineGetNextEvent(app.event) == EDK_OK; }));
    EXPECT_EQ(EE_EmoEngineEventGetType(app.event), EE_UserAdded);
    while (EE_EngineGetNextEvent(app.event) == EDK_OK) {
        if (EE_EmoEngineEventGetEmoState(app.event, app.state) == EDK_OK) {
            // A valence of 0.1 here would be a state from the first service.
            EXPECT_EQ(ES_AffectivGetValenceScore(app.state), 0.9f);
        }
    }
}

TEST(SdkHandles, MisusedHandlesAreRejectedNotDereferenced) {
    App app;
    unsigned int user = 0;
    EXPECT_EQ(EE_EngineGetNextEvent(nullptr), EDK_INVALID_PARAMETER);
    // Event and state handles are interchangeable to the compiler, so a mix-up like this one
    // builds and has to be caught at run time.
    EXPECT_EQ(EE_EngineGetNextEvent(app.state), EDK_INVALID_PARAMETER);
    EXPECT_EQ(EE_EmoEngineEventGetUserId(app.event, nullptr), EDK_INVALID_PARAMETER);
    EXPECT_EQ(EE_EmoEngineEventGetUserId(nullptr, &user), EDK_INVALID_PARAMETER);
    EXPECT_EQ(EE_EmoEngineEventGetEmoState(app.event, app.event), EDK_INVALID_PARAMETER);
    // This getter and the score getters below return their value directly and have no error code,
    // so a bad handle gives a neutral result: the unknown type, or 0.
    EXPECT_EQ(EE_EmoEngineEventGetType(nullptr), EE_UnknownEvent);
    EXPECT_EQ(ES_AffectivGetValenceScore(nullptr), 0.0f);
    EXPECT_EQ(ES_AffectivGetExcitementShortTermScore(app.event), 0.0f);
    EXPECT_EQ(edkHeaderCheckFromC(), 0);
}

TEST(EmulatorServer, ReportsAPortInUse) {
    // Keeps its port occupied for the whole test, so both starts below run into it.
    PortHolder busy;
    emulator::ScoreBoard board;
    emulator::ServerConfig config;
    config.port = busy.port();
    std::string error;
    EXPECT_FALSE(emulator::ScoreServer::start(config, board, error));
    EXPECT_EQ(error, "cannot listen on 127.0.0.1:" + std::to_string(busy.port()) +
                         ": Address already in use");

    // Now the main port is free and only the engine port is taken: one listener that cannot open
    // is enough to fail the whole start.
    config.port = 0;
    config.enginePort = busy.port();
    EXPECT_FALSE(emulator::ScoreServer::start(config, board, error));
    EXPECT_NE(error.find("Address already in use"), std::string::npos);
}

}  // namespace
