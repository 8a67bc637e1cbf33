// Frame times of the GL renderer in a real 1024x768 window (run under Xvfb): sphere sets
// drawn as instances against the same spheres merged into one world-coordinate mesh, and
// two gardens of 10,000 spheres grown the way the application grows them, and big gardens
// (10^5 to 5 x 10^6 branches in a few trees) seen from afar whole, or turned away from them
// towards one young tree.
//   Xvfb :9 -screen 0 1024x768x24 -nolisten tcp & DISPLAY=:9 build/<dir>/bench/draw_bench
// Every figure is a whole frame as the application draws it (sky, ground, help text, the
// spheres, the buffer swap), unpaced. cpu_ms_per_frame counts every thread of the process,
// llvmpipe's included: it holds still when other work shares the machine, wall time does
// not. fragments_shaded and samples_passed (one frame, as the driver counts them) do not
// move at all. llvmpipe takes its thread count from LP_NUM_THREADS (default: one per core).
// The "moving" runs shift the camera by a hair every frame, so nothing is reused from the
// frame before, as while the user walks or looks around.
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stk/Stk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GardenFileIO.h"
#include "GardenFileKeeper.h"
#include "GardenSnapshot.h"
#include "Tree.h"
#include "ofGLRenderer.h"
#include "ofMain.h"
#include "ofSoundStream.h"

namespace {

using Clock = std::chrono::steady_clock;

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

ofGLRenderer& renderer() {
    return dynamic_cast<ofGLRenderer&>(ofGetRenderer());
}

// The application's frame around whatever is drawn in the world: the camera above the sand
// looking along -z, the ground, the help text.
struct Backdrop {
    ofCamera camera;
    ofPlanePrimitive ground;
    std::string help;
    bool moving = false;
    int frames = 0;
    ofVec3f position{0, 10, 50};

    Backdrop() {
        camera.setPosition(0, 10, 50);
        ground.rotate(90, 1, 0, 0);
        ground.setScale(50, 50, 50);
        for (const char* line :
             {"FPS: 60", "CONTROLS:", "  look- arrow keys", "  move- wasd", "  grow tree- spacebar",
              "  destroy tree- r", "  toggle help- h"}) {
            help += std::string("\n ") + line;
        }
    }

    void frame(const std::function<void()>& inWorld) {
        const ofWindowState& window = ofGetWindowState();
        ofViewport(
            ofRectangle(0, 0, static_cast<float>(window.width), static_cast<float>(window.height)));
        ofSetupScreen();
        ofBackground(99, 217, 240);
        camera.setPosition(position + ofVec3f(moving && ++frames % 2 == 0 ? 0.001f : 0.f, 0, 0));
        camera.begin(ofGetCurrentViewport());
        ofEnableDepthTest();
        ofSetHexColor(0xFAE289);
        ground.draw();
        inWorld();
        ofDisableDepthTest();
        camera.end();
        ofSetColor(0, 0, 0);
        ofDrawBitmapString(help, 40, 10);
        glfwSwapBuffers(glfwGetCurrentContext());
        glfwPollEvents();
    }
};

Backdrop& backdrop() {
    static Backdrop b;
    return b;
}

struct FrameTimes {
    double wallMs = 0;
    double cpuMs = 0;
};

// Draws one frame, counting the fragments shaded and the samples that pass the depth test
// where the driver can.
void countFragments(benchmark::State& state, const std::function<void()>& inWorld) {
    if (!epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query")) {
        backdrop().frame(inWorld);
        return;
    }
    GLuint queries[2];
    glGenQueries(2, queries);
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, queries[0]);
    glBeginQuery(GL_SAMPLES_PASSED, queries[1]);
    backdrop().frame(inWorld);
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint64 shaded = 0, passed = 0;
    glGetQueryObjectui64v(queries[0], GL_QUERY_RESULT, &shaded);
    glGetQueryObjectui64v(queries[1], GL_QUERY_RESULT, &passed);
    glDeleteQueries(2, queries);
    state.counters["fragments_shaded"] = static_cast<double>(shaded);
    state.counters["samples_passed"] = static_cast<double>(passed);
}

