// The garden file: the main thread's snapshot, encoding, saving (encode, write, fsync,
// rename) and opening (read, decode, rebuild the trees) against the garden's size, with the
// bytes each branch takes.
#include <benchmark/benchmark.h>
#include <stk/Stk.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GardenFile.h"
#include "GardenFileIO.h"
#include "RandomDraw.h"
#include "Tree.h"
#include "ofSoundStream.h"

namespace {

struct Mood {
    float valence, excitement, engagement;
};
// Yellow, grey and red trees, tall and wide; the last adds inner branches.
const Mood kMoods[] = {
    {0.8f, 0.6f, 0.3f}, {0.1f, 0.9f, 0.5f}, {0.6f, 0.3f, 0.9f}, {0.4f, 0.5f, 0.1f}};

struct Garden {
    std::vector<std::unique_ptr<Tree>> trees;
    GardenSnapshot snapshot() const {
        GardenSnapshot s;
        s.camera.xAxis = ofVec3f(1, 0, 0);
        s.camera.yAxis = ofVec3f(0, 1, 0);
        s.camera.zAxis = ofVec3f(0, 0, 1);
        s.random = ofGetRandomStream().state();
        for (const auto& tree : trees) {
            s.trees.push_back(tree->snapshot());
        }
        return s;
    }
};

// Four trees, one per mood, each grown step by step to about a quarter of `branches`.
const Garden& gardenOf(size_t branches) {
    static std::map<size_t, Garden> made;
    auto found = made.find(branches);
    if (found != made.end()) {
        return found->second;
    }
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    ofSeedRandom(1);
    Garden& garden = made[branches];
    float x = -30;
    for (const Mood& mood : kMoods) {
        auto tree = std::make_unique<Tree>(ofVec3f(x, 0, 0), mood.excitement);
        while (tree->getNumNodes() < branches / 4) {
            tree->newBranches(mood.valence, mood.excitement, mood.engagement, 0, tree.get());
        }
        garden.trees.push_back(std::move(tree));
        x += 20;
    }
    return garden;
}

std::string scratchFile() {
    static const std::string dir = [] {
        std::string pattern = "/tmp/garden-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return pattern;
    }();
    return dir + "/garden.agf";
}

void countBranches(benchmark::State& state, const GardenSnapshot& snapshot, size_t bytes) {
    const auto branches = static_cast<double>(snapshot.branchCount());
    state.counters["branches"] = branches;
    state.counters["bytes_per_branch"] = static_cast<double>(bytes) / branches;
    state.counters["branches_per_s"] =
        benchmark::Counter(branches, benchmark::Counter::kIsIterationInvariantRate);
}

std::vector<uint8_t> encodeOrDie(const GardenSnapshot& snapshot) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!garden_file::encode(snapshot, bytes, error)) {
        std::abort();
    }
    return bytes;
}

// What the frame pays per autosave: each tree's fields, its arrays shared, not copied.
void BM_Snapshot(benchmark::State& state) {
    const Garden& garden = gardenOf(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        GardenSnapshot s = garden.snapshot();
        benchmark::DoNotOptimize(s.trees.data());
    }
    const GardenSnapshot s = garden.snapshot();
    countBranches(state, s, encodeOrDie(s).size());
}

void BM_Encode(benchmark::State& state) {
    const GardenSnapshot s = gardenOf(static_cast<size_t>(state.range(0))).snapshot();
    size_t size = 0;
    for (auto _ : state) {
        size = encodeOrDie(s).size();
    }
    countBranches(state, s, size);
}

// The saver thread's work: encode, write the temporary file, fsync, rename, fsync the directory.
void BM_Save(benchmark::State& state) {
    const GardenSnapshot s = gardenOf(static_cast<size_t>(state.range(0))).snapshot();
    const std::string path = scratchFile();
    for (auto _ : state) {
        std::string error;
        if (!writeGardenFile(path, s, false, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    countBranches(state, s, encodeOrDie(s).size());
}

// Opening: read and decode the file, then rebuild each tree (arrays and growth walk).
void BM_Open(benchmark::State& state) {
    const GardenSnapshot s = gardenOf(static_cast<size_t>(state.range(0))).snapshot();
    const std::string path = scratchFile();
    const std::vector<uint8_t> bytes = encodeOrDie(s);
    std::string error;
    if (!writeGardenFile(path, s, false, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        GardenSnapshot read;
        if (!readGardenFile(path, read, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::vector<std::unique_ptr<Tree>> trees;
        for (TreeSnapshot& tree : read.trees) {
            trees.push_back(std::make_unique<Tree>(std::move(tree)));
        }
        benchmark::DoNotOptimize(trees.data());
    }
    countBranches(state, s, bytes.size());
}

// Decoding alone, from bytes in memory.
void BM_Decode(benchmark::State& state) {
    const GardenSnapshot s = gardenOf(static_cast<size_t>(state.range(0))).snapshot();
    const std::vector<uint8_t> bytes = encodeOrDie(s);
    for (auto _ : state) {
        GardenSnapshot read;
        std::string error;
        if (!garden_file::decode(bytes.data(), bytes.size(), read, error)) {
            std::abort();
        }
        benchmark::DoNotOptimize(read.trees.data());
    }
    countBranches(state, s, bytes.size());
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Snapshot)->Apply(sizes);
BENCHMARK(BM_Encode)->Apply(sizes);
BENCHMARK(BM_Decode)->Apply(sizes);
BENCHMARK(BM_Save)->Apply(sizes);
BENCHMARK(BM_Open)->Apply(sizes);

BENCHMARK_MAIN();
