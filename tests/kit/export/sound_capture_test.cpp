// The capture: buffers handed over on one thread come out in the WAV file whole, in order;
// a full ring drops whole buffers and counts them, never blocking the writer of buffers.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ofSoundCapture.h"
#include "ofSoundStream.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a fresh directory of its own, so files left by another test or a parallel run
// can't be mistaken for its own, and the whole directory goes when the test ends.
class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kit-capture-XXXXXX";
        // mkdtemp writes the chosen name over the six X's, so pattern has to be a writable array
        // and not a pointer to a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Returns the samples interleaved. The checks here are EXPECT because ASSERT only works in a
    // function returning void; a file that won't open records a failure and gives an empty vector.
    std::vector<float> readWav(const std::string& path, int* channels = nullptr) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (file == nullptr) {
            return {};
        }
        // A frame is one sample per channel: 128000 stereo frames need room for 256000 floats.
        std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        if (channels != nullptr) {
            *channels = info.channels;
        }
        return samples;
    }
    std::string dir_;
};

// Buffer b, frame f, channel c holds b * 1000 + f + c / 4: each sample names its place.
void fillBuffer(std::vector<float>& buffer, int b, int frames) {
    for (int f = 0; f < frames; ++f) {
        buffer[2 * f] = static_cast<float>(b * 1000 + f);
        buffer[2 * f + 1] = static_cast<float>(b * 1000 + f) + 0.25f;
    }
}

}  // namespace

TEST_F(Capture, BuffersComeOutInTheFileInOrder) {
    ofSoundCapture capture;
    std::string error;
    const std::string path = dir_ + "/played.wav";
    ASSERT_TRUE(capture.start(path, ofSoundStreamSampleRate, 2, &error)) << error;
    std::vector<float> buffer(2 * 256);
    std::vector<float> all;
    // 500 buffers of 256 frames go in without a pause, and the zero dropped count below holds only
    // if the capture's default buffering copes with that.
    for (int b = 0; b < 500; ++b) {
        fillBuffer(buffer, b, 256);
        capture.write(buffer.data(), 256, 2);
        all.insert(all.end(), buffer.begin(), buffer.end());
    }
    ASSERT_TRUE(capture.stop(&error)) << error;
    EXPECT_EQ(capture.framesWritten(), 500u * 256u);
    EXPECT_EQ(capture.framesDropped(), 0u);
    int channels = 0;
    // Exact equality on values far above 1 needs a file that stores floats without clipping or
    // rounding.
    EXPECT_EQ(readWav(path, &channels), all);
    EXPECT_EQ(channels, 2);
    EXPECT_TRUE(capture.stop(&error)) << "a second stop does nothing";
}

TEST_F(Capture, BuffersOfAnotherChannelCountAreDroppedNotMixedIn) {
    ofSoundCapture capture;
    ASSERT_TRUE(capture.start(dir_ + "/played.wav", ofSoundStreamSampleRate, 2, nullptr));
    std::vector<float> mono(256, 0.5f);
    // The mono buffer counts as 256 dropped frames, the empty one as nothing, and the last is
    // written: 128 stereo frames use the same 256 floats.
    capture.write(mono.data(), 256, 1);
    capture.write(mono.data(), 0, 2);
    capture.write(mono.data(), 128, 2);
    ASSERT_TRUE(capture.stop(nullptr));
    EXPECT_EQ(capture.framesDropped(), 256u);
    EXPECT_EQ(capture.framesWritten(), 128u);
}

TEST_F(Capture, AFileThatCannotBeMadeIsAnErrorBeforeAnythingRuns) {
    ofSoundCapture capture;
    std::string error;
    EXPECT_FALSE(capture.start(dir_ + "/no/such/dir.wav", ofSoundStreamSampleRate, 2, &error));
    EXPECT_NE(error.find("no/such/dir.wav"), std::string::npos) << error;
    const float frame[2] = {1, 1};
    capture.write(frame, 1, 2);  // ignored, no crash
    // After a failed start there is nothing to finish, so stop succeeds, and the ignored write
    // isn't counted as dropped.
    EXPECT_TRUE(capture.stop(nullptr));
    EXPECT_EQ(capture.framesDropped(), 0u);
}

// Run under ThreadSanitizer too. A tiny ring (10 ms) and a producer far faster than real time:
// buffers are dropped, counted, and every buffer that is in the file is there whole, in order.
TEST_F(Capture, StressAFullRingDropsWholeBuffersAndCountsThem) {
    ofSoundCapture capture;
    const std::string path = dir_ + "/fast.wav";
    ASSERT_TRUE(capture.start(path, ofSoundStreamSampleRate, 2, nullptr, 0.01));
    constexpr int kBuffers = 20000;
    constexpr int kFrames = 64;
    std::thread audio([&] {
        std::vector<float> buffer(2 * kFrames);
        for (int b = 0; b < kBuffers; ++b) {
            fillBuffer(buffer, b, kFrames);
            capture.write(buffer.data(), kFrames, 2);
        }
    });
    // The producer must be finished before stop, or late buffers would miss the counts compared
    // with the total of 1280000 frames.
    audio.join();
    ASSERT_TRUE(capture.stop(nullptr));
    const uint64_t total = static_cast<uint64_t>(kBuffers) * kFrames;
    EXPECT_EQ(capture.framesWritten() + capture.framesDropped(), total);
    EXPECT_GT(capture.framesWritten(), 0u);

    const std::vector<float> samples = readWav(path);
    ASSERT_EQ(samples.size(), 2 * capture.framesWritten());
    int lastBuffer = -1;
    // Steps of 128 floats land on the start of a buffer only while whole buffers are in the file;
    // one cut short would shift everything after it.
    for (size_t start = 0; start < samples.size(); start += 2 * kFrames) {
        // Frame 0 holds b * 1000, a multiple of 8, which a float keeps exactly even at 19999000;
        // other frames that high may round, but the expected buffer rounds alike.
        const int b = static_cast<int>(samples[start]) / 1000;
        // Gaps are allowed, since dropped buffers leave them: 12 may be followed by 40, but not by
        // 12 or 11.
        ASSERT_GT(b, lastBuffer) << "buffers in order, none twice";
        std::vector<float> expected(2 * kFrames);
        fillBuffer(expected, b, kFrames);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), samples.begin() + start))
            << "buffer " << b << " whole";
        lastBuffer = b;
    }
}
