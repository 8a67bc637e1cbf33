// PNG and WAV files written by the kit and read back with libpng and libsndfile.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ofPngFile.h"
#include "ofSoundStream.h"
#include "ofWavFile.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory, so names() sees just what that test created. Both suites
// below are aliases of this one fixture.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array; dir_ takes
        // the finished name afterwards.
        char pattern[] = "/tmp/kit-export-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    // Everything in the directory: a failed or finished write leaves no temporary behind.
    std::vector<std::string> names() const {
        // Directory iteration has no defined order and the result is not sorted, so the tests
        // compare it with single-entry lists.
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            out.push_back(entry.path().filename().string());
        }
        return out;
    }
    std::string dir_;
};

// A fixed seed yields the same pixels on every run, so a failure can be repeated. Noise makes
// swapped channels or shifted rows show up in a plain comparison.
std::vector<unsigned char> randomPixels(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (auto& c : rgb) {
        c = static_cast<unsigned char>(random());
    }
    return rgb;
}

struct PngRead {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// Reads in two steps: the first call parses the header and fills in the size, the second decodes
// the pixels. An unreadable header returns early with ok still false.
PngRead readPng(const std::string& path) {
    PngRead read;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return read;
    }
    // The format must be set before PNG_IMAGE_SIZE, which derives the byte count from it: a 3x2
    // picture in RGB takes 3 * 2 * 3 = 18 bytes.
    image.format = PNG_FORMAT_RGB;
    read.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks libpng for tightly packed rows, the layout ofSavePng is given, so the
    // two vectors can be compared directly.
    read.ok = png_image_finish_read(&image, nullptr, read.rgb.data(), 0, nullptr) != 0;
    read.width = static_cast<int>(image.width);
    read.height = static_cast<int>(image.height);
    png_image_free(&image);
    return read;
}

struct WavRead {
    bool ok = false;
    SF_INFO info{};
    std::vector<float> samples;
};

// sf_open wants a zeroed SF_INFO for reading, which the member's initializer provides. A short
// read leaves ok false, while a file of zero frames counts as ok because 0 frames are asked for
// and 0 returned.
WavRead readWav(const std::string& path) {
    WavRead read;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &read.info);
    if (file == nullptr) {
        return read;
    }
    read.samples.resize(static_cast<size_t>(read.info.frames * read.info.channels));
    read.ok = sf_readf_float(file, read.samples.data(), read.info.frames) == read.info.frames;
    sf_close(file);
    return read;
}

}  // namespace

using PngFile = TempDir;
using WavFile = TempDir;

TEST_F(PngFile, PixelsReadBackEqual) {
    // Odd widths: rows are not padded to a multiple of four bytes.
    const struct { int width, height; } sizes[] = {{1, 1}, {3, 2}, {7, 5}, {1024, 768}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        // The seed differs by size, for example 3 * 31 + 2 = 95 for 3x2, and stays the same
        // between runs.
        const auto rgb = randomPixels(size.width, size.height, size.width * 31 + size.height);
        const std::string path = at("picture.png");
        std::string error;
        ASSERT_TRUE(ofSavePng(path, rgb.data(), size.width, size.height, &error)) << error;
        const PngRead read = readPng(path);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.width, size.width);
        EXPECT_EQ(read.height, size.height);
        EXPECT_EQ(read.rgb, rgb);
        // All sizes are saved under the same name, so from the second round on this also covers
        // replacing an earlier picture.
        EXPECT_EQ(names(), std::vector<std::string>{"picture.png"});
    }
}

TEST_F(PngFile, TheFirstRowIsTheTopOfThePicture) {
    // Red top row, blue bottom row, as libpng reports them.
    const std::vector<unsigned char> rgb = {255, 0, 0, 0, 0, 255};
    // One pixel wide and two high, so each row is three bytes. A writer that flipped the picture
    // would read back as blue, then red.
    ASSERT_TRUE(ofSavePng(at("rows.png"), rgb.data(), 1, 2, nullptr));
    const PngRead read = readPng(at("rows.png"));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.rgb, rgb);
}

TEST_F(PngFile, AnExistingFileIsReplacedWhole) {
    {
        // The inner scope closes the stream, so the old content is on file before the save. Its
        // 100000 bytes far exceed the 48 bytes of pixels that replace it.
        std::ofstream old(at("shot.png"));
        old << std::string(100000, 'x');
    }
    const auto rgb = randomPixels(4, 4, 7);
    ASSERT_TRUE(ofSavePng(at("shot.png"), rgb.data(), 4, 4, nullptr));
    EXPECT_EQ(readPng(at("shot.png")).rgb, rgb);
    EXPECT_EQ(names(), std::vector<std::string>{"shot.png"});
}

