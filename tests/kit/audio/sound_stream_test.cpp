// Headless checks of the output stream: buffer handling on the audio thread, xrun reporting
// off it, and the stream calls that must be safe without a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofDenormals.h"
#include "ofSoundStream.h"
#include "ofSoundStreamCallback.h"
#include "ofSoundStreamStats.h"
#include "ofXrunReporter.h"

using of_audio_detail::OutputCallback;
using of_audio_detail::XrunReporter;

namespace {

// Notes what each audioOut call saw and writes a known value.
class RecordingReceiver : public ofBaseSoundOutput {
public:
    void audioOut(float* out, int nFrames, int nChannels) override {
        ++calls;
        frames = nFrames;
        channels = nChannels;
        zeroOnEntry = std::all_of(out, out + nFrames * nChannels, [](float v) { return v == 0; });
        std::fill_n(out, nFrames * nChannels, written);
    }
    int calls = 0;
    int frames = -1;
    int channels = -1;
    bool zeroOnEntry = false;
    float written = 0.5f;
};

// A product that is subnormal in IEEE arithmetic and zero under flush-to-zero.
int classifyTinyProduct() {
    volatile float a = 1e-30f;
    volatile float b = 1e-10f;
    float product = a * b;
    return std::fpclassify(product);
}

// render() switches the calling thread to flush-to-zero; each case gets the test thread's
// floating-point mode back so the next one (and threads it starts) begin from IEEE defaults.
class OutputCallbackTest : public ::testing::Test {
protected:
    void SetUp() override { std::fegetenv(&saved_); }
    void TearDown() override { std::fesetenv(&saved_); }

private:
    std::fenv_t saved_{};
};

}  // namespace

TEST_F(OutputCallbackTest, ZeroFillsEachBufferThenForwardsFramesAndChannels) {
    RecordingReceiver receiver;
    OutputCallback callback;
    callback.prepare(&receiver, 2);

    std::vector<float> buffer(2 * 256 + 1, 7.0f);
    const float sentinel = 9.0f;
    buffer.back() = sentinel;
    callback.render(buffer.data(), 256, false);

    EXPECT_EQ(receiver.calls, 1);
    EXPECT_EQ(receiver.frames, 256);
    EXPECT_EQ(receiver.channels, 2);
    EXPECT_TRUE(receiver.zeroOnEntry);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end() - 1, [](float v) { return v == 0.5f; }))
        << "the receiver's samples must be what goes out";
    EXPECT_EQ(buffer.back(), sentinel) << "wrote past the buffer";

    // Audio layers may hand a shorter buffer; only that much is cleared and passed on.
    receiver.written = 0.25f;
    callback.render(buffer.data(), 100, false);
    EXPECT_EQ(receiver.frames, 100);
    EXPECT_TRUE(receiver.zeroOnEntry);
    EXPECT_EQ(buffer[199], 0.25f);
    EXPECT_EQ(buffer[200], 0.5f);

    EXPECT_EQ(callback.counters().buffers.load(), 2u);
    EXPECT_EQ(callback.counters().xruns.load(), 0u);
}

TEST_F(OutputCallbackTest, CountsFlaggedBuffersAsXrunsAndStillDelivers) {
    RecordingReceiver receiver;
    OutputCallback callback;
    callback.prepare(&receiver, 1);
    std::vector<float> buffer(64, 1.0f);

    callback.render(buffer.data(), 64, true);
    callback.render(buffer.data(), 64, false);
    callback.render(buffer.data(), 64, true);

    EXPECT_EQ(receiver.calls, 3);
    EXPECT_EQ(callback.counters().buffers.load(), 3u);
    EXPECT_EQ(callback.counters().xruns.load(), 2u);

    callback.prepare(&receiver, 1);
    EXPECT_EQ(callback.counters().buffers.load(), 0u) << "a new stream starts its own count";
    EXPECT_EQ(callback.counters().xruns.load(), 0u);
}

TEST_F(OutputCallbackTest, WithoutReceiverOutputsSilence) {
    OutputCallback callback;
    callback.prepare(nullptr, 2);
    std::vector<float> buffer(2 * 32, 3.0f);
    callback.render(buffer.data(), 32, false);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](float v) { return v == 0; }));
    EXPECT_EQ(callback.counters().buffers.load(), 1u);
}

