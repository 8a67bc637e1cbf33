// The lock-free random stream against the C library's own generator.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "ofRandom.h"

TEST(RandomStream, GivesWhatTheCLibraryGivesForTheSameSeed) {
    for (unsigned seed : {0u, 1u, 42u, 1234u, 0x7fffffffu, 0x80000000u, UINT_MAX}) {
        std::srand(seed);
        ofRandomStream stream(seed);
        for (int i = 0; i < 100000; ++i) {
            ASSERT_EQ(stream.next(), std::rand()) << "seed " << seed << ", draw " << i;
        }
    }
}

TEST(RandomStream, SeedingAgainRestartsAndIsRemembered) {
    ofSeedRandom(77);
    const int first = ofGetRandomStream().next();
    ofGetRandomStream().next();
    ofSeedRandom(77);
    EXPECT_EQ(ofGetRandomStream().next(), first);
    EXPECT_EQ(ofGetRandomSeed(), 77u);
    EXPECT_EQ(std::rand(), first);  // the C library generator was seeded alike
}

TEST(RandomStream, ARestoredStateGoesOnAsTheOriginalDoes) {
    // At every position in the table, including just before and after a refill.
    for (int drawn : {0, 1, 128, 129, 130, 1000}) {
        ofRandomStream original(99);
        for (int i = 0; i < drawn; ++i) {
            original.next();
        }
        ofRandomStream copy(5);
        ASSERT_TRUE(copy.restore(original.state()));
        for (int i = 0; i < 500; ++i) {
            ASSERT_EQ(copy.next(), original.next()) << drawn << " drawn, then " << i;
        }
    }
}

TEST(RandomStream, AStateWithItsPositionOutsideTheTableIsRefused) {
    ofRandomStream stream(3);
    const ofRandomStream::State good = stream.state();
    ofRandomStream::State bad = good;
    for (int next : {-1, 0, 30, ofRandomStream::kStateWords + 1}) {
        bad.next = next;
        EXPECT_FALSE(ofRandomStream::isValid(bad)) << next;
        EXPECT_FALSE(stream.restore(bad)) << next;
    }
    EXPECT_EQ(stream.next(), ofRandomStream(3).next());  // left as it was
}