// One untimed frame first (it sends the spheres to the GPU), then a frame per iteration.
FrameTimes timeFrames(benchmark::State& state, const std::function<void()>& inWorld,
                      bool moving = false) {
    backdrop().moving = moving;
    backdrop().frame(inWorld);
    countFragments(state, inWorld);
    const uint64_t hiddenStart = renderer().getUploadStats().spheresHidden;
    const uint64_t recalledStart = renderer().getUploadStats().sphereCullsRecalled;
    const double cpuStart = processCpuMs();
    const Clock::time_point wallStart = Clock::now();
    for (auto _ : state) {
        backdrop().frame(inWorld);
    }
    const double frames = static_cast<double>(state.iterations());
    FrameTimes t;
    t.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - wallStart).count() / frames;
    t.cpuMs = (processCpuMs() - cpuStart) / frames;
    state.counters["ms_per_frame"] = t.wallMs;
    state.counters["cpu_ms_per_frame"] = t.cpuMs;
    const uint64_t hidden = renderer().getUploadStats().spheresHidden - hiddenStart;
    if (hidden > 0) {
        state.counters["hidden_per_frame"] = static_cast<double>(hidden) / frames;
    }
    const uint64_t recalled = renderer().getUploadStats().sphereCullsRecalled - recalledStart;
    state.counters["culls_reused_per_frame"] = static_cast<double>(recalled) / frames;
    backdrop().moving = false;
    return t;
}

// Spheres the way trees hold them (radius 3, 2 subdivisions), spread over the crowns ahead
// of the camera, translucent: a worst case of overlap with no repeated centres.
void fillRandom(ofSphereInstances& spheres, size_t count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(-120, 120), y(2, 60), z(-400, -20);
    std::uniform_int_distribution<int> channel(0, 255);
    spheres.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        spheres.append({x(random), y(random), z(random)},
                       ofColor(channel(random), channel(random), channel(random), 180));
    }
}

std::map<int64_t, FrameTimes>& mergedTimes() {
    static std::map<int64_t, FrameTimes> times;
    return times;
}

void BM_EmptyFrame(benchmark::State& state) {
    timeFrames(state, [] {});
}

void BM_Merged(benchmark::State& state) {
    ofSphereInstances spheres(3, 2);
    fillRandom(spheres, static_cast<size_t>(state.range(0)));
    const ofMesh merged = spheres.toMesh();
    state.counters["triangles"] = static_cast<double>(merged.getNumIndices() / 3);
    mergedTimes()[state.range(0)] = timeFrames(state, [&] { merged.draw(); });
}

void BM_Instanced(benchmark::State& state, ofGLSphereOptions options, bool moving) {
    renderer().setSphereOptions(options);
    ofSphereInstances spheres(3, 2);
    fillRandom(spheres, static_cast<size_t>(state.range(0)));
    FrameTimes t = timeFrames(
        state, [&] { spheres.draw(); }, moving);
    state.counters["fps"] = 1000.0 / t.wallMs;
    auto merged = mergedTimes().find(state.range(0));
    if (merged != mergedTimes().end()) {
        state.counters["merged_ms_per_frame"] = merged->second.wallMs;
        state.counters["x_faster_than_merged"] = merged->second.wallMs / t.wallMs;
        state.counters["x_faster_cpu"] = merged->second.cpuMs / t.cpuMs;
    }
    renderer().setSphereOptions(ofGLSphereOptions());
}

// Gardens grown through the application's own Tree, as a user pressing the spacebar grows
// them, planted in rows from 30 units in front of the camera until they hold 10,000
// spheres. Young trees (4 growth steps) are the soak run's: about 20 spheres each, all
// stacked 1 apart on a vertical line, fork siblings at the same centre. Grown trees (8
// steps) have begun to spread into crowns.
struct Garden {
    std::vector<std::unique_ptr<Tree>> trees;
    size_t spheres = 0;
    size_t distinctCentres = 0;
};

Garden plant(int steps, int columns, float spacingX, float spacingZ, float engagement) {
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    std::srand(1);
    Garden garden;
    const float valence = 0.8f, excitement = 0.75f;
    for (int row = 0; garden.spheres < 10000; ++row) {
        for (int col = 0; col < columns && garden.spheres < 10000; ++col) {
            ofVec3f at(spacingX * (static_cast<float>(col) - 0.5f * (columns - 1)), 0,
                       20.f - spacingZ * static_cast<float>(row));
            auto tree = std::make_unique<Tree>(at, excitement);
            tree->setDiagnostics(nullptr);
            for (int step = 0; step < steps; ++step) {
                tree->newBranches(valence, excitement, engagement, 0, tree.get());
            }
            const ofSphereInstances& mesh = tree->getMesh();
            garden.spheres += mesh.size();
            std::vector<ofVec3f> seen;
            for (size_t i = 0; i < mesh.size(); ++i) {
                bool repeat = false;
                for (const ofVec3f& c : seen) {
                    repeat = repeat || c == mesh[i].centre;
                }
                if (!repeat) {
                    seen.push_back(mesh[i].centre);
                }
            }
            garden.distinctCentres += seen.size();
            garden.trees.push_back(std::move(tree));
        }
    }
    return garden;
}

