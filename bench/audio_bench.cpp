// What one audio buffer costs: a bare STK clarinet, the double-precision voice, the clarinet
// rendered on each SIMD path, and the whole mix per tree.
#include <benchmark/benchmark.h>
#include <stk/Clarinet.h>

#include <memory>
#include <vector>

#include "AudioMixer.h"
#include "ClarinetRender.h"
#include "ClarinetVoice.h"
#include "ParallelMixer.h"
#include "SoundingGarden.h"
#include "Tree.h"
#include "ofDenormals.h"
#include "ofSoundStream.h"

namespace {
constexpr int kFrames = 256;
constexpr double kBufferPeriodUs =
    kFrames / static_cast<double>(ofSoundStreamSampleRate) * 1e6;  // about 5805 us

// As on the audio thread: the sample rate, and denormals flushed to zero.
void setRate() {
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    ofEnableDenormalFlushing();
}

template <typename Voice>
void renderVoice(benchmark::State& state) {
    setRate();
    Voice voice;
    voice.noteOn(440.0, 1.5);
    stk::StkFrames frames(kFrames, 1);
    for (auto _ : state) {
        voice.tick(frames, 0);
        benchmark::DoNotOptimize(frames[0]);
    }
    // Printed in seconds with an SI prefix: "21n" is 21 ns per sample.
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BareStkClarinet(benchmark::State& state) {
    renderVoice<stk::Clarinet>(state);
}
void BM_ClarinetVoice(benchmark::State& state) {
    renderVoice<ClarinetVoice>(state);
}

// 64 sounding voices (pitch row 4, 261-523 Hz) rendered together on one path and summed.
void BM_ClarinetPath(benchmark::State& state) {
    const auto path = static_cast<ClarinetPath>(state.range(0));
    const ClarinetPath before = selectedClarinetPath();
    if (!selectClarinetPath(path)) {
        state.SkipWithError("not offered by this processor");
        return;
    }
    state.SetLabel(clarinetPathName(path));
    setRate();
    constexpr int kVoices = 64;
    const double pitches[] = {261, 293, 329, 349, 392, 440, 493, 523};
    std::vector<std::unique_ptr<ClarinetState>> voices;
    std::vector<ClarinetState*> group;
    std::vector<float> weights(kVoices, 0.5f);
    for (int v = 0; v < kVoices; ++v) {
        voices.push_back(std::make_unique<ClarinetState>());
        voices.back()->noteOn(pitches[v % 8], 1.5);
        group.push_back(voices.back().get());
    }
    std::vector<float> mix(kFrames);
    for (auto _ : state) {
        std::fill(mix.begin(), mix.end(), 0.f);
        renderClarinets(group.data(), weights.data(), group.size(), kFrames, mix.data());
        benchmark::DoNotOptimize(mix[0]);
    }
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames * kVoices,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    selectClarinetPath(before);
}

// Trees made only once the stream's rate is set.
struct Garden : SoundingGarden {
    explicit Garden(int count) : SoundingGarden((setRate(), count)) {}
};

void reportPerTree(benchmark::State& state, int count) {
    const double treeBuffers = static_cast<double>(state.iterations()) * count;
    state.counters["per_tree"] =
        benchmark::Counter(treeBuffers, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Trees rendered per second of wall time, times the buffer period: how many fit in one.
    state.counters["trees_in_period"] =
        benchmark::Counter(treeBuffers * kBufferPeriodUs * 1e-6, benchmark::Counter::kIsRate);
}

// One iteration mixes one buffer on this thread alone.
void BM_MixBuffer(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Garden garden(count);
    MixScratch voice;
    std::vector<float> out(2 * kFrames);
    int time = 0;
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.f);
        mixScene(garden.scene, time, voice, out.data(), kFrames);
        time = (time + 1) % 10000;
        benchmark::DoNotOptimize(out[0]);
    }
    reportPerTree(state, count);
}

// The same buffer shared with the helper thread, as the audio callback does it.
void BM_MixBufferShared(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Garden garden(count);
    ParallelMixer mixer;
    mixer.start(44100.0);
    std::vector<float> out(2 * kFrames);
    int time = 0;
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.f);
        mixer.mix(garden.scene, time, out.data(), kFrames);
        time = (time + 1) % 10000;
        benchmark::DoNotOptimize(out[0]);
    }
    reportPerTree(state, count);
    // Groups the helper was too late with (descheduled): left out of their buffer.
    state.counters["left_out"] = static_cast<double>(mixer.counts().abandonedGroups);
}
}  // namespace

BENCHMARK(BM_BareStkClarinet);
BENCHMARK(BM_ClarinetVoice);
BENCHMARK(BM_ClarinetPath)
    ->Arg(static_cast<int>(ClarinetPath::Scalar))
    ->Arg(static_cast<int>(ClarinetPath::Avx2))
    ->Arg(static_cast<int>(ClarinetPath::Avx512));
BENCHMARK(BM_MixBuffer)
    ->Arg(1)
    ->Arg(64)
    ->Arg(512)
    ->Arg(3000)
    ->Arg(8000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixBufferShared)
    ->Arg(64)
    ->Arg(512)
    ->Arg(3000)
    ->Arg(8000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

BENCHMARK_MAIN();
