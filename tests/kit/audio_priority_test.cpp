// Without real-time priority the sound threads come first: every other thread of the program
// steps down, the marked ones keep their priority and ask for long slices. A program of its
// own, since it lowers its own threads.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "ofAudioPriority.h"

namespace {
int niceOf(long tid) {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

// A thread that reports its id, marks itself if asked, then waits to be let go.
struct Parked {
    explicit Parked(bool audio)
        : thread([this, audio] {
              if (audio) {
                  ofMarkAudioThread();
              }
              tid.store(syscall(SYS_gettid));
              while (!go.load()) {
                  std::this_thread::yield();
              }
          }) {
        while (tid.load() == 0) {
            std::this_thread::yield();
        }
    }
    ~Parked() {
        go.store(true);
        thread.join();
    }
    std::atomic<long> tid{0};
    std::atomic<bool> go{false};
    std::thread thread;
};
}  // namespace

TEST(AudioPriority, OtherThreadsStepDownTheSoundThreadsKeepTheirs) {
    ASSERT_EQ(niceOf(syscall(SYS_gettid)), 0) << "run at the default priority";
    Parked sound(true);
    Parked drawing(false);
    EXPECT_GE(ofLowerNonAudioThreads(), 2);  // this thread and `drawing`
    EXPECT_EQ(niceOf(sound.tid.load()), 0);
    EXPECT_EQ(niceOf(drawing.tid.load()), 10);
    EXPECT_EQ(niceOf(syscall(SYS_gettid)), 10);
    // Threads started afterwards inherit the lower priority; asking again changes nothing.
    Parked later(false);
    EXPECT_EQ(niceOf(later.tid.load()), 10);
    EXPECT_EQ(ofLowerNonAudioThreads(), 0);
    EXPECT_EQ(niceOf(sound.tid.load()), 0);
}

namespace {
struct Slice {
    int policy = -1;
    uint64_t ns = 0;
};
// The calling thread's policy and, for a normal thread, the slice it asked for.
Slice sliceOfThisThread() {
    struct {
        uint32_t size, policy;
        uint64_t flags;
        int32_t nice;
        uint32_t priority;
        uint64_t runtime, deadline, period;
    } attr{};
    Slice s;
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0u) == 0) {
        s.policy = static_cast<int>(attr.policy);
        s.ns = attr.runtime;
    }
    return s;
}
}  // namespace

// Without real-time priority: the stream's thread asks for short slices (picked first when
// woken), the helper working ahead for long ones under the batch policy (never preempting
// when woken). Each on a fresh thread, its nice value kept.
TEST(AudioPriority, SoundThreadsWithoutRealTimeAskForTheirSlices) {
    const struct {
        const char* thread;
        bool (*request)();
        int policy;
        uint64_t ns;
    } table[] = {{"stream", &ofRequestPromptSlices, SCHED_OTHER, 1'000'000u},
                 {"helper", &ofRequestBackgroundSlices, SCHED_BATCH, 20'000'000u}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.thread);
        bool taken = false;
        Slice now;
        int niceBefore = 0, niceAfter = 0;
        std::thread([&] {
            niceBefore = niceOf(syscall(SYS_gettid));
            taken = row.request();
            now = sliceOfThisThread();
            niceAfter = niceOf(syscall(SYS_gettid));
        }).join();
        if (!taken) {
            GTEST_SKIP() << "this kernel keeps one slice for every normal thread";
        }
        EXPECT_EQ(now.policy, row.policy);
        EXPECT_EQ(now.ns, row.ns);
        EXPECT_EQ(niceAfter, niceBefore);
    }
}

TEST(AudioPriority, ARealTimeThreadIsLeftAsItIs) {
    std::thread([] {
        sched_param priority{};
        priority.sched_priority = 1;
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) != 0) {
            GTEST_SKIP() << "no right to real-time priority here";
        }
        EXPECT_FALSE(ofRequestPromptSlices());
        EXPECT_FALSE(ofRequestBackgroundSlices());
        EXPECT_EQ(sliceOfThisThread().policy, SCHED_FIFO);
    }).join();
}