TEST_F(OutputCallbackTest, FlushesDenormalsOnTheThreadThatRenders) {
    // Control: a thread left alone keeps IEEE subnormals, so the check below can fail.
    int plainClass = FP_NAN;
    std::thread([&] { plainClass = classifyTinyProduct(); }).join();
    if (plainClass != FP_SUBNORMAL) {
        GTEST_SKIP() << "this platform already flushes denormals";
    }

    class DenormalProbe : public ofBaseSoundOutput {
    public:
        void audioOut(float*, int, int) override {
            productClass = classifyTinyProduct();
            modeOn = ofDenormalFlushingEnabled();
        }
        int productClass = FP_NAN;
        bool modeOn = false;
    } probe;
    OutputCallback callback;
    callback.prepare(&probe, 2);
    std::vector<float> buffer(2 * 16);
    std::thread audioThread([&] {
        callback.render(buffer.data(), 16, false);
        callback.render(buffer.data(), 16, false);
    });
    audioThread.join();

    EXPECT_TRUE(probe.modeOn);
    EXPECT_EQ(probe.productClass, FP_ZERO);
    EXPECT_FALSE(ofDenormalFlushingEnabled()) << "leaked to the calling thread";
}

namespace {

// Collects the reporter's calls and lets a test wait for a total.
class ReportLog {
public:
    XrunReporter::Sink sink() {
        return [this](std::uint64_t n) {
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.push_back(n);
            threads_.push_back(std::this_thread::get_id());
            changed_.notify_all();
        };
    }
    bool waitForTotal(std::uint64_t total) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return sum() >= total; });
    }
    std::vector<std::uint64_t> reports() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

private:
    std::uint64_t sum() const {
        std::uint64_t s = 0;
        for (auto n : reports_) {
            s += n;
        }
        return s;
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint64_t> reports_;
    std::vector<std::thread::id> threads_;
};

}  // namespace

TEST(XrunReporter, ReportsEachGrowthFromItsOwnThread) {
    std::atomic<std::uint64_t> xruns{0};
    ReportLog log;
    XrunReporter reporter;
    reporter.start(xruns, std::chrono::milliseconds(1), log.sink());

    xruns += 3;
    ASSERT_TRUE(log.waitForTotal(3)) << "no report of the first xruns";
    xruns += 2;
    ASSERT_TRUE(log.waitForTotal(5)) << "no report of the later xruns";
    reporter.stop();

    std::uint64_t total = 0;
    for (auto n : log.reports()) {
        EXPECT_GT(n, 0u) << "reported nothing new";
        total += n;
    }
    EXPECT_EQ(total, 5u) << "each xrun is reported exactly once";
    for (auto id : log.threads()) {
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(XrunReporter, StopReportsWhatThePeriodHadNotReachedAndIgnoresEarlierCounts) {
    std::atomic<std::uint64_t> xruns{10};  // counted before this stream: not ours to report
    ReportLog log;
    XrunReporter reporter;
    reporter.start(xruns, std::chrono::hours(1), log.sink());
    xruns += 4;
    reporter.stop();
    EXPECT_EQ(log.reports(), std::vector<std::uint64_t>{4});

    reporter.stop();  // idempotent
    EXPECT_EQ(log.reports().size(), 1u);

    ReportLog quiet;
    reporter.start(xruns, std::chrono::hours(1), quiet.sink());
    reporter.stop();
    EXPECT_TRUE(quiet.reports().empty()) << "reported without any new xrun";
}

TEST(SoundStream, CallsThatNeedNoDevice) {
    // Closing a stream that was never opened, twice, is harmless.
    ofSoundStreamClose();
    ofSoundStreamClose();
    EXPECT_FALSE(ofSoundStreamGetStats().open);

    // No receiver at all: refused before any device is looked at.
    ofSetAppPtr(nullptr);
    EXPECT_FALSE(ofSoundStreamSetup(2, 0, nullptr));
    ofBaseApp app;
    EXPECT_FALSE(ofSoundStreamSetup(0, 0, &app));
    const ofSoundStreamStats stats = ofSoundStreamGetStats();
    EXPECT_FALSE(stats.open);
    EXPECT_EQ(stats.buffersDelivered, 0u);
    ofSoundStreamClose();
}
