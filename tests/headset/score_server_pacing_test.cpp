// The score server sending as the scores change, seen by a client: its clock is made up, so how
// many states a burst becomes depends on the rules alone, not on how fast the machine runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/score_board.h"
#include "core/score_server.h"
#include "engine.h"
#include "support/wait_until.h"

namespace {

using namespace headset_test;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kPeriod = 20ms;

// A clock that moves only when the test says.
struct MadeUpClock {
    std::atomic<Clock::rep> ticks{0};
    Clock::time_point now() const { return Clock::time_point(Clock::duration(ticks.load())); }
    void advance(Clock::duration by) { ticks.fetch_add(by.count()); }
};

struct PacedService {
    MadeUpClock clock;
    emulator::ScoreBoard board{{0.5f, 0.5f, 0.5f}};
    std::unique_ptr<emulator::ScoreServer> server;
    edk::Engine client{4096, [](const std::string&) {}};
    std::vector<float> valences;  // of every state received, in order

    PacedService() {
        emulator::ServerConfig config;
        config.port = 0;
        config.rateHz = 1.0;  // the heartbeat: never reached, the clock moves less
        config.framePeriodSeconds = std::chrono::duration<double>(kPeriod).count();
        config.clock = [this] { return clock.now(); };
        config.log = [](const std::string&) {};
        std::string error;
        server = emulator::ScoreServer::start(config, board, error);
        EXPECT_TRUE(server) << error;
    }
    bool connect() {
        edk::EngineEvent event;
        return server && client.connect("127.0.0.1", server->port()) == EDK_OK &&
               waitUntil([&] { return client.nextEvent(event); }) && event.type == EE_UserAdded;
    }
    bool receive(float valence) {
        return waitUntil([&] {
            edk::EngineEvent event;
            while (client.nextEvent(event)) {
                if (event.hasState) {
                    valences.push_back(event.scores.valence);
                }
            }
            return !valences.empty() && valences.back() == valence;
        });
    }
};

float burstValue(int i) {
    return static_cast<float>(i) / 1000.0f;
}

TEST(ScoreServerPacing, ABurstWithinOnePeriodBecomesOneStateWithTheNewestScores) {
    PacedService service;
    ASSERT_TRUE(service.connect());
    service.board.set(emulator::ScoreName::Valence, 0.0f);
    ASSERT_TRUE(service.receive(0.0f)) << "the first change goes out at once";

    for (int i = 1; i <= 1000; ++i) {
        service.board.set(emulator::ScoreName::Valence, burstValue(i));
    }
    service.clock.advance(kPeriod);
    ASSERT_TRUE(service.receive(1.0f));
    // Another change in the next period shows that nothing else went out in between.
    service.board.set(emulator::ScoreName::Valence, 0.25f);
    service.clock.advance(kPeriod);
    ASSERT_TRUE(service.receive(0.25f));
    EXPECT_EQ(service.valences, (std::vector<float>{0.0f, 1.0f, 0.25f}));
}

TEST(ScoreServerPacing, ABurstOverSeveralPeriodsNeverSendsAStaleState) {
    PacedService service;
    ASSERT_TRUE(service.connect());
    // 1000 changes while the clock crosses ten periods.
    for (int i = 1; i <= 1000; ++i) {
        service.board.set(emulator::ScoreName::Valence, burstValue(i));
        if (i % 100 == 0) {
            service.clock.advance(kPeriod);
        }
    }
    service.clock.advance(kPeriod);
    ASSERT_TRUE(service.receive(1.0f));
    EXPECT_LE(service.valences.size(), 12u) << "at most one state per period, and the first";
    for (std::size_t i = 1; i < service.valences.size(); ++i) {
        EXPECT_GT(service.valences[i], service.valences[i - 1]) << "state " << i << " is stale";
    }
}

TEST(ScoreServerPacing, TheFixedClockSendsNothingBeforeItsTick) {
    MadeUpClock clock;
    emulator::ScoreBoard board{{0.5f, 0.5f, 0.5f}};
    emulator::ServerConfig config;
    config.port = 0;
    config.rateHz = 10.0;
    config.sendClock = emulator::SendClock::Fixed;
    config.clock = [&clock] { return clock.now(); };
    config.log = [](const std::string&) {};
    std::string error;
    auto server = emulator::ScoreServer::start(config, board, error);
    ASSERT_TRUE(server) << error;
    edk::Engine client{64, [](const std::string&) {}};
    ASSERT_EQ(client.connect("127.0.0.1", server->port()), EDK_OK);
    edk::EngineEvent event;
    ASSERT_TRUE(waitUntil([&] { return client.nextEvent(event); }));
    ASSERT_EQ(event.type, EE_UserAdded);

    board.set(emulator::ScoreName::Valence, 0.75f);
    board.set(emulator::ScoreName::Valence, 0.5f);  // back where it was at the tick before
    clock.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return client.nextEvent(event); }));
    EXPECT_EQ(event.scores.valence, 0.5f) << "the tick sends the board as it is then";
    EXPECT_FALSE(client.nextEvent(event)) << "the change alone sent nothing";
}

}  // namespace
