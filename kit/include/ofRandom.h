// The C library's rand() reproduced without its process-wide lock: glibc's additive feedback
// generator (degree 31, separation 3), seeded the same way, gives the very same values.
// The kit seeds it once at start-up; it belongs to the main thread.
#pragma once

#include <cstdint>

class ofRandomStream {
public:
    static constexpr int kMax = 2147483647;

    explicit ofRandomStream(unsigned seed = 1) { seed_(seed); }

    // As srand(seed) followed by rand() calls.
    void seed(unsigned seed) { seed_(seed); }
    // The next value, 0 to kMax: what rand() would return.
    int next() {
        state_[front_] += state_[rear_];
        const uint32_t result = state_[front_] >> 1;
        front_ = front_ + 1 == kDegree ? 0 : front_ + 1;
        rear_ = rear_ + 1 == kDegree ? 0 : rear_ + 1;
        return static_cast<int>(result);
    }

private:
    static constexpr int kDegree = 31;
    static constexpr int kSeparation = 3;

    void seed_(unsigned seed);

    uint32_t state_[kDegree];
    int front_ = kSeparation;
    int rear_ = 0;
};

namespace ofRandomDetail {
inline ofRandomStream stream;
}

// The stream every random draw of the application comes from, and the seed it started from.
inline ofRandomStream& ofGetRandomStream() {
    return ofRandomDetail::stream;
}
unsigned ofGetRandomSeed();
// Seeds both this stream and the C library's generator.
void ofSeedRandom(unsigned seed);
