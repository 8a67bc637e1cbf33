// What MIDI and OSC out cost the audio callback: the same mix of trees that start and release
// a note every few buffers, with the note tap off, and on with its sender thread sending every
// note (MIDI to a no-op port, OSC over UDP to a loopback port with nothing listening).
// Callbacks come at the real buffer period, as from a sound device, so the sender works at
// its real pace; each is timed on its own: median and p99 beside the mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "NoteSender.h"
#include "NoteTap.h"
#include "OscOut.h"
#include "ParallelMixer.h"
#include "SoundingGarden.h"
#include "lo/lo.h"
#include "ofDenormals.h"
#include "ofSoundStream.h"

namespace {
constexpr int kFrames = 256;

int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BM_CallbackWithRig(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool rigOn = state.range(1) != 0;
    const int noteLength = static_cast<int>(state.range(2));
    state.SetLabel(rigOn ? "MIDI and OSC out" : "off");
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    ofEnableDenormalFlushing();
    SoundingGarden garden(count);
    for (size_t i = 0; i < garden.trees.size(); ++i) {
        // A note every `noteLength` buffers, held half of it: 4 is a garden far busier than
        // any grown one, 100 the shortest a grown tree's notes get.
        garden.trees[i]->getVoice().setSoundParams({noteLength, noteLength / 2, 0, 4});
        garden.trees[i]->getVoice().setIdentity(static_cast<uint32_t>(i + 1));
    }
    NoteTap tap;
    rig::OscDestination dead;
    dead.port = 9;  // discard: nothing listens
    std::unique_ptr<rig::OscOut> osc;
    std::unique_ptr<rig::NoteSender> sender;
    uint64_t midiSent = 0;
    ParallelMixer mixer;
    if (rigOn) {
        osc = std::make_unique<rig::OscOut>(dead);
        sender = std::make_unique<rig::NoteSender>(
            tap, ofSoundStreamSampleRate,
            [&midiSent](const rig::NoteSender::MidiMessage&) { ++midiSent; },
            [&osc](const rig::SentNote& n) {
                lo_message m = lo_message_new();
                lo_message_add_int32(m, static_cast<int32_t>(n.tree));
                lo_message_add_int32(m, n.note);
                lo_message_add_int32(m, n.velocity);
                lo_message_add_float(m, static_cast<float>(n.seconds));
                lo_message_add_int32(m, n.channel + 1);
                osc->send("/garden/note", m);
            });
        mixer.setNoteTap(&tap);
        sender->start();
    }
    mixer.start(ofSoundStreamSampleRate);
    std::vector<float> out(2 * kFrames);
    std::vector<double> micros;
    micros.reserve(1 << 16);
    int time = 0;
    const auto period = std::chrono::microseconds(
        static_cast<int64_t>(1e6 * kFrames / static_cast<double>(ofSoundStreamSampleRate)));
    auto due = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::this_thread::sleep_until(due);
        due += period;
        const auto start = std::chrono::steady_clock::now();
        if (rigOn) {
            tap.markTick(time, kFrames, nowMicros());
        }
        std::fill(out.begin(), out.end(), 0.f);
        mixer.mix(garden.scene, time, out.data(), kFrames);
        benchmark::DoNotOptimize(out[0]);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        micros.push_back(took.count() * 1e6);
        time = (time + 1) % 10000;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["dropped"] = static_cast<double>(tap.dropped());
    if (sender) {
        sender->stop();
    }
}
}  // namespace

BENCHMARK(BM_CallbackWithRig)
    ->Args({64, 0, 4})
    ->Args({64, 1, 4})
    ->Args({512, 0, 4})
    ->Args({512, 1, 4})
    ->Args({512, 0, 100})
    ->Args({512, 1, 100})
    ->Iterations(600)  // 3.5 s of sound each
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

BENCHMARK_MAIN();