std::unique_ptr<Garden> young, grown;

Garden& youngGarden() {
    if (!young) {
        young = std::make_unique<Garden>(plant(4, 25, 10, 12, 1.f));
    }
    return *young;
}

Garden& grownGarden() {
    if (!grown) {
        grown = std::make_unique<Garden>(plant(8, 10, 25, 50, 0.6f));
    }
    return *grown;
}

void BM_Garden(benchmark::State& state, Garden& (*garden)(), ofGLSphereOptions options,
               bool moving) {
    Garden& g = garden();
    renderer().setSphereOptions(options);
    FrameTimes t = timeFrames(
        state,
        [&] {
            for (const auto& tree : g.trees) {
                tree->draw();
            }
        },
        moving);
    state.counters["fps"] = 1000.0 / t.wallMs;
    state.counters["trees"] = static_cast<double>(g.trees.size());
    state.counters["spheres"] = static_cast<double>(g.spheres);
    state.counters["distinct_centres"] = static_cast<double>(g.distinctCentres);
    renderer().setSphereOptions(ofGLSphereOptions());
}

// The renderer's choices, each switched off alone against the default to see what it is
// worth: leaving out spheres behind earlier ones (points only), points (else quads),
// leaving out repeated centres; and all three off.
struct Variant {
    const char* suffix;
    ofGLSphereOptions options;
};

std::vector<Variant> variants() {
    ofGLSphereOptions all;
    ofGLSphereOptions noCulling = all;
    noCulling.cullHidden = false;
    ofGLSphereOptions quads = all;
    quads.points = false;
    ofGLSphereOptions keepRepeats = all;
    keepRepeats.skipRepeats = false;
    ofGLSphereOptions none;
    none.cullHidden = false;
    none.points = false;
    none.skipRepeats = false;
    return {{"", all},
            {"_without_culling", noCulling},
            {"_quads_only", quads},
            {"_keeping_repeats", keepRepeats},
            {"_none", none}};
}

// Big gardens: a few trees grown through Tree::newBranches from one seed (high excitement
// and engagement: each step about doubles a tree) until the garden holds `branches`, in a
// row along x; and one young tree (4 steps) well behind them.
struct BigGarden {
    std::vector<std::unique_ptr<Tree>> trees;
    size_t spheres = 0;
    ofVec3f low, high;  // the box of every centre but the young tree's
    ofVec3f front;      // the centre nearest the camera of the whole view
    ofVec3f youngAt;
};

std::map<int64_t, std::unique_ptr<BigGarden>>& bigGardens() {
    static std::map<int64_t, std::unique_ptr<BigGarden>> gardens;
    return gardens;
}

BigGarden& bigGarden(int64_t branches, int64_t treeCount) {
    std::unique_ptr<BigGarden>& g = bigGardens()[branches];
    if (g) {
        return *g;
    }
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    std::srand(3);
    g = std::make_unique<BigGarden>();
    const size_t perTree = static_cast<size_t>(branches / treeCount);
    for (int64_t i = 0; i < treeCount; ++i) {
        auto tree = std::make_unique<Tree>(
            ofVec3f(60.f * (static_cast<float>(i) - 0.5f * static_cast<float>(treeCount - 1)), 0,
                    -40.f),
            1.f);
        tree->setDiagnostics(nullptr);
        while (tree->getNumNodes() < perTree && tree->getNumNodes() <= Tree::kMaxBranches) {
            tree->newBranches(0.8f, 1.f, 0.9f, 0, tree.get());
        }
        g->spheres += tree->getMesh().size();
        g->trees.push_back(std::move(tree));
    }
    g->low = g->high = g->front = g->trees.front()->getPosition();
    for (const auto& tree : g->trees) {
        const ofSphereInstances& mesh = tree->getMesh();
        for (size_t i = 0; i < mesh.size(); ++i) {
            const ofVec3f& c = mesh[i].centre;
            g->low = {std::min(g->low.x, c.x), std::min(g->low.y, c.y), std::min(g->low.z, c.z)};
            g->high = {std::max(g->high.x, c.x), std::max(g->high.y, c.y),
                       std::max(g->high.z, c.z)};
            if (c.z >= g->front.z) {
                g->front = c;
            }
        }
    }
    g->youngAt = ofVec3f(0, 0, g->high.z + 150.f);
    auto youngTree = std::make_unique<Tree>(g->youngAt, 1.f);
    youngTree->setDiagnostics(nullptr);
    for (int step = 0; step < 4; ++step) {
        youngTree->newBranches(0.8f, 1.f, 0.9f, 0, youngTree.get());
    }
    g->spheres += youngTree->getMesh().size();
    g->trees.push_back(std::move(youngTree));
    return *g;
}

