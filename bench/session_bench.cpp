// Sessions: what recording adds to a frame (its lines, formatted), and reading a long session
// back before a replay starts.
#include <benchmark/benchmark.h>

#include <string>

#include "SessionFile.h"
#include "edk/edk.h"

namespace {

// A busy frame: the pointer moved, a headset state update, a key pressed and released.
SessionFrame busyFrame(int i) {
    SessionFrame frame;
    frame.timeMicros = static_cast<int64_t>(i) * 16667;
    frame.window = {1024, 768, 400 + i % 200, 500 + i % 100, {0, 0, 1024, 768}};
    frame.tookHeadsetEvent = true;
    frame.headsetEvent = {EE_EmoStateUpdated, 0, 0.61f + static_cast<float>(i % 7) * 0.01f, 0.95f,
                          0.4f};
    frame.inputs = {SessionInput::keyDown(32), SessionInput::keyUp(32)};
    return frame;
}

void BM_SessionFrameLines(benchmark::State& state) {
    const SessionFrame previous = busyFrame(0);
    const SessionFrame frame = busyFrame(1);
    std::string lines;
    for (auto _ : state) {
        lines.clear();
        appendFrameLines(lines, 2, frame, &previous.window);
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["bytes"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_SessionFrameLines);

// Ten minutes at 60 frames a second, every frame busy.
void BM_SessionRead(benchmark::State& state) {
    Session session;
    session.menuChoice = 2;
    session.connected = true;
    const int frames = static_cast<int>(state.range(0));
    for (int i = 0; i < frames; ++i) {
        session.frames.push_back(busyFrame(i));
    }
    session.endMicros = static_cast<int64_t>(frames) * 16667;
    const std::string text = formatSession(session);
    for (auto _ : state) {
        Session read;
        std::string error;
        benchmark::DoNotOptimize(parseSession(text, read, error));
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(frames),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SessionRead)->Arg(36000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
