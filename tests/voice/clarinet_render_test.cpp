// The clarinet rendered in single precision, alone or many voices side by side, on every
// instruction-set path this processor offers, against the double-precision STK voice.
#include <gtest/gtest.h>
#include <stk/Stk.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ClarinetKernels.h"
#include "ClarinetNoise.h"
#include "ClarinetRender.h"
#include "ClarinetState.h"
#include "ClarinetVoice.h"
#include "ofDenormals.h"
#include "ofSoundStream.h"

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
    // The held note runs from buffer 100 to 600, 500 x 256 = 128000 frames. The gap up to 1500
    // gives its tail time to die away before the last note.
    return {{0, a}, {40, b}, {80, 0}, {100, c}, {600, 0}, {1500, b}, {1540, 0}};
}
constexpr int kBuffers = 1600;
constexpr int kShortNotes = 100;    // until the held note: notes of 40 buffers (0.23 s)
// Must lie between the release at 600 and the note at 1500 in script(), or the voice would be
// sounding when checked.
constexpr int kRestChecked = 1490;  // the single-precision voice has come to rest by then

// Seventeen scripts, one voice each: neither 8 nor 16 divides that, so the wide paths also meet a
// group that isn't full.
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

// A template, so that the STK voice and the single-precision state get the same calls with the
// same breath on the same buffer.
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

// Runs each test once per path. The selection outlives a test, so SetUp notes it before changing
// it and TearDown puts it back.
class ClarinetRender : public ::testing::TestWithParam<ClarinetPath> {
protected:
    void SetUp() override {
        if (!clarinetPathSupported(GetParam())) {
            GTEST_SKIP() << clarinetPathName(GetParam()) << " is not offered by this processor";
        }
        before_ = selectedClarinetPath();
        ASSERT_TRUE(selectClarinetPath(GetParam()));
        stk::Stk::setSampleRate(ofSoundStreamSampleRate);
        ofEnableDenormalFlushing();  // as on the audio threads
    }
    void TearDown() override { selectClarinetPath(before_); }

    ClarinetPath before_ = ClarinetPath::Scalar;
};

// GoogleTest builds test names from this, so each path's name must be unique and made of letters,
// digits and underscores only.
std::string pathName(const ::testing::TestParamInfo<ClarinetPath>& info) {
    return clarinetPathName(info.param);
}
}  // namespace

TEST(ClarinetNoise, AJumpIsThatManyDraws) {
    // Covers no draw at all, where the seed must come back unchanged, a buffer's 256 with its
    // neighbour 255, and counts that are no power of two.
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
        // The three copies of a voice share a seed so that their noise agrees draw for draw, while
        // the voices differ among themselves: 1, 7920, 15839 and so on.
        const auto seed = static_cast<uint32_t>(v * 7919 + 1);
        reference.back()->setNoiseSeed(seed);
        alone.back()->setNoiseSeed(seed);
        together.back()->setNoiseSeed(seed);
        group.push_back(together.back().get());
        // Weights run from 0.25 to 1.85, all different, so a weight applied to the wrong voice
        // shows up in the mix.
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
            // By now the voice has rendered 891 buffers since its release at 600.
            if (buffer == kRestChecked) {
                EXPECT_TRUE(alone[v]->isAtRest()) << v;
            }
        }
        // Runs after the loop over voices, when every state in `together` has had this buffer's
        // events.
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
    // Guards the ratios below, which would mean little against a near-silent reference. The
    // per-voice ones divide by the loudest sample of the whole run.
    EXPECT_GT(loudest, 0.5);
    EXPECT_LT(worstShortNotes / loudest, 1e-4);
    EXPECT_LT(worst / loudest, 3e-4);
    EXPECT_LT(worstMix / loudestMix, 1e-4);
}

// Covers every TEST_P of the fixture, those further down as well. A path the processor lacks is
// still listed, then skipped in SetUp.
INSTANTIATE_TEST_SUITE_P(Paths, ClarinetRender,
                         ::testing::Values(ClarinetPath::Scalar, ClarinetPath::Avx2,
                                           ClarinetPath::Avx512),
                         pathName);

