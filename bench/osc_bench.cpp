// OSC input: one UDP payload to the scores state (decode with liblo, map, smooth), per packet.
// Besides Google Benchmark's mean, each run reports the median and the 99th percentile of
// single packets, timed one by one: the tail is what a burst from the sender meets.
#include <benchmark/benchmark.h>
#include <lo/lo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/osc/osc_score_state.h"

namespace {

using Packet = std::vector<std::uint8_t>;

Packet floatsMessage(const char* path, const std::vector<float>& values) {
    lo_message message = lo_message_new();
    for (const float value : values) {
        lo_message_add_float(message, value);
    }
    std::size_t size = 0;
    void* raw = lo_message_serialise(message, path, nullptr, &size);
    const auto* bytes = static_cast<const std::uint8_t*>(raw);
    Packet packet(bytes, bytes + size);
    std::free(raw);
    lo_message_free(message);
    return packet;
}

// One second of a Muse-style stream at 10 Hz per element, the packets in sending order.
std::vector<Packet> bandPowerStream() {
    std::vector<Packet> stream;
    for (int i = 0; i < 10; ++i) {
        const float wobble = 0.01f * static_cast<float>(i);
        stream.push_back(floatsMessage("/muse/elements/theta_absolute", {0.9f, 0.9f, 0.9f, 0.9f}));
        stream.push_back(
            floatsMessage("/muse/elements/alpha_absolute", {0.8f, 0.7f + wobble, 1.0f, 0.8f}));
        stream.push_back(floatsMessage("/muse/elements/beta_absolute", {0.6f, 0.6f, 0.6f, 0.6f}));
        stream.push_back(floatsMessage("/muse/elements/horseshoe", {1.0f, 1.0f, 2.0f, 1.0f}));
    }
    return stream;
}

std::vector<Packet> scoresStream() {
    std::vector<Packet> stream;
    for (int i = 0; i < 10; ++i) {
        const float value = 0.1f * static_cast<float>(i);
        stream.push_back(floatsMessage("/garden/excitement", {value}));
        stream.push_back(floatsMessage("/garden/engagement", {value}));
        stream.push_back(floatsMessage("/garden/valence", {value}));
    }
    return stream;
}

void runStream(benchmark::State& state, emulator::OscPreset preset,
               const std::vector<Packet>& stream) {
    using Clock = std::chrono::steady_clock;
    emulator::OscSourceConfig config;
    config.preset = preset;
    config.maxMessagesPerSecond = 1u << 30;  // the budget is not what is measured
    emulator::OscScoreState scores(config, {0.5f, 0.5f, 0.5f});
    std::vector<double> nanoseconds;
    nanoseconds.reserve(1 << 20);
    double now = 0.0;
    std::size_t next = 0;
    for (auto _ : state) {
        const Packet& packet = stream[next];
        next = next + 1 == stream.size() ? 0 : next + 1;
        now += 0.0025;
        const auto start = Clock::now();
        scores.receivePacket(packet.data(), packet.size(), now);
        scores.advance(now);
        const auto end = Clock::now();
        benchmark::DoNotOptimize(scores.smoothed());
        if (nanoseconds.size() < nanoseconds.capacity()) {
            nanoseconds.push_back(std::chrono::duration<double, std::nano>(end - start).count());
        }
    }
    std::sort(nanoseconds.begin(), nanoseconds.end());
    if (!nanoseconds.empty()) {
        state.counters["median_ns"] = nanoseconds[nanoseconds.size() / 2];
        state.counters["p99_ns"] = nanoseconds[nanoseconds.size() * 99 / 100];
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_OscBandPowerPacket(benchmark::State& state) {
    runStream(state, emulator::OscPreset::BandPower, bandPowerStream());
}
BENCHMARK(BM_OscBandPowerPacket);

void BM_OscScoresPacket(benchmark::State& state) {
    runStream(state, emulator::OscPreset::Mapped, scoresStream());
}
BENCHMARK(BM_OscScoresPacket);

}  // namespace

BENCHMARK_MAIN();
