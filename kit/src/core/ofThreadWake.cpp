/*
 * Lets a thread sleep while a 32-bit word holds an expected value, and lets another wake it. Linux
 * uses futexes; other platforms use the portable functions built on condition variables. The waker
 * must change the word before it wakes, and a sleeper should check the word again after returning.
 */
#include "ofThreadWake.h"

#include <array>
#include <condition_variable>
#include <functional>
#include <mutex>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

namespace of_thread_wake_detail {
namespace {
// Words share a few sleeping places by address; a wake then wakes every sleeper of its place,
// and each looks at its own word again.
struct SleepingPlace {
    std::mutex mutex;
    std::condition_variable woken;
};
std::array<SleepingPlace, 16> places;

SleepingPlace& placeOf(const std::atomic<uint32_t>& word) {
    return places[std::hash<const void*>()(&word) % places.size()];
}
}  // namespace

void waitWhileEqualPortable(std::atomic<uint32_t>& word, uint32_t expected,
                            std::chrono::nanoseconds limit) {
    SleepingPlace& place = placeOf(word);
    std::unique_lock<std::mutex> lock(place.mutex);
    // Tested before sleeping and after each wake, so a word that has already changed returns at
    // once and wakes meant for other words are ignored.
    const auto changed = [&] { return word.load(std::memory_order_acquire) != expected; };
    if (limit == kForever) {
        place.woken.wait(lock, changed);
    } else {
        place.woken.wait_for(lock, limit, changed);
    }
}

void wakeOnePortable(std::atomic<uint32_t>& word) {
    SleepingPlace& place = placeOf(word);
    // Taken and let go: a sleeper that found the word unchanged is then inside its wait.
    { std::lock_guard<std::mutex> lock(place.mutex); }
    // notify_one could pick a sleeper of another word in the same place, and the wake would be
    // lost.
    place.woken.notify_all();
}
}  // namespace of_thread_wake_detail

#if defined(__linux__)
namespace {
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex is a plain word");

uint32_t* futexWord(std::atomic<uint32_t>& word) {
    return reinterpret_cast<uint32_t*>(&word);
}

// The kernel compares and goes to sleep as one step, so a change made just before isn't missed. A
// changed word, a signal and a timeout all return alike, as the result is dropped. Null waits
// without limit.
void futexWait(std::atomic<uint32_t>& word, uint32_t expected, const timespec* limit) {
    syscall(SYS_futex, futexWord(word), FUTEX_WAIT_PRIVATE, expected, limit, nullptr, 0);
}
}  // namespace

void ofWaitWhileEqual(std::atomic<uint32_t>& word, uint32_t expected) {
    futexWait(word, expected, nullptr);
}

void ofWaitWhileEqualFor(std::atomic<uint32_t>& word, uint32_t expected,
                         std::chrono::nanoseconds limit) {
    if (limit.count() <= 0) {
        return;
    }
    // The timeout is relative and split in two: 1.5 s becomes 1 second and 500000000 nanoseconds.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
    timespec relative{};
    relative.tv_sec = static_cast<time_t>(seconds.count());
    relative.tv_nsec = static_cast<long>((limit - seconds).count());
    futexWait(word, expected, &relative);
}

void ofWakeOne(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, futexWord(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
#else
void ofWaitWhileEqual(std::atomic<uint32_t>& word, uint32_t expected) {
    of_thread_wake_detail::waitWhileEqualPortable(word, expected, of_thread_wake_detail::kForever);
}

void ofWaitWhileEqualFor(std::atomic<uint32_t>& word, uint32_t expected,
                         std::chrono::nanoseconds limit) {
    of_thread_wake_detail::waitWhileEqualPortable(word, expected, limit);
}

void ofWakeOne(std::atomic<uint32_t>& word) {
    of_thread_wake_detail::wakeOnePortable(word);
}
#endif