// A voice's samples do not depend on which voices share its group, or on their number.
TEST_P(ClarinetRender, AVoiceSoundsTheSameInAnyGroup) {
    // 21 is 16 + 5 and also 2 x 8 + 5, so either width leaves five voices over.
    constexpr int kVoices = 21;  // a full group, a partial one, pitches high and low
    const double pitches[] = {16, 2092, 261, 523, 98, 1318, 440};
    std::vector<std::unique_ptr<ClarinetState>> grouped, alone;
    std::vector<ClarinetState*> group;
    for (int v = 0; v < kVoices; ++v) {
        for (auto* set : {&grouped, &alone}) {
            set->push_back(std::make_unique<ClarinetState>());
            set->back()->setNoiseSeed(static_cast<uint32_t>(v + 1));
            set->back()->noteOn(pitches[v % 7], kBreath);
        }
        group.push_back(grouped.back().get());
    }
    std::vector<float> mix(kFrames), own(kFrames);
    for (int buffer = 0; buffer < 60; ++buffer) {
        // Listens to voices 0, 5, 10, 15 and 20 in turn. Each turn renders a further buffer of all
        // voices, so one pass of the outer loop moves them on by five buffers, 300 in all.
        for (int listened = 0; listened < kVoices; listened += 5) {
            std::vector<float> weights(kVoices, 0.f);
            // With one weight at 1 and the rest at 0, the mix is the listened voice's samples.
            weights[static_cast<size_t>(listened)] = 1.f;
            std::fill(mix.begin(), mix.end(), 0.f);
            renderClarinets(group.data(), weights.data(), group.size(), kFrames, mix.data());
            for (int v = 0; v < kVoices; ++v) {
                // Voices not listened to are rendered as well, to keep them in step with their
                // grouped twins for a later turn.
                renderClarinet(*alone[static_cast<size_t>(v)], own.data(), kFrames);
                if (v == listened) {
                    for (int i = 0; i < kFrames; ++i) {
                        // Exact equality, since both sides run on the same path: a neighbour's
                        // influence on even the last bit fails.
                        ASSERT_EQ(mix[i], own[i]) << "voice " << v << ", buffer " << buffer;
                    }
                }
            }
        }
    }
}

TEST_P(ClarinetRender, AReleasedVoiceRestsUncomputedAndSoundsAgainOnTheNextNote) {
    ClarinetState voice;
    std::vector<float> out(kFrames);
    voice.noteOn(440.0, kBreath);
    renderClarinet(voice, out.data(), kFrames);
    EXPECT_FALSE(voice.isAtRest());
    voice.noteOff(kBreath);
    int buffers = 0;
    // The bound turns a tail that never ends into a failure instead of a hang; 2000 buffers are
    // 512000 frames.
    while (!voice.isAtRest() && buffers < 2000) {
        renderClarinet(voice, out.data(), kFrames);
        ++buffers;
    }
    ASSERT_TRUE(voice.isAtRest()) << "the tail never died away";
    // The state at rest, noted to see what one more buffer changes: the write index must stay,
    // while noise and vibrato move on.
    const uint32_t writeIndex = voice.writeIndex;
    const uint32_t noise = voice.noise;
    const double vibrato = voice.vibratoSin;
    renderClarinet(voice, out.data(), kFrames);
    for (float sample : out) {
        ASSERT_EQ(sample, 0.f);
    }
    EXPECT_EQ(voice.writeIndex, writeIndex);  // the delay line is left alone
    // One draw per frame: resting must advance the noise by 256 draws, so the next note finds it
    // where full rendering would have left it.
    EXPECT_EQ(voice.noise, clarinet_noise::jump(noise, kFrames));
    EXPECT_NE(voice.vibratoSin, vibrato);
    voice.noteOn(220.0, kBreath);
    double energy = 0;
    for (int b = 0; b < 20; ++b) {
        renderClarinet(voice, out.data(), kFrames);
        for (float sample : out) {
            energy += sample * sample;
        }
    }
    EXPECT_FALSE(voice.isAtRest());
    // Over 20 x 256 = 5120 samples, a sum of squares above 1 means an RMS level above about 0.014.
    EXPECT_GT(energy, 1.0);
}