// Starts each tree's voice on a note, so it shivers while drawn, as a singing tree does
// (the shiver draws from the tree's own look stream).
void startSinging(BigGarden& g) {
    for (const auto& tree : g.trees) {
        TreeVoice& voice = tree->getVoice();
        for (int time = 0; time < 10000 && !voice.isPlaying(); ++time) {
            voice.advance(time);
        }
    }
}

enum class BigView {
    Few,    // the camera past the garden, turned away from it, facing the young tree
    All,    // the camera back far enough to hold the garden's box
    Close,  // 7 units before the garden's front sphere, which reaches the near plane and
            // hides most of the rest, as when walking into a tree
};

void BM_BigGarden(benchmark::State& state, BigView inView, bool singing, bool moving) {
    BigGarden& g = bigGarden(state.range(0), state.range(1));
    if (singing) {
        startSinging(g);
    }
    ofCamera& camera = backdrop().camera;
    const ofVec3f middle = (g.low + g.high) * 0.5f;
    const ofVec3f half = (g.high - g.low) * 0.5f;
    if (inView == BigView::All) {
        // 60 degrees vertically, 4:3: the box's half height over tan 30, its half width
        // over 4/3 of that, and its depth before it.
        const float reach = std::max(half.y, half.x * 0.75f) / 0.57735f;
        backdrop().position = ofVec3f(middle.x, middle.y, g.high.z + 1.1f * reach);
        camera.setPosition(backdrop().position);
        camera.lookAt(middle);
    } else if (inView == BigView::Close) {
        backdrop().position = g.front + ofVec3f(0, 0, 7);
        camera.setPosition(backdrop().position);
        camera.lookAt(backdrop().position + ofVec3f(0, 0, -1));
    } else {
        backdrop().position = ofVec3f(0, 10, g.youngAt.z - 30.f);
        camera.setPosition(backdrop().position);
        camera.lookAt(backdrop().position + ofVec3f(0, 0, 1));
    }
    FrameTimes t = timeFrames(
        state,
        [&] {
            for (const auto& tree : g.trees) {
                tree->draw();
            }
        },
        moving);
    state.counters["fps"] = 1000.0 / t.wallMs;
    state.counters["trees"] = static_cast<double>(g.trees.size());
    state.counters["spheres"] = static_cast<double>(g.spheres);
    backdrop().position = ofVec3f(0, 10, 50);
    camera.setPosition(backdrop().position);
    camera.lookAt(backdrop().position + ofVec3f(0, 0, -1));
}

// Opening a saved garden to its first drawn frame, as the garden's --open does at start: the
// file read and decoded, the trees rebuilt from it, and the first frame (every sphere sent to
// the GPU) with the whole garden in view. Each phase's wall time is a counter.
// The big garden saved to a scratch file with the camera set to see it whole; "" (and the
// benchmark skipped) when it cannot be saved.
std::string saveBigGardenInView(benchmark::State& state) {
    BigGarden& g = bigGarden(state.range(0), state.range(1));
    GardenSnapshot saved;
    saved.camera.xAxis = ofVec3f(1, 0, 0);
    saved.camera.yAxis = ofVec3f(0, 1, 0);
    saved.camera.zAxis = ofVec3f(0, 0, 1);
    saved.random = ofGetRandomStream().state();
    for (const auto& tree : g.trees) {
        saved.trees.push_back(tree->snapshot());
    }
    char path[] = "/tmp/draw_bench_garden_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no scratch file");
        return "";
    }
    close(fd);
    std::string error;
    if (!writeGardenFile(path, saved, false, error)) {
        state.SkipWithError(error.c_str());
        unlink(path);
        return "";
    }
    const ofVec3f middle = (g.low + g.high) * 0.5f;
    const ofVec3f half = (g.high - g.low) * 0.5f;
    const float reach = std::max(half.y, half.x * 0.75f) / 0.57735f;
    backdrop().position = ofVec3f(middle.x, middle.y, g.high.z + 1.1f * reach);
    backdrop().camera.setPosition(backdrop().position);
    backdrop().camera.lookAt(middle);
    return path;
}

