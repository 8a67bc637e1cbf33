// The clarinet's breath noise: a xorshift32 generator per voice, uniform in [-1, 1), and a
// jump ahead by any number of draws for a voice that is not computed while at rest.
#pragma once

#include <array>
#include <cstdint>

namespace clarinet_noise {
// Internal linkage, as in ClarinetLanes.h: a copy built for one instruction set never stands
// in for another's.
namespace {

// One xorshift32 step: of one state, or of a GCC vector of states lane by lane (the SIMD
// sample loops).
template <typename Words>
constexpr Words next(Words x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// xorshift32 is linear over the bits: 2^j draws are one 32x32 bit matrix, kept as its columns.
constexpr int kJumpBits = 16;
using Matrix = std::array<uint32_t, 32>;

constexpr uint32_t applyJump(const Matrix& m, uint32_t x) {
    uint32_t result = 0;
    for (int bit = 0; bit < 32; ++bit) {
        if ((x >> bit) & 1u) {
            result ^= m[static_cast<size_t>(bit)];
        }
    }
    return result;
}

constexpr std::array<Matrix, kJumpBits> makeJumps() {
    std::array<Matrix, kJumpBits> jumps{};
    for (int bit = 0; bit < 32; ++bit) {
        jumps[0][static_cast<size_t>(bit)] = next(1u << bit);
    }
    for (size_t j = 1; j < kJumpBits; ++j) {
        for (size_t bit = 0; bit < 32; ++bit) {
            jumps[j][bit] = applyJump(jumps[j - 1], jumps[j - 1][bit]);
        }
    }
    return jumps;
}

constexpr std::array<Matrix, kJumpBits> kJumps = makeJumps();

// The state after `draws` more draws.
constexpr uint32_t jump(uint32_t x, uint64_t draws) {
    constexpr uint64_t kLargest = uint64_t{1} << (kJumpBits - 1);
    for (; draws >= kLargest; draws -= kLargest) {
        x = applyJump(kJumps[kJumpBits - 1], x);
    }
    for (size_t j = 0; draws != 0; ++j, draws >>= 1) {
        if (draws & 1u) {
            x = applyJump(kJumps[j], x);
        }
    }
    return x;
}

}  // namespace
}  // namespace clarinet_noise