TEST(ClarinetPaths, OnlyWhatTheProcessorOffersCanBeChosen) {
    const ClarinetPath before = selectedClarinetPath();
    EXPECT_TRUE(clarinetPathSupported(ClarinetPath::Scalar));
    EXPECT_TRUE(clarinetPathSupported(before));
    for (ClarinetPath path : {ClarinetPath::Scalar, ClarinetPath::Avx2, ClarinetPath::Avx512}) {
        // A refused choice must return false and leave that path unselected; an accepted one must
        // show in selectedClarinetPath().
        EXPECT_EQ(selectClarinetPath(path), clarinetPathSupported(path)) << clarinetPathName(path);
        EXPECT_EQ(selectedClarinetPath() == path, clarinetPathSupported(path));
    }
    EXPECT_EQ(clarinetPathLanes(ClarinetPath::Avx2), 8);
    selectClarinetPath(before);
}

// Defined in clarinet_lanes16_avx2.cpp and declared here by hand, so the two signatures must be
// kept alike.
void renderClarinetGroup16OnAvx2(const ClarinetGroup& group);

// The AVX-512 path's 16-lane loop, run as pairs of AVX2 registers: each voice as the 8-lane
// path renders it alone.
TEST(ClarinetLanes, SixteenLanesSoundAsEight) {
    const ClarinetPath before = selectedClarinetPath();
    // The choice does double duty: it tells whether AVX2 is there and sets the path on which the
    // lone voices render.
    if (!selectClarinetPath(ClarinetPath::Avx2)) {
        GTEST_SKIP() << "no AVX2";
    }
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    ofEnableDenormalFlushing();
    constexpr int kVoices = 13;  // one group with three empty lanes
    const double pitches[] = {16, 2092, 261, 523, 98, 1318, 440};
    std::vector<std::unique_ptr<ClarinetState>> wide, alone;
    std::vector<ClarinetState*> group;
    std::vector<float> weights(kVoices, 0.f);
    // `outs` keeps pointers into these buffers, so they must not be resized once it is filled.
    std::vector<std::vector<float>> own(kVoices, std::vector<float>(kFrames));
    std::vector<float*> outs;
    for (int v = 0; v < kVoices; ++v) {
        for (auto* set : {&wide, &alone}) {
            set->push_back(std::make_unique<ClarinetState>());
            set->back()->setNoiseSeed(static_cast<uint32_t>(v + 1));
            set->back()->noteOn(pitches[v % 7], kBreath);
        }
        group.push_back(wide.back().get());
        outs.push_back(own[static_cast<size_t>(v)].data());
    }
    std::vector<float> expected(kFrames);
    for (int buffer = 0; buffer < 100; ++buffer) {
        if (buffer == 50) {
            // Releases voices 0, 2 and so on up to 12, seven of thirteen, so sounding and released
            // lanes run side by side in the group.
            for (int v = 0; v < kVoices; v += 2) {
                wide[static_cast<size_t>(v)]->noteOff(kBreath);
                alone[static_cast<size_t>(v)]->noteOff(kBreath);
            }
        }
        renderClarinetGroup16OnAvx2(
            {group.data(), weights.data(), kVoices, kFrames, nullptr, outs.data()});
        for (int v = 0; v < kVoices; ++v) {
            renderClarinet(*alone[static_cast<size_t>(v)], expected.data(), kFrames);
            for (int i = 0; i < kFrames; ++i) {
                ASSERT_NEAR(own[static_cast<size_t>(v)][static_cast<size_t>(i)], expected[i], 1e-6f)
                    << "voice " << v << ", buffer " << buffer;
            }
        }
    }
    selectClarinetPath(before);
}
