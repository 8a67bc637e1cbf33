// Sleeping on a word until another thread changes it, through the futex (on Linux) and through
// the condition-variable version built for other systems.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "ofThreadWake.h"

namespace {
using Wait = void (*)(std::atomic<uint32_t>&, uint32_t, std::chrono::nanoseconds);
using Wake = void (*)(std::atomic<uint32_t>&);

// Gives the two system functions the one signature that Wait asks for. An endless limit goes to
// the untimed function, so the "system" row exercises both.
void waitSystem(std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds limit) {
    if (limit == of_thread_wake_detail::kForever) {
        ofWaitWhileEqual(word, expected);
    } else {
        ofWaitWhileEqualFor(word, expected, limit);
    }
}

// The wait and the wake of a row belong to the same implementation and must be kept paired. The
// name ends up in the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct Way {
    const char* name;
    Wait wait;
    Wake wake;
};
const Way kWays[] = {
    {"system", waitSystem, ofWakeOne},
    {"portable", of_thread_wake_detail::waitWhileEqualPortable,
     of_thread_wake_detail::wakeOnePortable},
};

class ThreadWake : public ::testing::TestWithParam<Way> {};
}  // namespace

TEST_P(ThreadWake, AWakeAfterAChangeReleasesTheWaiter) {
    const Way way = GetParam();
    std::atomic<uint32_t> word{0};
    std::atomic<bool> woken{false};
    std::thread waiter([&] {
        // The loop allows for a wait that returns early. If the word is already 1 when the wait
        // begins, 1 differs from the expected 0 and it does not sleep.
        while (word.load() == 0) {
            way.wait(word, 0, of_thread_wake_detail::kForever);
        }
        woken.store(true);
    });
    // The store comes before the wake; the other way round, the waiter could go back to sleep on 0
    // with no wake left to come.
    word.store(1);
    way.wake(word);
    waiter.join();  // returns only once the waiter saw the change
    EXPECT_TRUE(woken.load());
}

TEST_P(ThreadWake, AWaitOnAChangedWordReturnsAtOnce) {
    const Way way = GetParam();
    std::atomic<uint32_t> word{7};
    way.wait(word, 6,
             of_thread_wake_detail::kForever);  // never woken: returns only if it never slept
    EXPECT_EQ(word.load(), 7u);
}

TEST_P(ThreadWake, ATimedWaitReturnsByItsLimitWithoutAWake) {
    const Way way = GetParam();
    std::atomic<uint32_t> word{3};
    way.wait(word, 3, std::chrono::milliseconds(1));
    way.wait(word, 3, std::chrono::nanoseconds(0));
    EXPECT_EQ(word.load(), 3u);
}

INSTANTIATE_TEST_SUITE_P(BothWays, ThreadWake, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& param) {
                             return std::string(param.param.name);
                         });
