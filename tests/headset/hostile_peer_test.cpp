// The SDK's reader against a scripted engine over loopback: malformed, hostile, silent and
// flooding peers. Each must end in dropped messages or a closed connection, never in a crash, a
// blocked caller or unbounded memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine.h"
#include "log_collector.h"
#include "support/fake_engine_peer.h"
#include "support/wait_until.h"
#include "wire_bytes.h"

namespace {

using namespace headset_test;
using testing::HasSubstr;

// The members' order matters. They are destroyed from the last to the first, so the log outlives
// the engine that writes to it through the sink.
struct Connected {
    LogCollector log;
    std::unique_ptr<edk::Engine> engine;
    FakeEnginePeer peer;

    // The engine is built before the peer, but connecting waits for the constructor body, when the
    // peer has a port to offer. EXPECT is used because GoogleTest's ASSERT macros cannot be used
    // in a constructor.
    explicit Connected(std::size_t queueCapacity = edk::kDefaultQueueCapacity)
        : engine(std::make_unique<edk::Engine>(queueCapacity, log.sink())) {
        EXPECT_EQ(engine->connect("127.0.0.1", peer.port()), EDK_OK);
        EXPECT_TRUE(peer.acceptClient());
    }

    // Waits until `count` events are queued, then takes them.
    std::vector<edk::EngineEvent> take(std::size_t count) {
        // The result of the wait is ignored on purpose: if too few events came, the caller's check
        // of the size reports it. The loop below takes everything queued, so more than `count` can
        // be returned, which lets callers notice surplus events.
        waitUntil([&] { return engine->pendingEvents() >= count; });
        std::vector<edk::EngineEvent> events;
        for (edk::EngineEvent e; engine->nextEvent(e);) {
            events.push_back(e);
        }
        return events;
    }
};

struct PeerCase {
    const char* name;
    Bytes bytes;
    bool peerCloses;          // the peer hangs up after sending
    std::size_t events;       // how many events reach the application
    bool readerKeepsRunning;  // the SDK keeps the connection
    const char* logged;       // substring of a log line, "" when nothing must be logged
};

class ScriptedPeer : public testing::TestWithParam<PeerCase> {};

TEST_P(ScriptedPeer, DeliversOnlyValidEventsAndLogsTheRest) {
    const PeerCase& c = GetParam();
    Connected session;
    ASSERT_TRUE(session.peer.send(c.bytes));
    if (c.peerCloses) {
        session.peer.closeClient();
    }
    // The trailing marker frame (or the closed connection) tells that everything was read.
    if (c.readerKeepsRunning) {
        const Bytes marker = stateUpdate(1.0f, 1.0f, 1.0f);
        ASSERT_TRUE(session.peer.send(marker));
        // One more than the row expects, for the marker. Its arrival also proves that the reader
        // found the next frame boundary after the bad bytes.
        const auto events = session.take(c.events + 1);
        ASSERT_EQ(events.size(), c.events + 1);
        EXPECT_EQ(events.back().scores.valence, 1.0f);
        EXPECT_TRUE(session.engine->readerRunning());
    } else {
        // The reader must have stopped before the events are counted; until then another one could
        // still be queued.
        ASSERT_TRUE(waitUntil([&] { return !session.engine->readerRunning(); }));
        EXPECT_EQ(session.take(c.events).size(), c.events);
    }
    edk::EngineEvent none;
    // Nothing may be left over once the expected events are taken.
    EXPECT_FALSE(session.engine->nextEvent(none));
    if (*c.logged != '\0') {
        // Exactly one line, so a single bad message must not be reported twice.
        EXPECT_EQ(session.log.countContaining(c.logged), 1u)
            << testing::PrintToString(session.log.lines());
    } else {
        EXPECT_THAT(session.log.lines(), testing::IsEmpty());
    }
    for (const std::string& line : session.log.lines()) {
        EXPECT_THAT(line, HasSubstr("127.0.0.1:"));
    }
}

// Errors inside a well-framed message cost that message alone: type 9 has its 12 bytes skipped and
// the user event behind it arrives. Errors in the header end the connection, since the next
// boundary can no longer be found: after the stray HTTP bytes the valid state is not delivered,
// and one event remains. In the huge-length row just 4096 of the announced 60000 bytes follow and
// the peer stays connected, so the length must be refused from the header; a reader waiting for
// the rest would hang.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptedPeer,
    testing::Values(
        PeerCase{"WellFormed", userAdded(0) + stateUpdate(0.2f, 0.4f, 0.6f), false, 2, true, ""},
        PeerCase{"NaNScoreDropped", stateUpdate(kNaN, 0.5f, 0.5f) + stateUpdate(0.1f, 0.1f, 0.1f),
                 false, 1, true, "not finite"},
        PeerCase{"InfiniteScoreDropped", stateUpdate(0.5f, kInf, 0.5f), false, 0, true,
                 "not finite"},
        PeerCase{"OutOfRangeScoreDropped", stateUpdate(0.5f, 0.5f, 7.0f), false, 0, true,
                 "outside 0..1"},
        PeerCase{"UnknownTypeSkipped", frame(9, Bytes(12, 0xee)) + userAdded(3), false, 1, true,
                 "unknown message type 9"},
        PeerCase{"WrongPayloadSizeSkipped", frame(1, Bytes(8, 0)), false, 0, true,
                 "user-added payload is 8 bytes"},
        PeerCase{"BadMagicClosesConnection",
                 userAdded(0) + Bytes{'H', 'T', 'T', 'P'} + stateUpdate(0.5f, 0.5f, 0.5f), false, 1,
                 false, "closing the connection to 127.0.0.1:"},
        PeerCase{"BadVersionClosesConnection", frame(1, u32(0), -1, 9), false, 0, false,
                 "unsupported protocol version 9"},
        PeerCase{"HugeLengthClosesConnection", frame(2, {}, 60000) + Bytes(4096, 0), false, 0,
                 false, "payload length 60000 exceeds"},
        PeerCase{"TruncatedFrameThenHangUp",
                 userAdded(0) + firstBytes(stateUpdate(0.5f, 0.5f, 0.5f), 13), true, 1, false,
                 "truncated message from 127.0.0.1:"},
        PeerCase{"SilentThenHangUp", {}, true, 0, false, "closed by the peer"}),
    [](const testing::TestParamInfo<PeerCase>& param) { return param.param.name; });