TEST_F(PngFile, BadRequestsGiveAReasonAndLeaveNothing) {
    const auto rgb = randomPixels(2, 2, 1);
    // The second case asks to save under this directory's name. The directory must survive and be
    // the sole entry at the end, so no failed save may leave a picture or temporary file.
    ASSERT_TRUE(fs::create_directory(at("a-directory")));
    const struct {
        const char* what;
        std::string path;
        const unsigned char* pixels;
        int width, height;
        const char* reasonContains;
    } cases[] = {
        {"missing directory", at("none/shot.png"), rgb.data(), 2, 2, "No such file"},
        {"a directory's name", at("a-directory"), rgb.data(), 2, 2, "a-directory"},
        {"no pixels", at("shot.png"), nullptr, 2, 2, "no picture"},
        {"zero width", at("shot.png"), rgb.data(), 0, 2, "0x2"},
        {"negative height", at("shot.png"), rgb.data(), 2, -1, "2x-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(ofSavePng(c.path, c.pixels, c.width, c.height, &error));
        EXPECT_NE(error.find(c.reasonContains), std::string::npos) << error;
        // The reason has to fit on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // The same request without an error pointer must fail in the same way, since callers may
        // pass null.
        EXPECT_FALSE(ofSavePng(c.path, c.pixels, c.width, c.height, nullptr));
    }
    EXPECT_EQ(names(), std::vector<std::string>{"a-directory"});
}

TEST_F(WavFile, SamplesReadBackEqual) {
    for (int channels : {1, 2, 6}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        std::vector<float> samples;
        // Beyond full scale, the smallest normal float and a sine: float keeps them all.
        for (float s : {0.f, 1.f, -1.f, 1.5f, -2.f, 1.17549435e-38f, 0.3333333f}) {
            samples.push_back(s);
        }
        for (int i = 0; i < ofSoundStreamSampleRate * channels; ++i) {
            samples.push_back(static_cast<float>(0.7 * std::sin(i * 0.01)));
        }
        // The seven special values can leave an incomplete last frame, which is cut off here. With
        // 2 channels the count is 7 plus an even number, so one sample is dropped; with 1 channel
        // nothing is.
        samples.resize(samples.size() / channels * channels);
        const std::string path = at("sound.wav");
        ofWavFileWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open(path, 48000, channels, &error)) << error;
        const size_t frames = samples.size() / channels;
        // In two parts, and an empty write between them.
        ASSERT_TRUE(writer.write(samples.data(), frames / 3));
        ASSERT_TRUE(writer.write(samples.data(), 0));
        // The pointer moves in samples but the count is in frames. For 10 stereo frames the first
        // part is 3 frames, and this one starts at sample 3 * 2 = 6 and writes the remaining 7, so
        // the rounding loses nothing.
        ASSERT_TRUE(writer.write(samples.data() + frames / 3 * channels, frames - frames / 3));
        EXPECT_EQ(writer.framesWritten(), frames);
        ASSERT_TRUE(writer.close(&error)) << error;
        EXPECT_FALSE(writer.isOpen());

        const WavRead read = readWav(path);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.info.samplerate, 48000);
        EXPECT_EQ(read.info.channels, channels);
        // RF64 only past 4 GB; below, a RIFF WAVE file (WAVE_FORMAT_EXTENSIBLE) of floats.
        EXPECT_EQ(read.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAVEX);
        EXPECT_EQ(read.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
        // Exact equality is right here because the file stores floats: nothing is scaled, clipped
        // or rounded on the way.
        EXPECT_EQ(read.samples, samples);
    }
}

TEST_F(WavFile, AWriterClosedWithoutSamplesLeavesAnEmptyFile) {
    {
        ofWavFileWriter writer;
        // No close() call on purpose: the end of the scope has to complete the file before it is
        // read below.
        ASSERT_TRUE(writer.open(at("empty.wav"), ofSoundStreamSampleRate, 2, nullptr));
    }  // the destructor finalizes
    const WavRead read = readWav(at("empty.wav"));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.info.frames, 0);
}

TEST_F(WavFile, BadRequestsGiveAReason) {
    const struct {
        const char* what;
        std::string path;
        int rate, channels;
    } cases[] = {
        {"missing directory", at("none/sound.wav"), ofSoundStreamSampleRate, 2},
        {"a directory's name", dir_, ofSoundStreamSampleRate, 2},
        {"no channels", at("sound.wav"), ofSoundStreamSampleRate, 0},
        {"no rate", at("sound.wav"), 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ofWavFileWriter writer;
        std::string error;
        // A failed open must leave the writer closed: it refuses samples, yet close() succeeds
        // because nothing is pending. The message has to name the path, also when the rate or
        // channel count is at fault.
        EXPECT_FALSE(writer.open(c.path, c.rate, c.channels, &error));
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_FALSE(writer.isOpen());
        const float frame[2] = {0.5f, 0.5f};
        EXPECT_FALSE(writer.write(frame, 1));
        EXPECT_TRUE(writer.close(&error)) << "nothing to close";
    }
}

// The file-size limit stands in for a full disk: the header fits, the samples do not.
TEST_F(WavFile, ARefusedWriteIsReportedAtClose) {
    ofWavFileWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(at("limited.wav"), ofSoundStreamSampleRate, 2, &error)) << error;
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    // 64 KiB holds at most 8192 stereo float frames of 8 bytes, fewer than the second of sound
    // written below. Just the soft limit is lowered, so the old value can be restored without
    // privileges.
    limited.rlim_cur = 64 * 1024;
    // Growing a file past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
    // lets the write fail with EFBIG instead.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::vector<float> second(ofSoundStreamSampleRate * 2, 0.25f);
    // Results are kept and checked after the limit is lifted, because it applies to the whole
    // process, including a test report written to a file.
    const bool first = writer.write(second.data(), ofSoundStreamSampleRate);
    const bool later = writer.write(second.data(), 10);
    const bool closed = writer.close(&error);
    // The limit goes back before the signal handler, so no write in between can meet the limit
    // with the default action in force.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(first);
    EXPECT_FALSE(later) << "nothing more after a refused write";
    // close() must still report the earlier refusal, with its reason, although the failed write
    // calls themselves returned just false.
    EXPECT_FALSE(closed);
    EXPECT_NE(error.find("large"), std::string::npos) << error;  // EFBIG: "File too large"
}
