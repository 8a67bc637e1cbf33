#include "ofRandom.h"

#include <cstdlib>
#include <cstring>

namespace {
unsigned startSeed = 1;
}  // namespace

void ofRandomStream::reseed(unsigned seed) {
    // The C library fills its table from a Lehmer sequence in a 32-bit signed word (seeds of
    // 2^31 and above start negative), starts overwriting at entry 3, and drops 310 values.
    if (seed == 0) {
        seed = 1;
    }
    uint32_t table[kLag];
    table[0] = seed;
    auto word = static_cast<int32_t>(seed);
    for (int i = 1; i < kLag; ++i) {
        const int64_t hi = word / 127773;
        const int64_t lo = word % 127773;
        word = static_cast<int32_t>(16807 * lo - 2836 * hi);
        if (word < 0) {
            word += 2147483647;
        }
        table[i] = static_cast<uint32_t>(word);
    }
    // In the order the C library overwrites them: entries 3..30, then 0, 1, 2.
    for (int i = 0; i < kLag; ++i) {
        x_[i] = table[(i + kShort) % kLag];
    }
    generate();
    for (int i = 0; i < kLag * 10; ++i) {
        next();
    }
}

void ofRandomStream::refill() {
    std::memmove(x_, x_ + kBatch, kLag * sizeof x_[0]);
    generate();
}

void ofRandomStream::generate() {
    static_assert(kBatch % kShort == 0, "three chains, one value each per round");
    // x[i] depends on x[i-3]: three independent chains, kept in registers.
    uint32_t a = x_[kLag - 3], b = x_[kLag - 2], c = x_[kLag - 1];
    for (int i = kLag; i < kLag + kBatch; i += kShort) {
        a += x_[i - kLag];
        b += x_[i + 1 - kLag];
        c += x_[i + 2 - kLag];
        x_[i] = a;
        x_[i + 1] = b;
        x_[i + 2] = c;
    }
    next_ = kLag;
}

ofRandomStream::State ofRandomStream::state() const {
    State s;
    std::memcpy(s.words, x_, sizeof x_);
    s.next = next_;
    return s;
}

bool ofRandomStream::restore(const State& state) {
    if (!isValid(state)) {
        return false;
    }
    std::memcpy(x_, state.words, sizeof x_);
    next_ = state.next;
    return true;
}

unsigned ofGetRandomSeed() {
    return startSeed;
}

void ofSeedRandom(unsigned seed) {
    startSeed = seed;
    ofGetRandomStream().seed(seed);
    std::srand(seed);
}
