// The shared garden: the delay from an event's publication to its application on every
// station (N stations in this process on a real redis-server, each publishing 10 events a
// second), and against the garden's size the cost of a digest and of a late join (decoding
// the stored snapshot and taking its trees).
#include <benchmark/benchmark.h>
#include <stk/Stk.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GardenDigest.h"
#include "GardenSharing.h"
#include "HeadlessWorld.h"
#include "RedisServer.h"
#include "ScriptedConsole.h"
#include "SharedGardenApplier.h"
#include "testApp.h"

namespace {

using Clock = std::chrono::steady_clock;

// A headless garden (menu answered "3": no headset), its lines kept in memory.
struct Garden {
    ScriptedConsole console{"3\n"};
    std::ostringstream printed, notes;
    testApp app{console.file(), printed, GardenFileSettings{}, notes};
    Garden() { app.setup(); }
};

// Four trees planted and grown through the applier to about `branches` in all.
struct SharedGarden {
    Garden garden;
    SharedGardenApplier applier{garden.app};
    SnapshotFields stored;
    explicit SharedGarden(size_t branches) {
        applier.start();
        uint64_t ms = 1000;
        const float engagement[] = {0.3f, 0.5f, 0.9f, 0.1f};
        for (int t = 0; t < 4; ++t) {
            ShareEvent plant;
            plant.station = "bench";
            plant.x = static_cast<float>(t * 60 - 90);
            plant.excitement = 0.6f;
            plant.engagement = engagement[t];
            plant.valence = 0.2f * static_cast<float>(t + 1);
            const StreamId tree{ms, 0};
            ms += 1000;  // a second apart: within the station's rate
            applier.apply(tree, encodeShareEvent(plant), false);
            while (garden.app.trees.back()->getNumNodes() < branches / 4) {
                ShareEvent grow = plant;
                grow.kind = ShareEvent::Kind::grow;
                grow.tree = tree;
                grow.engagement = 1;  // grows for sure; the shape comes from the planting
                applier.apply(StreamId{ms, 0}, encodeShareEvent(grow), false);
                ms += 1000;
            }
        }
        std::string error;
        encodeSharedSnapshot(applier.snapshot(), stored, error);
    }
};

SharedGarden& gardenOf(size_t branches) {
    static std::map<size_t, std::unique_ptr<SharedGarden>> made;
    auto& garden = made[branches];
    if (!garden) {
        garden = std::make_unique<SharedGarden>(branches);
    }
    return *garden;
}

HeadlessWorld& world() {
    static HeadlessWorld made(1);
    return made;
}

void BM_Digest(benchmark::State& state) {
    world();
    SharedGarden& shared = gardenOf(static_cast<size_t>(state.range(0)));
    const SharedSnapshot snapshot = shared.applier.snapshot();
    for (auto _ : state) {
        benchmark::DoNotOptimize(gardenDigest(snapshot.garden, snapshot.treeIds));
    }
    state.counters["branches"] = static_cast<double>(snapshot.garden.branchCount());
}
BENCHMARK(BM_Digest)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The baseline beside the digest: encoding the same garden's file, as a snapshot does.
void BM_SnapshotEncode(benchmark::State& state) {
    world();
    SharedGarden& shared = gardenOf(static_cast<size_t>(state.range(0)));
    const SharedSnapshot snapshot = shared.applier.snapshot();
    for (auto _ : state) {
        SnapshotFields fields;
        std::string error;
        benchmark::DoNotOptimize(encodeSharedSnapshot(snapshot, fields, error));
    }
}
BENCHMARK(BM_SnapshotEncode)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// What a joining station does with the stored snapshot once it has its bytes.
void BM_LateJoin(benchmark::State& state) {
    world();
    SharedGarden& shared = gardenOf(static_cast<size_t>(state.range(0)));
    Garden joiner;
    SharedGardenApplier applier(joiner.app);
    for (auto _ : state) {
        SharedSnapshot snapshot;
        std::string error;
        if (!decodeSharedSnapshot(shared.stored, snapshot, error) || !applier.adopt(snapshot)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.PauseTiming();
        joiner.app.update();  // frees the trees taken before
        state.ResumeTiming();
    }
    state.counters["branches"] =
        static_cast<double>(shared.applier.snapshot().garden.branchCount());
    state.counters["snapshot_MB"] = static_cast<double>(shared.stored.garden.size()) / 1e6;
}
BENCHMARK(BM_LateJoin)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// N stations, each publishing 10 grow events a second for 4 s; every station's frame (all
// stepped here one after another every 5 ms) applies what arrived. The delay of an entry is
// the time from the broker's stamp in its position to its application, on each station.
void BM_ApplyDelay(benchmark::State& state) {
    world();
    const int stations = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RedisServer server;
        std::vector<std::unique_ptr<Garden>> gardens;
        std::vector<std::unique_ptr<GardenSharing>> sharing;
        std::vector<double> delays;
        for (int i = 0; i < stations; ++i) {
            gardens.push_back(std::make_unique<Garden>());
            SharingSettings settings;
            std::string error;
            parseShareAddress(server.url("bench"), settings.address, error);
            settings.station = "s" + std::to_string(i);
            settings.snapshotInterval = std::chrono::hours(1);
            settings.digestInterval = std::chrono::hours(1);
            sharing.push_back(std::make_unique<GardenSharing>(
                gardens.back()->app, std::move(settings), gardens.back()->notes));
            sharing.back()->onApplied([&delays](const StreamId& id) {
                const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
                delays.push_back(static_cast<double>(now) - static_cast<double>(id.ms));
            });
            sharing.back()->start();
        }
        const auto frame = [&] {
            for (auto& garden : gardens) {
                garden->app.update();
            }
        };
        while (!std::all_of(sharing.begin(), sharing.end(),
                            [](auto& s) { return s->link().connected(); })) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        sharing[0]->plantPressed(ofVec3f(0, 0, 0), AffectScores{0.5f, 0.5f, 0.5f});
        while (!std::all_of(gardens.begin(), gardens.end(),
                            [](auto& g) { return g->app.trees.size() == 1; })) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        delays.clear();
        const double cpuBefore = cpuSeconds();
        const auto start = Clock::now();
        const auto seconds = std::chrono::seconds(4);
        std::vector<Clock::time_point> next(static_cast<size_t>(stations), start);
        std::mt19937 spread(7);
        for (auto& when : next) {
            when += std::chrono::milliseconds(spread() % 100);
        }
        int published = 0;
        while (Clock::now() - start < seconds) {
            for (int i = 0; i < stations; ++i) {
                if (Clock::now() >= next[static_cast<size_t>(i)]) {
                    // Engagement 0: the growth draw fails, so the garden stays small and the
                    // delay is the sharing's own.
                    sharing[static_cast<size_t>(i)]->growPressed(0, AffectScores{0.5f, 0, 0.5f});
                    next[static_cast<size_t>(i)] += std::chrono::milliseconds(100);
                    ++published;
                }
            }
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const auto expected = static_cast<size_t>(published) * static_cast<size_t>(stations);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (delays.size() < expected && Clock::now() < deadline) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        std::sort(delays.begin(), delays.end());
        if (delays.empty()) {
            state.SkipWithError("nothing was applied");
            return;
        }
        state.counters["delay_median_ms"] = delays[delays.size() / 2];
        state.counters["delay_p99_ms"] = delays[delays.size() * 99 / 100];
        state.counters["events_per_s"] = published / 4.0;
        state.counters["applied_fraction"] =
            static_cast<double>(delays.size()) / static_cast<double>(expected);
        state.counters["cpu_per_station_pct"] = 100 * (cpuSeconds() - cpuBefore) / wall / stations;
    }
}
BENCHMARK(BM_ApplyDelay)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
