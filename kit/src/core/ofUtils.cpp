/*
 * Seeds the random generators from clock time mixed with the process id, so simultaneous starts
 * tend to differ.
 */
#include "ofUtils.h"

#include <sys/time.h>
#include <unistd.h>

#include "ofRandom.h"

void ofSeedRandomFromClock() {
    timeval now{};
    gettimeofday(&now, nullptr);
    auto seed = static_cast<unsigned>(now.tv_sec) ^ static_cast<unsigned>(now.tv_usec) ^
                static_cast<unsigned>(getpid());
    ofSeedRandom(seed);
}
