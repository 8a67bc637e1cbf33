// The clarinet rendered in single precision, alone or many voices side by side, on every
// instruction-set path this processor offers, against the double-precision STK voice.
#include <gtest/gtest.h>
#include <stk/Stk.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ClarinetNoise.h"
#include "ClarinetRender.h"
#include "ClarinetState.h"
#include "ClarinetVoice.h"
#include "ofDenormals.h"

namespace {
constexpr int kFrames = 256;
constexpr double kBreath = 1.5;

// What a voice is asked to do at the start of a buffer.
struct Event {
    int buffer;
    double frequency;  // 0: note off
};

// Several pitches, a note re-triggered while it sounds, one started in a release tail and
// held for 2.9 s, and one after the voice has come to rest.
std::vector<Event> script(double a, double b, double c) {
    return {{0, a}, {40, b}, {80, 0}, {100, c}, {600, 0}, {1500, b}, {1540, 0}};
}
constexpr int kBuffers = 1600;
constexpr int kShortNotes = 100;    // until the held note: notes of 40 buffers (0.23 s)
constexpr int kRestChecked = 1490;  // the single-precision voice has come to rest by then

const std::vector<std::vector<Event>>& scripts() {
    static const std::vector<std::vector<Event>> all = {
        script(440, 523, 261), script(16, 32, 65),    script(2092, 1046, 1975),
        script(130, 146, 98),  script(261, 261, 261), script(698, 87, 1318),
        script(16, 2092, 65),  script(329, 349, 392), script(1568, 1760, 1174),
        script(110, 123, 55),  script(21, 24, 27),    script(587, 659, 784),
        script(174, 196, 220), script(987, 880, 932), script(41, 43, 49),
        script(466, 415, 311), script(233, 207, 155),
    };
    return all;
}

template <typename Voice>
void play(Voice& voice, const std::vector<Event>& events, int buffer) {
    for (const Event& e : events) {
        if (e.buffer == buffer) {
            if (e.frequency > 0) {
                voice.noteOn(e.frequency, kBreath);
            } else {
                voice.noteOff(kBreath);
            }
        }
    }
}

class ClarinetRender : public ::testing::TestWithParam<ClarinetPath> {
protected:
    void SetUp() override {
        if (!clarinetPathSupported(GetParam())) {
            GTEST_SKIP() << clarinetPathName(GetParam()) << " is not offered by this processor";
        }
        before_ = selectedClarinetPath();
        ASSERT_TRUE(selectClarinetPath(GetParam()));
        stk::Stk::setSampleRate(44100.0);
        ofEnableDenormalFlushing();  // as on the audio threads
    }
    void TearDown() override { selectClarinetPath(before_); }

    ClarinetPath before_ = ClarinetPath::Scalar;
};

std::string pathName(const ::testing::TestParamInfo<ClarinetPath>& info) {
    return clarinetPathName(info.param);
}
}  // namespace

TEST(ClarinetNoise, AJumpIsThatManyDraws) {
    for (uint64_t draws : {0ull, 1ull, 2ull, 255ull, 256ull, 4096ull, 40000ull, 100001ull}) {
        uint32_t stepped = 12345u;
        for (uint64_t i = 0; i < draws; ++i) {
            stepped = clarinet_noise::next(stepped);
        }
        EXPECT_EQ(clarinet_noise::jump(12345u, draws), stepped) << draws;
    }
}

// Each voice alone, then all of them in one mix, against the STK voice: the largest
// difference over 9.3 s of notes, as a fraction of the loudest sample. Single precision
// detunes the oscillation by a hair, so the difference grows with a held note's length.
TEST_P(ClarinetRender, SoundsAsTheStkVoiceDoes) {
    const auto& all = scripts();
    const size_t count = all.size();
    std::vector<std::unique_ptr<ClarinetVoice>> reference;
    std::vector<std::unique_ptr<ClarinetState>> alone, together;
    std::vector<ClarinetState*> group;
    std::vector<float> weights;
    for (size_t v = 0; v < count; ++v) {
        reference.push_back(std::make_unique<ClarinetVoice>());
        alone.push_back(std::make_unique<ClarinetState>());
        together.push_back(std::make_unique<ClarinetState>());
        const auto seed = static_cast<uint32_t>(v * 7919 + 1);
        reference.back()->setNoiseSeed(seed);
        alone.back()->setNoiseSeed(seed);
        together.back()->setNoiseSeed(seed);
        group.push_back(together.back().get());
        weights.push_back(0.25f + 0.1f * static_cast<float>(v));
    }
    stk::StkFrames expected(kFrames, 1);
    std::vector<float> actual(kFrames), mix(kFrames);
    std::vector<double> expectedMix(kFrames);
    double loudest = 0, worst = 0, loudestMix = 0, worstMix = 0, worstShortNotes = 0;
    for (int buffer = 0; buffer < kBuffers; ++buffer) {
        std::fill(mix.begin(), mix.end(), 0.f);
        std::fill(expectedMix.begin(), expectedMix.end(), 0.0);
        for (size_t v = 0; v < count; ++v) {
            play(*reference[v], all[v], buffer);
            play(*alone[v], all[v], buffer);
            play(*together[v], all[v], buffer);
            reference[v]->tick(expected, 0);
            renderClarinet(*alone[v], actual.data(), kFrames);
            for (int i = 0; i < kFrames; ++i) {
                loudest = std::max(loudest, std::fabs(expected[i]));
                worst = std::max(worst, std::fabs(expected[i] - actual[i]));
                if (buffer < kShortNotes) {
                    worstShortNotes = std::max(worstShortNotes, std::fabs(expected[i] - actual[i]));
                }
                expectedMix[i] += expected[i] * weights[v];
            }
            if (buffer == kRestChecked) {
                EXPECT_TRUE(alone[v]->isAtRest()) << v;
            }
        }
        renderClarinets(group.data(), weights.data(), count, kFrames, mix.data());
        for (int i = 0; i < kFrames; ++i) {
            loudestMix = std::max(loudestMix, std::fabs(expectedMix[i]));
            worstMix = std::max(worstMix, std::fabs(expectedMix[i] - mix[i]));
        }
    }
    std::printf(
        "%s: loudest sample %.4f; largest difference, as a fraction of it: %.3g over "
        "notes of 0.23 s, %.3g with the held note; mix %.3g\n",
        clarinetPathName(GetParam()), loudest, worstShortNotes / loudest, worst / loudest,
        worstMix / loudestMix);
    EXPECT_GT(loudest, 0.5);
    EXPECT_LT(worstShortNotes / loudest, 1e-4);
    EXPECT_LT(worst / loudest, 3e-4);
    EXPECT_LT(worstMix / loudestMix, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Paths, ClarinetRender,
                         ::testing::Values(ClarinetPath::Scalar, ClarinetPath::Avx2,
                                           ClarinetPath::Avx512),
                         pathName);
