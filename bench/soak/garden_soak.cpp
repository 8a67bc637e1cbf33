// Runs the real garden (window, audio stream, mixing) with 500 sounding trees and about ten
// thousand spheres for a while and times every audio callback against the buffer period, and
// the callbacks against the clock: as many as the elapsed time calls for, none late.
//   garden_soak [seconds] [--busy] [--capture-audio FILE.wav] [--audio-queue-adaptive]
//               [--autosave FILE] [--frame-trace FILE.csv] [--osc-out HOST:PORT]
// (default 60 s; run under a display and an audio server). --busy starts one busy process per
// core, at the soak's own priority, each in a session of its own, for the whole run. With
// --capture-audio everything played is also written to FILE.wav, as the garden's option does.
// --audio-queue-adaptive runs the garden as --audio-queue adaptive does.
// With --autosave the garden is saved to FILE as the garden's --save-to does (at most every
// 30 s while it changes), and one tree grows every 3 s so that it keeps changing.
// --frame-trace writes a line per frame (see FrameTrace.h); a summary line is printed.
// --osc-out sends the garden's events and every note to HOST:PORT, as the garden's option
// does: a destination that takes nothing shows what sending costs the audio thread.
// Whether the audio threads got real-time priority is what the soak observed, not asked for:
// run it without the right (e.g. RLIMIT_RTPRIO 0, no CAP_SYS_NICE) to see an ordinary user's.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FrameTrace.h"
#include "GardenRig.h"
#include "ofMain.h"
#include "ofSoundCapture.h"
#include "ofSoundStream.h"
#include "ofSoundStreamStats.h"
#include "testApp.h"

namespace {
using Clock = std::chrono::steady_clock;

// Callback durations in 50 us steps up to 20 ms; written by the audio thread only.
struct CallbackTimes {
    static constexpr int kBuckets = 400;
    std::array<std::atomic<uint64_t>, kBuckets + 1> counts{};
    std::atomic<uint64_t> longestNs{0};
    std::atomic<uint64_t> overBudget{0};

    void add(uint64_t ns, uint64_t budgetNs) {
        counts[std::min<uint64_t>(ns / 50000, kBuckets)].fetch_add(1, std::memory_order_relaxed);
        if (ns > longestNs.load(std::memory_order_relaxed)) {
            longestNs.store(ns, std::memory_order_relaxed);
        }
        if (ns > budgetNs) {
            overBudget.fetch_add(1, std::memory_order_relaxed);
        }
    }
    void clear() {
        for (auto& c : counts) c.store(0, std::memory_order_relaxed);
        longestNs.store(0, std::memory_order_relaxed);
        overBudget.store(0, std::memory_order_relaxed);
    }
    double percentileMs(double p) const {
        uint64_t total = 0;
        for (const auto& c : counts) total += c.load();
        uint64_t seen = 0;
        for (int i = 0; i <= kBuckets; ++i) {
            seen += counts[i].load();
            if (static_cast<double>(seen) >= p * static_cast<double>(total)) {
                return (i + 1) * 0.05;
            }
        }
        return kBuckets * 0.05;
    }
};

// Callbacks against the clock, on the audio thread only; read once the stream is closed.
// Callback n (from 0) is due n periods after the first; lag is how far behind that it began.
struct CallbackPace {
    Clock::time_point first, last;
    uint64_t count = 0;
    double worstLagMs = -1e9;
    double worstLagAtS = 0;  // seconds after the first callback

    void add(Clock::time_point now, uint64_t periodNs) {
        if (count == 0) {
            first = now;
        }
        last = now;
        const double sinceFirstNs = static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - first).count());
        const double lagMs = (sinceFirstNs - static_cast<double>(count * periodNs)) / 1e6;
        if (lagMs > worstLagMs) {
            worstLagMs = lagMs;
            worstLagAtS = sinceFirstNs / 1e9;
        }
        ++count;
    }
    // As many as fit between the first and the last callback, both included.
    uint64_t due(uint64_t periodNs) const {
        if (count == 0) {
            return 0;
        }
        const auto spanNs = std::chrono::duration_cast<std::chrono::nanoseconds>(last - first);
        return static_cast<uint64_t>(spanNs.count()) / periodNs + 1;
    }
};