void restoreBackdropCamera() {
    backdrop().position = ofVec3f(0, 10, 50);
    backdrop().camera.setPosition(backdrop().position);
    backdrop().camera.lookAt(backdrop().position + ofVec3f(0, 0, -1));
}

void BM_OpenToFirstFrame(benchmark::State& state) {
    const std::string saved = saveBigGardenInView(state);
    if (saved.empty()) {
        return;
    }
    const char* path = saved.c_str();
    std::string error;
    double readMs = 0, rebuildMs = 0, frameMs = 0, readCpu = 0, rebuildCpu = 0, frameCpu = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuMs();
        const Clock::time_point start = Clock::now();
        GardenSnapshot read;
        if (!readGardenFile(path, read, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        const Clock::time_point decoded = Clock::now();
        const double cpuDecoded = processCpuMs();
        std::vector<std::unique_ptr<Tree>> trees;
        for (TreeSnapshot& tree : read.trees) {
            trees.push_back(std::make_unique<Tree>(std::move(tree)));
            trees.back()->setDiagnostics(nullptr);
        }
        const Clock::time_point rebuilt = Clock::now();
        const double cpuRebuilt = processCpuMs();
        backdrop().frame([&] {
            for (const auto& tree : trees) {
                tree->draw();
            }
        });
        glFinish();
        const Clock::time_point drawn = Clock::now();
        readCpu += cpuDecoded - cpuStart;
        rebuildCpu += cpuRebuilt - cpuDecoded;
        frameCpu += processCpuMs() - cpuRebuilt;
        readMs += std::chrono::duration<double, std::milli>(decoded - start).count();
        rebuildMs += std::chrono::duration<double, std::milli>(rebuilt - decoded).count();
        frameMs += std::chrono::duration<double, std::milli>(drawn - rebuilt).count();
        state.PauseTiming();
        trees.clear();
        state.ResumeTiming();
    }
    unlink(path);
    const double n = static_cast<double>(state.iterations());
    state.counters["read_decode_ms"] = readMs / n;
    state.counters["rebuild_ms"] = rebuildMs / n;
    state.counters["first_frame_ms"] = frameMs / n;
    state.counters["to_first_frame_ms"] = (readMs + rebuildMs + frameMs) / n;
    // CPU time of every thread: what holds when other work shares the machine.
    state.counters["read_decode_cpu_ms"] = readCpu / n;
    state.counters["rebuild_cpu_ms"] = rebuildCpu / n;
    state.counters["first_frame_cpu_ms"] = frameCpu / n;
    restoreBackdropCamera();
}

// The garden's start with --open: the keeper starts opening as the garden is made, the
// start-up menu waits for the user's answer (a sleep of range(2) ms here), then the garden is
// taken and its first frame drawn, as setup() and the first draw do. range(3) 1 opens on the
// keeper's thread, 0 in place after the answer. The window's own start, which the thread
// also overlaps in the application, is not part of it.
void BM_OpenBesideMenu(benchmark::State& state) {
    const std::string path = saveBigGardenInView(state);
    if (path.empty()) {
        return;
    }
    const auto answer = std::chrono::milliseconds(state.range(2));
    const bool onThread = state.range(3) != 0;
    double afterAnswerMs = 0, totalMs = 0;
    for (auto _ : state) {
        std::ostringstream notes;
        const Clock::time_point start = Clock::now();
        GardenFileKeeper keeper(GardenFileSettings{path, ""}, notes);
        if (onThread) {
            keeper.startOpening();
        }
        std::this_thread::sleep_for(answer);
        const Clock::time_point answered = Clock::now();
        GardenSnapshot read;
        if (!keeper.open(read)) {
            state.SkipWithError(notes.str().c_str());
            break;
        }
        std::vector<std::unique_ptr<Tree>> trees;
        for (TreeSnapshot& tree : read.trees) {
            trees.push_back(std::make_unique<Tree>(std::move(tree)));
            trees.back()->setDiagnostics(nullptr);
        }
        backdrop().frame([&] {
            for (const auto& tree : trees) {
                tree->draw();
            }
        });
        glFinish();
        const Clock::time_point drawn = Clock::now();
        afterAnswerMs += std::chrono::duration<double, std::milli>(drawn - answered).count();
        totalMs += std::chrono::duration<double, std::milli>(drawn - start).count();
        state.PauseTiming();
        trees.clear();
        state.ResumeTiming();
    }
    unlink(path.c_str());
    const double n = static_cast<double>(state.iterations());
    // What the user waits for once the menu is answered, and from the garden's start.
    state.counters["answer_to_first_frame_ms"] = afterAnswerMs / n;
    state.counters["start_to_first_frame_ms"] = totalMs / n;
    restoreBackdropCamera();
}

void registerAll() {
    benchmark::RegisterBenchmark("EmptyFrame", BM_EmptyFrame)->Unit(benchmark::kMillisecond);
    // Each count's merged mesh runs first, so the instanced runs can set themselves beside
    // it. The random spheres repeat no centre, so only the first three variants differ.
    for (int64_t count : {1000, 10000, 100000, 1000000}) {
        if (count <= 100000) {
            benchmark::RegisterBenchmark("Spheres/merged_mesh", BM_Merged)
                ->Arg(count)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(count >= 100000 ? 3 : (count >= 10000 ? 5 : 30));
        }
        for (const Variant& v : variants()) {
            const std::string suffix = v.suffix;
            if (suffix == "_keeping_repeats" || suffix == "_none" ||
                (count != 100000 && !suffix.empty())) {
                continue;
            }
            for (bool moving : {false, true}) {
                if (moving && (count != 1000000 || !suffix.empty())) {
                    continue;
                }
                auto* b = benchmark::RegisterBenchmark(
                              ("Spheres/instanced" + suffix + (moving ? "_moving" : "")).c_str(),
                              BM_Instanced, v.options, moving)
                              ->Arg(count)
                              ->Unit(benchmark::kMillisecond);
                if (count >= 100000) {
                    b->Iterations(count >= 1000000 ? 10 : 20);
                }
            }
        }
    }
    for (const auto& [name, garden] :
         {std::pair{"Garden/young", youngGarden}, std::pair{"Garden/grown", grownGarden}}) {
        benchmark::RegisterBenchmark((std::string(name) + "_moving").c_str(), BM_Garden, garden,
                                     ofGLSphereOptions(), true)
            ->Unit(benchmark::kMillisecond);
        for (const Variant& v : variants()) {
            benchmark::RegisterBenchmark((std::string(name) + v.suffix).c_str(), BM_Garden, garden,
                                         v.options, false)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("OpenToFirstFrame", BM_OpenToFirstFrame)
        ->Args({100000, 4})
        ->Args({1000000, 4})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    // Branches, trees, the menu's answer in ms, opened on the keeper's thread (1) or not (0).
    benchmark::RegisterBenchmark("OpenBesideMenu", BM_OpenBesideMenu)
        ->ArgsProduct({{1000000}, {4}, {0, 300}, {0, 1}})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    // Branches and trees. Still trees first, then singing ones (a tree stays singing).
    for (bool singing : {false, true}) {
        for (const auto& [view, viewName] :
             {std::pair{BigView::Few, "few_in_view"}, std::pair{BigView::Close, "close"},
              std::pair{BigView::All, "all_in_view"}}) {
            const std::string name =
                std::string("BigGarden/") + viewName + (singing ? "_singing" : "");
            benchmark::RegisterBenchmark(name.c_str(), BM_BigGarden, view, singing, false)
                ->Args({100000, 4})
                ->Args({1000000, 4})
                ->Args({5000000, 5})
                ->Unit(benchmark::kMillisecond)
                ->MinTime(2.0);
        }
        if (!singing) {
            // The whole garden with the camera shifted by a hair every frame: culled afresh.
            benchmark::RegisterBenchmark("BigGarden/all_in_view_moving", BM_BigGarden, BigView::All,
                                         false, true)
                ->Args({100000, 4})
                ->Args({1000000, 4})
                ->Args({5000000, 5})
                ->Unit(benchmark::kMillisecond)
                ->MinTime(2.0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    benchmark::AddCustomContext("renderer",
                                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    benchmark::AddCustomContext(
        "window", std::to_string(ofGetWindowWidth()) + "x" + std::to_string(ofGetWindowHeight()));
    const char* threads = std::getenv("LP_NUM_THREADS");
    benchmark::AddCustomContext("LP_NUM_THREADS", threads != nullptr ? threads : "(default)");
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The trees' sphere sets tell the renderer they are gone, so they go first. The window
    // stays open: the renderer it owns frees its GL objects at exit, and that needs the
    // context.
    young.reset();
    grown.reset();
    bigGardens().clear();
    return 0;
}