TEST(SilentPeer, PollingFindsNothingWhileTheConnectionStaysOpen) {
    Connected session;
    edk::EngineEvent event;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_FALSE(session.engine->nextEvent(event));
    }
    EXPECT_TRUE(session.engine->readerRunning());
    // Tearing down with the peer still connected must wake the reader and join it.
    session.engine.reset();
    // Closing from this side is a normal end and leaves no line in the log, unlike a hang-up by
    // the peer.
    EXPECT_THAT(session.log.lines(), testing::IsEmpty());
}

TEST(FloodingPeer, QueueStaysBoundedAndKeepsTheNewestScores) {
    constexpr std::size_t kCapacity = 32;
    constexpr int kUpdates = 50000;
    Connected session(kCapacity);
    Bytes flood = userAdded(0);
    // Excitement rises with every update and ends at exactly 1, so both the order and the newest
    // value can be checked afterwards.
    for (int i = 1; i <= kUpdates; ++i) {
        append(flood, stateUpdate(static_cast<float>(i) / kUpdates, 0.5f, 0.5f));
    }
    ASSERT_TRUE(session.peer.send(flood));
    session.peer.closeClient();
    // Nothing is polled until the reader has finished, so the queue is sure to overflow: 50001
    // events meet 32 places.
    ASSERT_TRUE(waitUntil([&] { return !session.engine->readerRunning(); }));

    EXPECT_LE(session.engine->pendingEvents(), kCapacity);
    const auto events = session.take(kCapacity);
    ASSERT_EQ(events.size(), kCapacity);
    EXPECT_EQ(events.front().type, EE_UserAdded);
    // Starts at 2 because event 0 is the user event, which survived the overflow, and event 1 is
    // the first state, with no earlier state to compare with.
    for (std::size_t i = 2; i < events.size(); ++i) {
        EXPECT_GT(events[i].scores.excitement, events[i - 1].scores.excitement);
    }
    EXPECT_EQ(events.back().scores.excitement, 1.0f);
    // Thousands of events are discarded, but the full queue is logged once, so a flood cannot fill
    // the log as well.
    EXPECT_EQ(session.log.countContaining("event queue full (32 events)"), 1u);
}

TEST(FloodingPeer, GarbageFloodIsLoggedBrieflyAndValidDataStillArrives) {
    Connected session;
    Bytes flood;
    for (int i = 0; i < 20000; ++i) {
        append(flood, stateUpdate(0.5f, -1.0f, 0.5f));
    }
    // A valid state after 20000 bad ones shows that dropping messages, however many, does not
    // close the connection.
    append(flood, stateUpdate(0.3f, 0.3f, 0.3f));
    ASSERT_TRUE(session.peer.send(flood));
    const auto events = session.take(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].scores.engagement, 0.3f);
    // The first 10 drops are logged one by one, then a single notice says that the rest are not,
    // making 11 lines for 20000 bad messages.
    EXPECT_EQ(session.log.countContaining("dropped a message"), 10u);
    EXPECT_EQ(session.log.countContaining("further dropped messages are not logged"), 1u);
}

TEST(FloodingPeer, PollingAppNeverBlocksWhileThePeerFloods) {
    Connected session(16);
    // How many updates get through depends on how the reader and this thread take turns, so the
    // test asks for at least one and not for a fixed number.
    std::size_t received = 0;
    Bytes burst;
    for (int i = 0; i < 2000; ++i) {
        append(burst, stateUpdate(0.5f, 0.5f, 0.5f));
    }
    // Alternate sending and polling on one thread: a poll that blocked would hang the test.
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(session.peer.send(burst));
        for (edk::EngineEvent e; session.engine->nextEvent(e);) {
            ++received;
        }
    }
    EXPECT_LE(session.engine->pendingEvents(), 16u);
    // The reader may still be working through the last burst when the rounds are over, so polling
    // goes on inside the wait.
    EXPECT_TRUE(waitUntil([&] {
        for (edk::EngineEvent e; session.engine->nextEvent(e);) {
            ++received;
        }
        return received > 0;
    }));
}

}  // namespace
