// The bounded queue between the reader thread and the app: order, the drop rule, concurrency.
#include "event_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using edk::EngineEvent;
using edk::EventQueue;

// Excitement serves as the label that tells one state from another in these tests; the other
// scores and the user keep their defaults.
EngineEvent update(float excitement) {
    EngineEvent e;
    e.type = EE_EmoStateUpdated;
    e.hasState = true;
    e.scores.excitement = excitement;
    return e;
}

EngineEvent userAdded(unsigned user) {
    EngineEvent e;
    e.type = EE_UserAdded;
    e.userId = user;
    return e;
}

// Empties the queue, oldest event first. tryPop returning false ends the loop, so this does not
// wait for events still to come.
std::vector<EngineEvent> popAll(EventQueue& queue) {
    std::vector<EngineEvent> out;
    for (EngineEvent e; queue.tryPop(e);) {
        out.push_back(e);
    }
    return out;
}

// A state like the last one let through is left out; any other event lets the next state
// through, whatever it holds.
TEST(RepeatedStateFilter, LeavesOutOnlyRepeatsOfTheLastState) {
    struct Case {
        const char* what;
        std::vector<EngineEvent> events;
        std::vector<bool> letThrough;
    };
    EngineEvent otherUser = update(0.5f);
    otherUser.userId = 3;
    EngineEvent otherEngagement = update(0.5f);
    otherEngagement.scores.engagement = 0.25f;
    const Case cases[] = {
        {"the first state, then its repeats",
         {update(0.5f), update(0.5f), update(0.5f)},
         {true, false, false}},
        {"a change, and back", {update(0.5f), update(0.6f), update(0.5f)}, {true, true, true}},
        {"any score or the user makes it new",
         {update(0.5f), otherEngagement, otherUser},
         {true, true, true}},
        {"a user added between",
         {update(0.5f), userAdded(0), update(0.5f), update(0.5f)},
         {true, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The filter remembers the last state, so each case needs a new one. Otherwise the 0.5
        // that ends the first case would suppress the 0.5 that opens the second.
        edk::RepeatedStateFilter filter;
        for (size_t i = 0; i < c.events.size(); ++i) {
            EXPECT_EQ(filter.letsThrough(c.events[i]), c.letThrough[i]) << "event " << i;
        }
    }
}

TEST(EventQueue, OverflowDiscardsOldestStateUpdatesButKeepsUserAdded) {
    EventQueue queue(4);
    EXPECT_FALSE(queue.push(userAdded(7)));
    for (int i = 1; i <= 10; ++i) {
        // push returns true when it had to discard something. The user event and updates 1 to 3
        // fill the four places, so update 4 is the first to push one out. After update 10, the
        // user event and 8, 9, 10 remain.
        EXPECT_EQ(queue.push(update(static_cast<float>(i))), i > 3) << "push " << i;
    }
    EXPECT_EQ(queue.size(), 4u);
    const std::vector<EngineEvent> events = popAll(queue);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].type, EE_UserAdded);
    EXPECT_EQ(events[0].userId, 7u);
    EXPECT_EQ(events[1].scores.excitement, 8.0f);
    EXPECT_EQ(events[2].scores.excitement, 9.0f);
    EXPECT_EQ(events[3].scores.excitement, 10.0f);
}

// Keeping user events gives way to the capacity: with no state update to discard, the oldest user
// event goes, and of 1 to 5 just 4 and 5 are left.
TEST(EventQueue, OverflowWithOnlyUserAddedDiscardsTheOldest) {
    EventQueue queue(2);
    for (unsigned user = 1; user <= 5; ++user) {
        queue.push(userAdded(user));
    }
    const std::vector<EngineEvent> events = popAll(queue);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].userId, 4u);
    EXPECT_EQ(events[1].userId, 5u);
}

TEST(EventQueue, ConsumerSeesProducerOrderAcrossThreads) {
    // With 8 places for 20000 updates, drops are expected. The test therefore asks for rising
    // values, not for a series without gaps.
    EventQueue queue(8);
    constexpr int kCount = 20000;
    std::thread producer([&] {
        for (int i = 1; i <= kCount; ++i) {
            queue.push(update(static_cast<float>(i)));
        }
    });
    float last = 0.0f;
    // The loop can rely on seeing the last value: update 20000 is the newest, so no later push can
    // discard it.
    while (last < static_cast<float>(kCount)) {
        EngineEvent e;
        if (queue.tryPop(e)) {
            if (e.scores.excitement <= last) {
                ADD_FAILURE() << e.scores.excitement << " came after " << last;
                // Leaves the loop instead of returning, because the producer must still be joined:
                // destroying a joinable std::thread ends the program.
                break;
            }
            last = e.scores.excitement;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_LE(queue.size(), queue.capacity());
}

}  // namespace
