// When the score server sends: at once for a change, at most one change per frame period, a
// heartbeat while nothing changes, or the fixed clock. Time is made up, so nothing here waits.
#include "core/state_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using emulator::SendClock;
using emulator::StatePacer;
using namespace std::chrono_literals;
using Clock = StatePacer::Clock;

const Clock::time_point kStart{};
constexpr auto kPeriod = 16ms;
constexpr auto kHeartbeat = 100ms;

struct Sent {
    Clock::duration at;  // after start
    bool change;         // it carried a change; else a heartbeat
};

struct PacingCase {
    const char* what;
    SendClock mode;
    std::vector<Sent> sent;        // states sent before
    bool changed;                  // a change is waiting
    Clock::duration expectedNext;  // after start
    bool alreadySent = false;      // the waiting change was in the last state sent
};

class Pacing : public testing::TestWithParam<PacingCase> {};

TEST_P(Pacing, NextStateIsDueWhenTheRulesSay) {
    const PacingCase& c = GetParam();
    StatePacer pacer(c.mode, kPeriod, kHeartbeat, kStart);
    for (const Sent& state : c.sent) {
        if (state.change) {
            pacer.scoresChanged();
        }
        pacer.sent(kStart + state.at);
    }
    if (c.changed) {
        pacer.scoresChanged();
    }
    if (c.alreadySent) {
        pacer.changeAlreadySent();
    }
    EXPECT_EQ(pacer.nextSendAt(), kStart + c.expectedNext) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Pacing,
    testing::Values(
        PacingCase{
            "nothing changed yet: the heartbeat", SendClock::OnChange, {}, false, kHeartbeat},
        PacingCase{"the first change goes at once", SendClock::OnChange, {}, true, 0ms},
        PacingCase{"a change right after a change waits out the period",
                   SendClock::OnChange,
                   {{40ms, true}},
                   true,
                   40ms + kPeriod},
        PacingCase{"a change right after a heartbeat goes at once",
                   SendClock::OnChange,
                   {{40ms, true}, {140ms, false}},
                   true,
                   40ms + kPeriod},
        PacingCase{"a heartbeat inside a change's period does not stretch it",
                   SendClock::OnChange,
                   {{40ms, true}, {50ms, false}},
                   true,
                   40ms + kPeriod},
        PacingCase{"quiet after a state: the heartbeat counts from it",
                   SendClock::OnChange,
                   {{40ms, true}},
                   false,
                   40ms + kHeartbeat},
        PacingCase{"quiet after a heartbeat: the next counts from it",
                   SendClock::OnChange,
                   {{40ms, true}, {140ms, false}},
                   false,
                   140ms + kHeartbeat},
        PacingCase{
            "fixed clock: a change does not hurry it", SendClock::Fixed, {}, true, kHeartbeat},
        PacingCase{"fixed clock: one tick after another",
                   SendClock::Fixed,
                   {{kHeartbeat, false}, {2 * kHeartbeat, false}},
                   false,
                   3 * kHeartbeat},
        PacingCase{"fixed clock after a stall: no burst to catch up",
                   SendClock::Fixed,
                   {{kHeartbeat * 5, false}},
                   true,
                   kHeartbeat * 6}));

// The server's loop with a made-up clock: each change wakes it, and it sends when due.
struct SentState {
    Clock::time_point at;
    int value;  // the newest value when it went out
};

std::vector<SentState> sendBurst(int changes, Clock::duration spacing) {
    StatePacer pacer(SendClock::OnChange, kPeriod, kHeartbeat, kStart);
    std::vector<SentState> sent;
    Clock::time_point now = kStart + 1ms;
    int board = 0;
    for (int i = 1; i <= changes; ++i) {
        board = i;
        pacer.scoresChanged();
        if (pacer.sendDue(now)) {
            sent.push_back({now, board});
            pacer.sent(now);
        }
        now += spacing;
    }
    // The loop's last wake-up: at the time the pacer asked for.
    now = pacer.nextSendAt();
    if (pacer.changePending()) {
        sent.push_back({now, board});
        pacer.sent(now);
    }
    return sent;
}

TEST(Pacing, ABurstOfChangesBecomesAtMostOneStatePerPeriodAndTheLastWins) {
    struct Burst {
        Clock::duration spacing;
        std::size_t mostStates;
    };
    // 1000 packets within one period, over about ten periods, and slower than the period.
    for (const Burst& burst : {Burst{10us, 2}, Burst{160us, 12}, Burst{20ms, 1000}}) {
        const std::vector<SentState> sent = sendBurst(1000, burst.spacing);
        ASSERT_FALSE(sent.empty());
        EXPECT_LE(sent.size(), burst.mostStates);
        EXPECT_EQ(sent.back().value, 1000) << "the newest value is the last sent";
        for (std::size_t i = 1; i < sent.size(); ++i) {
            EXPECT_GE(sent[i].at - sent[i - 1].at, kPeriod) << "state " << i;
            EXPECT_GT(sent[i].value, sent[i - 1].value) << "state " << i << " is stale";
        }
    }
}

}  // namespace
