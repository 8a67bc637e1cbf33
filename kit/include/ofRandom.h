// The C library's rand() reproduced without its process-wide lock: glibc's additive feedback
// generator (x[n] = x[n-31] + x[n-3], the top 31 bits given out), seeded the same way, gives
// the very same values. The kit seeds it once at start-up; it belongs to the main thread.
#pragma once

#include <cstdint>

class ofRandomStream {
public:
    static constexpr int kMax = 2147483647;

    explicit ofRandomStream(unsigned seed = 1) { reseed(seed); }

    // As srand(seed): the next values are what rand() would return after it.
    void seed(unsigned seed) { reseed(seed); }
    // Everything the next values depend on, to carry a stream over to another run.
    static constexpr int kStateWords = 31 + 129;
    struct State {
        uint32_t words[kStateWords];
        int next;  // 31 to kStateWords: the index of the next value in words
    };
    State state() const;
    // Any words make a valid generator; only the position must lie in the table.
    static bool isValid(const State& state) {
        return state.next >= 31 && state.next <= kStateWords;
    }
    // False, leaving the stream as it was, for a state that is not valid.
    bool restore(const State& state);

    // The next value, 0 to kMax.
    int next() {
        if (next_ == kLag + kBatch) {
            refill();
        }
        return static_cast<int>(x_[next_++] >> 1);
    }
    // Moves past `count` values without reading them.
    void discard(int count) {
        while (count > 0) {
            if (next_ == kLag + kBatch) {
                refill();
            }
            const int taken = count < kLag + kBatch - next_ ? count : kLag + kBatch - next_;
            next_ += taken;
            count -= taken;
        }
    }

    // For loops that read many values at a time: the values made but not yet given out
    // (raw words: a value is its word shifted right by one), and how many there are. Taking
    // them with take() is the same as that many next() calls.
    const uint32_t* ahead() const { return x_ + next_; }
    int left() const { return kLag + kBatch - next_; }
    void take(int count) { next_ += count; }  // count <= left()

private:
    static constexpr int kLag = 31;     // the generator's degree
    static constexpr int kShort = 3;    // its separation
    static constexpr int kBatch = 129;  // values made at a time
    static_assert(kLag + kBatch == kStateWords && kLag == 31, "the state is the whole table");

    void reseed(unsigned seed);
    // Makes the next kBatch values from the last kLag ones.
    void refill();
    // Makes kBatch values after x_[0..kLag).
    void generate();

    // x_[0..kLag) are the kLag values before x_[kLag]; values are made ahead in batches.
    uint32_t x_[kLag + kBatch];
    int next_ = kLag + kBatch;
};

namespace of_random_detail {
inline ofRandomStream stream;
}

// The stream every random draw of the application comes from, and the seed it started from.
inline ofRandomStream& ofGetRandomStream() {
    return of_random_detail::stream;
}
unsigned ofGetRandomSeed();
// Seeds both this stream and the C library's generator.
void ofSeedRandom(unsigned seed);
