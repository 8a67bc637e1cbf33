#include "ofRandom.h"

#include <cstdlib>

namespace {
unsigned startSeed = 1;
}  // namespace

void ofRandomStream::seed_(unsigned seed) {
    // The C library's seeding: a Lehmer sequence fills the state, then 310 values are dropped.
    if (seed == 0) {
        seed = 1;
    }
    state_[0] = seed;
    // A 32-bit signed word, as the C library keeps it: seeds of 2^31 and above start negative.
    auto word = static_cast<int32_t>(seed);
    for (int i = 1; i < kDegree; ++i) {
        const int64_t hi = word / 127773;
        const int64_t lo = word % 127773;
        word = static_cast<int32_t>(16807 * lo - 2836 * hi);
        if (word < 0) {
            word += 2147483647;
        }
        state_[i] = static_cast<uint32_t>(word);
    }
    front_ = kSeparation;
    rear_ = 0;
    for (int i = 0; i < kDegree * 10; ++i) {
        next();
    }
}

unsigned ofGetRandomSeed() {
    return startSeed;
}

void ofSeedRandom(unsigned seed) {
    startSeed = seed;
    ofGetRandomStream().seed(seed);
    std::srand(seed);
}
