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
