// One growth step against tree size, and the bytes each branch costs, against the literal
// design where every branch is a full tree with a clarinet and a mesh of its own.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stk/Clarinet.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "ConsoleLines.h"
#include "Tree.h"
#include "ofMesh.h"
#include "ofSoundStream.h"

namespace {
// Sends standard output into a pipe for the scope, read and discarded by a thread of its
// own as a terminal would take it: every line is still formatted and written.
class StdoutToPipe {
public:
    StdoutToPipe() {
        std::cout.flush();
        int ends[2];
        if (pipe(ends) != 0) {
            std::abort();
        }
        saved_ = dup(1);
        dup2(ends[1], 1);
        close(ends[1]);
        reader_ = std::thread([fd = ends[0]] {
            char buffer[1 << 16];
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
            close(fd);
        });
    }
    ~StdoutToPipe() {
        std::cout.flush();
        dup2(saved_, 1);  // closes the last write end: the reader sees the end
        close(saved_);
        reader_.join();
    }

private:
    int saved_;
    std::thread reader_;
};

// A tree of at least `nodes` nodes: doubling steps at high excitement, high engagement.
std::unique_ptr<Tree> treeOf(size_t nodes) {
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    std::srand(1);
    auto t = std::make_unique<Tree>(ofVec3f(), 1.f);
    t->setDiagnostics(nullptr);
    while (t->getNumNodes() < nodes) {
        t->newBranches(0.8f, 1.f, 0.9f, 0, t.get());
    }
    return t;
}

// The main thread's time for one step; with lines printed, also how long after the step
// the last of them is written. At excitement 0.3 most leaves add one branch, some two: on
// the 10^6-node tree that step reaches the branch limit, and the tree is full. At 0 every
// leaf adds one, and the tree grows on.
void growthStep(benchmark::State& state, bool printing, float excitement = 0.3f) {
    const auto target = static_cast<size_t>(state.range(0));
    std::optional<StdoutToPipe> pipe;
    if (printing) {
        pipe.emplace();
    }
    size_t visited = 0, added = 0;
    double drainSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = treeOf(target);
        size_t before = tree->getNumNodes();
        std::optional<ConsoleLines> lines;
        if (printing) {
            lines.emplace(std::cout);
            tree->setDiagnostics(&*lines);
        }
        state.ResumeTiming();
        tree->newBranches(0.8f, excitement, 0.9f, 0, tree.get());
        state.PauseTiming();
        if (lines) {
            const auto start = std::chrono::steady_clock::now();
            lines->drain();
            drainSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        visited += before;
        added += tree->getNumNodes() - before;
        lines.reset();
        tree.reset();
        state.ResumeTiming();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["nodes"] = static_cast<double>(visited) / iterations;
    state.counters["added"] = static_cast<double>(added) / iterations;
    state.counters["per_visited_node"] = benchmark::Counter(
        static_cast<double>(visited), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_new_node"] = benchmark::Counter(
        static_cast<double>(added), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (printing) {
        state.counters["written_after_ms"] = drainSeconds / iterations * 1e3;
    }
}

void BM_GrowthStepQuiet(benchmark::State& state) {
    growthStep(state, false);
}
void BM_GrowthStepLinesToPipe(benchmark::State& state) {
    growthStep(state, true);
}
void BM_GrowthStepQuietOneEach(benchmark::State& state) {
    growthStep(state, false, 0.f);
}

size_t heapInUse() {
    return mallinfo2().uordblks + mallinfo2().hblkhd;
}

// Resident memory: large branch arrays are mapped pages of their own, outside the heap.
size_t residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Bytes per branch, all in: the branch node, its sphere and its record entry.
void BM_BytesPerBranch(benchmark::State& state) {
    const auto target = static_cast<size_t>(state.range(0));
    double perBranch = 0;
    for (auto _ : state) {
        size_t before = heapInUse() + residentBytes();
        auto tree = treeOf(target);
        size_t after = heapInUse() + residentBytes();
        auto branches = static_cast<double>(tree->getNumNodes() - 1);
        // The tree's own record (voice included) is shared by all branches: leave it out.
        perBranch = static_cast<double>(tree->branchStorageBytes()) / branches;
        // A cross-check from the allocator and the page tables (heap pages counted twice
        // once touched, so an upper bound).
        state.counters["heap_and_pages_per_branch"] =
            static_cast<double>(after - before - sizeof(Tree)) / branches;
    }
    state.counters["bytes_per_branch"] = perBranch;
}

// The literal design: every branch a full tree (clarinet, pitch table, note sequence) plus
// a 162-vertex sphere mesh with normals, texture coordinates, colours and indices.
void BM_BytesPerBranchLiteralDesign(benchmark::State& state) {
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    double perBranch = 0;
    for (auto _ : state) {
        size_t before = heapInUse();
        auto voice = std::make_unique<stk::Clarinet>(8.0);
        size_t voiceHeap = heapInUse() - before;
        ofMesh sphere = ofMesh::icosphere(3, 2);
        sphere.setColorForIndices(0, sphere.getNumIndices(), ofColor(255, 255, 2, 200));
        size_t mesh = sphere.getNumVertices() *
                          (sizeof(ofVec3f) * 2 + sizeof(ofVec2f) + sizeof(ofFloatColor)) +
                      sphere.getNumIndices() * sizeof(ofIndexType);
        size_t record = sizeof(stk::Clarinet) + 4 * 7 * 8 * sizeof(int) + 8 * sizeof(int) +
                        sizeof(ofVec3f) * 3 + 64;
        perBranch = static_cast<double>(voiceHeap + mesh + record);
        state.counters["voice_heap"] = static_cast<double>(voiceHeap);
        state.counters["sphere_mesh"] = static_cast<double>(mesh);
    }
    state.counters["bytes_per_branch"] = perBranch;
}
}  // namespace

BENCHMARK(BM_GrowthStepQuiet)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_GrowthStepQuietOneEach)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GrowthStepLinesToPipe)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_BytesPerBranch)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(1);
BENCHMARK(BM_BytesPerBranchLiteralDesign)->Iterations(1);

BENCHMARK_MAIN();
