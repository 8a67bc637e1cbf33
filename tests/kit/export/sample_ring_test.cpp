// The audio thread's ring: order, wrap-around, all-or-nothing pushes, and two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ofSampleRing.h"

namespace {

std::vector<float> counting(float from, size_t n) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = from + static_cast<float>(i);
    }
    return v;
}

}  // namespace

TEST(SampleRing, CapacityIsAPowerOfTwoAtLeastTheRequest) {
    const struct {
        size_t asked, got;
    } cases[] = {{0, 1}, {1, 1}, {3, 4}, {4, 4}, {5, 8}, {176400, 262144}};
    for (const auto& c : cases) {
        EXPECT_EQ(ofSampleRing(c.asked).capacity(), c.got) << c.asked;
    }
}

TEST(SampleRing, SamplesComeOutInOrderAcrossTheWrap) {
    ofSampleRing ring(8);
    std::vector<float> out(8);
    float next = 0;
    // Pushes of 3 and pops of 4 or 2 walk the indices round the 8 slots several times.
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(ring.push(counting(next + ring.size(), 3).data(), 3));
        const size_t got = ring.pop(out.data(), round % 2 == 0 ? 4 : 2);
        for (size_t i = 0; i < got; ++i) {
            ASSERT_EQ(out[i], next + static_cast<float>(i)) << "round " << round;
        }
        next += static_cast<float>(got);
    }
}

TEST(SampleRing, APushThatDoesNotFitWritesNothing) {
    ofSampleRing ring(8);
    ASSERT_TRUE(ring.push(counting(0, 6).data(), 6));
    EXPECT_FALSE(ring.push(counting(6, 3).data(), 3));
    EXPECT_EQ(ring.size(), 6u);
    ASSERT_TRUE(ring.push(counting(6, 2).data(), 2));
    EXPECT_FALSE(ring.push(counting(8, 1).data(), 1)) << "full";
    std::vector<float> out(16);
    ASSERT_EQ(ring.pop(out.data(), 16), 8u);
    out.resize(8);
    EXPECT_EQ(out, counting(0, 8));
    EXPECT_EQ(ring.pop(out.data(), 16), 0u) << "empty";
    EXPECT_TRUE(ring.push(counting(0, 8).data(), 8)) << "all the room is back";
}

// Run under ThreadSanitizer too: one writer, one reader, no lock. The writer keeps trying a
// buffer that does not fit, so nothing is lost and the reader can check every sample.
TEST(SampleRingStress, EverySampleArrivesOnceInOrder) {
    constexpr size_t kTotal = 4000000;
    ofSampleRing ring(1024);
    std::atomic<bool> failed{false};
    std::thread writer([&] {
        std::vector<float> buffer(300);
        size_t sent = 0;
        for (size_t size = 1; sent < kTotal; size = size % 300 + 1) {
            const size_t n = std::min(size, kTotal - sent);
            for (size_t i = 0; i < n; ++i) {
                buffer[i] = static_cast<float>((sent + i) % 16777216);
            }
            while (!ring.push(buffer.data(), n)) {
                std::this_thread::yield();
            }
            sent += n;
        }
    });
    std::vector<float> out(257);
    size_t received = 0;
    while (received < kTotal && !failed) {
        const size_t got = ring.pop(out.data(), out.size());
        for (size_t i = 0; i < got; ++i) {
            if (out[i] != static_cast<float>((received + i) % 16777216)) {
                failed = true;
            }
        }
        received += got;
        if (got == 0) {
            std::this_thread::yield();
        }
    }
    writer.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(received, kTotal);
}
