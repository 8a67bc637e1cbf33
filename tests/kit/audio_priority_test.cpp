// Without real-time priority the sound threads come first: every other thread of the program
// steps down, the marked ones keep their priority. A program of its own, since it lowers
// its own threads.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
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