// A thread's time on a CPU and waiting for one, from the scheduler's statistics.
struct ThreadSchedule {
    double runningMs = 0, waitingMs = 0;
    static ThreadSchedule of(pid_t tid) {
        ThreadSchedule t;
        const std::string path = "/proc/self/task/" + std::to_string(tid) + "/schedstat";
        if (std::FILE* f = std::fopen(path.c_str(), "r")) {
            unsigned long long running = 0, waiting = 0;
            if (std::fscanf(f, "%llu %llu", &running, &waiting) == 2) {
                t.runningMs = running / 1e6;
                t.waitingMs = waiting / 1e6;
            }
            std::fclose(f);
        }
        return t;
    }
};

double loadAverage() {
    double load = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) {
            load = 0;
        }
        std::fclose(f);
    }
    return load;
}

// One busy loop per core, in child processes forked before any thread starts.
class BusyProcesses {
public:
    void start(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the soak
                // A session of its own, like a build started from another terminal: the
                // scheduler's autogroups then weigh it against the garden's session.
                setsid();
                volatile unsigned long spin = 0;
                for (;;) {
                    spin = spin + 1;
                }
            }
            if (pid > 0) {
                pids_.push_back(pid);
            }
        }
    }
    ~BusyProcesses() { stop(); }
    void stop() {
        for (pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pids_.clear();
    }
    size_t count() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// The run loop ends the process with exit(): the busy loops live at namespace scope.
BusyProcesses busyLoops;

// The garden's own lines would only slow the soak down: they go nowhere.
std::ostream& discardedLines() {
    static std::ostream nowhere(nullptr);
    return nowhere;
}

class SoakGarden : public testApp {
public:
    SoakGarden(std::FILE* console, double seconds, size_t busyProcesses, GardenFileSettings files,
               std::unique_ptr<FrameTrace> trace)
        : testApp(console, discardedLines(), files),
          seconds_(seconds),
          busyProcesses_(busyProcesses),
          growing_(!files.savePath.empty()),
          trace_(std::move(trace)) {}

    ~SoakGarden() override {
        // The stream is closed by now: the counters are final.
        busyLoops.stop();
        ofSoundStreamStats stream = ofSoundStreamGetStats();
        const ParallelMixer::Counts mixed = audioMixer().counts();
        uint64_t callbacks = 0;
        for (const auto& c : times_.counts) callbacks += c.load();
        const uint64_t due = pace_.due(budgetNs());
        std::string mode = stream.realtime ? "realtime" : "realtime refused";
        if (stream.realtime != helperRealtime_) {
            mode += helperRealtime_ ? " (helper realtime)" : " (helper not realtime)";
        }
        if (busyProcesses_ > 0) {
            mode += ", " + std::to_string(busyProcesses_) + " busy processes";
        }
        mode += ", " + std::to_string(stream.numberOfBuffers) + " buffers queued";
        if (const AudioQueueDepth* depth = audioQueueDepth()) {
            mode += " at first, adaptive: " + std::to_string(depth->depth().queuedBuffers) +
                    " at the end (level " + std::to_string(depth->level()) + ", " +
                    std::to_string(depth->lateBuffers()) + " late buffers)";
        }
        std::printf(
            "soak [%s]: %zu trees, %zu spheres, %.0f s, %llu callbacks of %llu due (short %llu, "
            "worst lag %.1f ms, %.0f s in), median %.2f ms, p99 %.2f ms, longest %.2f ms, over the "
            "%.2f ms "
            "period: %llu, underflows: %llu, helper groups left out: %llu of %llu chunks "
            "(voices skipped %llu), begun ahead %llu (mixed by the callback's time %llu), within "
            "1 ms of the callback before %llu, frames drawn: %d (%.1f per second), audio thread "
            "on a CPU "
            "%.0f ms/s, waiting for one %.0f ms/s, load average %.1f\n",
            mode.c_str(), treeCount_, sphereCount_, seconds_,
            static_cast<unsigned long long>(callbacks), static_cast<unsigned long long>(due),
            static_cast<unsigned long long>(due > callbacks ? due - callbacks : 0),
            pace_.worstLagMs, pace_.worstLagAtS, times_.percentileMs(0.5),
            times_.percentileMs(0.99), times_.longestNs.load() / 1e6, budgetNs() / 1e6,
            static_cast<unsigned long long>(times_.overBudget.load()),
            static_cast<unsigned long long>(stream.underflows - underflowsBefore_),
            static_cast<unsigned long long>(mixed.abandonedGroups),
            static_cast<unsigned long long>(mixed.sharedChunks),
            static_cast<unsigned long long>(mixed.skippedVoices),
            static_cast<unsigned long long>(mixed.startedAhead),
            static_cast<unsigned long long>(mixed.readyAhead),
            static_cast<unsigned long long>(backToBack_), frames_, frames_ / seconds_,
            (audioAtEnd_.runningMs - audioAtStart_.runningMs) / seconds_,
            (audioAtEnd_.waitingMs - audioAtStart_.waitingMs) / seconds_, loadAtEnd_);
        if (trace_ != nullptr) {
            std::printf("frame trace: %s%s\n", trace_->summary().c_str(),
                        growing_ ? ", autosave on, a tree grown every 3 s" : "");
        }
    }

    void setup() override {
        testApp::setup();
        plant();
        start_ = Clock::now();
        lastGrowth_ = start_;
        if (trace_ != nullptr) {
            trace_->restart();
        }
        // Measured from here: the stream's start and the planting above are not the soak.
        underflowsBefore_ = ofSoundStreamGetStats().underflows;
        restart_.store(true);
        if (const pid_t tid = audioTid_.load()) {
            audioAtStart_ = ThreadSchedule::of(tid);
        }
    }

    void update() override {
        if (trace_ != nullptr) {
            trace_->frameBegins();
        }
        if (growing_ && Clock::now() - lastGrowth_ > std::chrono::seconds(3) && !trees.empty()) {
            lastGrowth_ = Clock::now();
            selectedTree = static_cast<int>(grown_++ % trees.size());
            keyPressed(' ');
            selectedTree = -1;
        }
        testApp::update();
        if (trace_ != nullptr) {
            trace_->updateDone();
        }
        ++frames_;
        if (frames_ == 1) {
            helperRealtime_ = audioMixer().helperRealtime();
        }
        if (Clock::now() - start_ > std::chrono::duration<double>(seconds_)) {
            if (const pid_t tid = audioTid_.load()) {
                audioAtEnd_ = ThreadSchedule::of(tid);
            }
            loadAtEnd_ = loadAverage();
            std::raise(SIGTERM);  // the run loop ends cleanly: stream closed, app deleted
        }
    }

    void audioOut(float* output, int bufferSize, int nChannels) override {
        auto begin = Clock::now();
        if (restart_.exchange(false)) {
            pace_ = CallbackPace{};
            times_.clear();
            backToBack_ = 0;
        }
        if (pace_.count == 0) {
            audioTid_.store(gettid());  // once, for the scheduler's statistics
        }
        pace_.add(begin, budgetNs());
        if (begin - lastEnd_ < std::chrono::milliseconds(1)) {
            ++backToBack_;  // asked for in a burst: nothing could be mixed ahead meanwhile
        }
        testApp::audioOut(output, bufferSize, nChannels);
        lastEnd_ = Clock::now();
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(lastEnd_ - begin);
        times_.add(static_cast<uint64_t>(ns.count()), budgetNs());
    }

private:
    static uint64_t budgetNs() { return 256ull * 1000000000ull / ofSoundStreamSampleRate; }

    // 500 trees in a 25 x 20 grid in front of the camera, grown to about 20 spheres each,
    // through the same key handler a user presses.
    void plant() {
        excitement = 0.75f;  // no rests: every tree sounds
        engagement = 1.f;    // every press on a selected tree grows it
        valence = 0.8f;
        for (int row = 0; row < 20; ++row) {
            for (int col = 0; col < 25; ++col) {
                groundHit = true;
                groundPoint = ofVec3f(-120.f + 10.f * col, 0, 20.f - 12.f * row);
                selectedTree = -1;
                keyPressed(' ');
                selectedTree = static_cast<int>(trees.size()) - 1;
                for (int step = 0; step < 3; ++step) {
                    keyPressed(' ');
                }
            }
        }
        selectedTree = -1;
        treeCount_ = trees.size();
        for (Tree* t : trees) {
            sphereCount_ += t->getMesh().size();
        }
    }

    double seconds_;
    size_t busyProcesses_;
    bool growing_;
    size_t grown_ = 0;
    Clock::time_point lastGrowth_;
    std::unique_ptr<FrameTrace> trace_;
    bool helperRealtime_ = false;
    CallbackPace pace_;
    Clock::time_point lastEnd_;  // audio thread only
    uint64_t backToBack_ = 0;    // callbacks that began within 1 ms of the one before
    std::atomic<bool> restart_{false};
    uint64_t underflowsBefore_ = 0;
    std::atomic<pid_t> audioTid_{0};
    ThreadSchedule audioAtStart_, audioAtEnd_;
    double loadAtEnd_ = 0;
    Clock::time_point start_;
    int frames_ = 0;
    size_t treeCount_ = 0, sphereCount_ = 0;
    CallbackTimes times_;
};
}  // namespace

