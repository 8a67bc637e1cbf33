// Sleeping until another thread changes a 32-bit word: a thread with nothing to do waits on
// the word, and the thread that gives it work changes the word, then wakes it. A futex on
// Linux, a condition variable elsewhere. Also a hint for short spins on a shared word.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "ofSimd.h"

#if OF_SIMD_X86
#include <xmmintrin.h>
#endif

// Sleeps while `word` holds `expected`; returns at once when it holds another value. May also
// return with the word unchanged, so callers wait in a loop that looks at it again.
void ofWaitWhileEqual(std::atomic<uint32_t>& word, uint32_t expected);
// The same, returning after `limit` at the latest.
void ofWaitWhileEqualFor(std::atomic<uint32_t>& word, uint32_t expected,
                         std::chrono::nanoseconds limit);
// Wakes a thread sleeping on `word`, if any: call it after changing the word.
void ofWakeOne(std::atomic<uint32_t>& word);

// For a thread spinning on a word another thread will change: lets the processor know, so a
// sibling hyper-thread runs on meanwhile (x86 PAUSE; nothing elsewhere).
inline void ofSpinPause() {
#if OF_SIMD_X86
    _mm_pause();
#endif
}

namespace of_thread_wake_detail {
// The condition-variable version, built everywhere so that it is tested on Linux too.
void waitWhileEqualPortable(std::atomic<uint32_t>& word, uint32_t expected,
                            std::chrono::nanoseconds limit);
void wakeOnePortable(std::atomic<uint32_t>& word);
// No limit, for the functions above.
constexpr std::chrono::nanoseconds kForever = std::chrono::nanoseconds::max();
}  // namespace of_thread_wake_detail