int main(int argc, char** argv) {
    ofSoundStreamSetName("affect garden");  // as the sound server lists the garden
    double seconds = 60.0;
    bool busy = false;
    bool adaptiveQueue = false;
    std::unique_ptr<ofSoundCapture> capture;
    GardenFileSettings files;
    std::unique_ptr<FrameTrace> trace;
    std::unique_ptr<rig::GardenRig> rig;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--autosave" && i + 1 < argc) {
            files.savePath = argv[++i];
        } else if (arg == "--frame-trace" && i + 1 < argc) {
            trace = std::make_unique<FrameTrace>(1000.0 / 60.0);
            if (!trace->open(argv[++i])) {
                std::cerr << "garden_soak: --frame-trace: cannot write " << argv[i] << "\n";
                return 2;
            }
        } else if (arg == "--osc-out" && i + 1 < argc) {
            rig::RigSettings settings;
            settings.oscOut = argv[++i];
            std::string error;
            rig = rig::GardenRig::open(settings, std::cerr, error);
            if (rig == nullptr) {
                std::cerr << "garden_soak: --osc-out: " << error << "\n";
                return 2;
            }
        } else if (arg == "--busy") {
            busy = true;
        } else if (arg == "--audio-queue-adaptive") {
            adaptiveQueue = true;
        } else if (arg == "--capture-audio" && i + 1 < argc) {
            capture = std::make_unique<ofSoundCapture>();
            std::string error;
            if (!capture->start(argv[++i], ofSoundStreamSampleRate, 2, &error)) {
                std::cerr << "garden_soak: --capture-audio: " << error << "\n";
                return 2;
            }
        } else if (std::atof(arg.c_str()) > 0) {
            seconds = std::atof(arg.c_str());
        } else {
            std::cerr << "usage: garden_soak [seconds] [--busy] [--capture-audio FILE.wav] "
                         "[--audio-queue-adaptive] [--autosave FILE] [--frame-trace FILE.csv] "
                         "[--osc-out HOST:PORT]\n";
            return 2;
        }
    }
    if (busy) {
        busyLoops.start(std::max(1u, std::thread::hardware_concurrency()));
    }
    static char answer[] = "3\n";
    std::FILE* console = fmemopen(answer, sizeof answer - 1, "r");
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    auto* garden = new SoakGarden(console, seconds, busyLoops.count(), files, std::move(trace));
    if (capture != nullptr) {
        garden->captureAudioTo(std::move(capture));
    }
    if (rig != nullptr) {
        garden->playThroughRig(std::move(rig));
    }
    garden->setAdaptiveAudioQueue(adaptiveQueue);
    ofRunApp(garden);
}
