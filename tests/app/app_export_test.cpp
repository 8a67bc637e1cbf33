// F12 saves the frame as a PNG beside the garden file; --capture-audio's capture holds exactly
// what audioOut mixed. Reports go to the notes stream, never to the garden's own lines.
#include <png.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>

#include "AppFixture.h"
#include "ofRecordingRenderer.h"
#include "ofSoundCapture.h"
#include "ofSoundStream.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a data directory of its own under /tmp and a recording renderer. The environment
// is changed before the application is created and put back after it is gone.
class Export : public AppFixture {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/app-export-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const char* old = std::getenv("XDG_DATA_HOME");
        // An unset variable is remembered apart from an empty one, so that TearDown can unset it
        // again.
        hadDataHome_ = old != nullptr;
        oldDataHome_ = hadDataHome_ ? old : "";
        setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
        AppFixture::SetUp();
        world_.startRecording();
    }
    void TearDown() override {
        world_.stopRecording();
        AppFixture::TearDown();
        if (hadDataHome_) {
            setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        fs::remove_all(dir_);
    }

    // A frame whose read-back is a 5x3 picture with a pixel of its own at every place.
    void giveFramePixels() {
        recorder_.pixelsWidth = 5;
        recorder_.pixelsHeight = 3;
        recorder_.pixelsRgb.resize(5 * 3 * 3);
        for (size_t i = 0; i < recorder_.pixelsRgb.size(); ++i) {
            // 45 bytes in steps of 5 end at 44 * 5 = 220, so none wraps and no two are equal.
            recorder_.pixelsRgb[i] = static_cast<unsigned char>(i * 5);
        }
    }
    // Draws one frame and returns the notes it gave.
    std::string drawFrame() {
        ofSetupScreen();
        app().draw();
        // The report is expected in the notes taken next, so saving has to finish first.
        app().waitForScreenshots();
        return takeNotes();
    }
    std::string screenshotDir() const { return dir_ + "/data/affect-garden"; }
    // The path in "garden: screenshot saved to DIR/garden-YYYYMMDD-HHMMSS[-N].png\n" with DIR
    // the screenshot directory; "" when the line is not that.
    std::string savedPath(const std::string& said) const {
        const std::string prefix = "garden: screenshot saved to ";
        const std::string start = screenshotDir() + "/garden-";
        if (said.rfind(prefix + start, 0) != 0 || said.size() < 5 || said.back() != '\n') {
            return "";
        }
        const std::string path = said.substr(prefix.size(), said.size() - prefix.size() - 1);
        const std::string stamp = path.substr(start.size());
        // False when the range runs past the end, so a stamp cut short is refused rather than read
        // beyond its length.
        const auto digits = [&](size_t from, size_t n) {
            for (size_t i = from; i < from + n; ++i) {
                if (i >= stamp.size() || !std::isdigit(static_cast<unsigned char>(stamp[i]))) {
                    return false;
                }
            }
            return true;
        };
        // The stamp YYYYMMDD-HHMMSS is 15 characters long; what follows must be the extension,
        // with or without a number before it.
        const std::string tail = stamp.size() > 15 ? stamp.substr(15) : "";
        const bool stamped = digits(0, 8) && stamp[8] == '-' && digits(9, 6);
        // For a tail of -2.png, 6 characters, the dash and the extension take 5, which leaves one
        // digit to check at position 16.
        return stamped && (tail == ".png" ||
                           (tail.size() > 5 && tail[0] == '-' && digits(16, tail.size() - 5) &&
                            tail.substr(tail.size() - 4) == ".png"))
                   ? path
                   : "";
    }

    std::string dir_;
    ofRecordingRenderer& recorder_ = world_.recorder;

private:
    bool hadDataHome_ = false;
    std::string oldDataHome_;
};

// Decodes a PNG to tightly packed RGB rows. A file that cannot be opened as PNG gives an empty
// vector, which then differs from the expected pixels.
std::vector<unsigned char> readPngRgb(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return {};
    }
    // Set before the buffer is sized, because PNG_IMAGE_SIZE depends on the format.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return rgb;
}

}  // namespace

TEST_F(Export, F12SavesTheDrawnFrameBesideTheGardenFileAndNamesIt) {
    giveFramePixels();
    EXPECT_EQ(drawFrame(), "") << "nothing before F12";
    // The key press only asks for a picture; the next frame drawn saves it and reports the path.
    press(OF_KEY_F12);
    const std::string first = drawFrame();
    press(OF_KEY_F12);
    const std::string second = drawFrame();
    EXPECT_EQ(drawFrame(), "") << "one picture per press";

    // Two presses within a second get two names: -2 after the first one's.
    const std::string a = savedPath(first);
    const std::string b = savedPath(second);
    ASSERT_NE(a, "") << first;
    ASSERT_NE(b, "") << second;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find("-2.png"), std::string::npos) << a;
    for (const std::string& path : {a, b}) {
        EXPECT_EQ(readPngRgb(path), recorder_.pixelsRgb) << path;
    }
    EXPECT_EQ(takePrinted(), "") << "standard output is the garden's own";
}

TEST_F(Export, AScreenshotThatCannotBeSavedIsOneLineAndTheGardenGoesOn) {
    giveFramePixels();
    const struct {
        const char* what;
        std::function<void()> arrange;
        const char* says;
    } cases[] = {
        {"no pixels from the renderer", [this] { recorder_.pixelsRgb.clear(); },
         "the frame could not be read back"},
        {"the data directory is a file", [this] { std::ofstream(dir_ + "/data") << "x"; },
         "cannot make the directory"},
        {"no data directory at all",
         [] {
             unsetenv("XDG_DATA_HOME");
             unsetenv("HOME");
         },
         "no directory for it"},
    };
    // Kept as a copy, because the last case unsets HOME and TearDown only restores XDG_DATA_HOME.
    const char* home = std::getenv("HOME");
    const std::string oldHome = home != nullptr ? home : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case empties the pixels, so they are filled again to make each later case fail
        // for its own reason.
        giveFramePixels();
        c.arrange();
        press(OF_KEY_F12);
        const std::string said = drawFrame();
        EXPECT_EQ(said.rfind(std::string("garden: screenshot not saved: "), 0), 0u) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // The first line break is also the last character, so the report is exactly one line.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        // A failed save is dropped, not tried again on the next frame.
        EXPECT_EQ(drawFrame(), "");
    }
    if (home != nullptr) {
        setenv("HOME", oldHome.c_str(), 1);
    }
    EXPECT_FALSE(fs::exists(screenshotDir()));
    EXPECT_EQ(takePrinted(), "");
}

TEST_F(Export, TheCaptureHoldsExactlyWhatAudioOutMixed) {
    const std::string path = dir_ + "/played.wav";
    auto capture = std::make_unique<ofSoundCapture>();
    std::string error;
    ASSERT_TRUE(capture->start(path, ofSoundStreamSampleRate, 2, &error)) << error;
    app().captureAudioTo(std::move(capture));

    pointAt(512, 700);
    app().excitement = 1.f;  // no rests
    press(' ');
    std::vector<float> played;
    // Each block is 256 frames of 2 channels; 200 blocks make 51200 frames, which at 44100 Hz is
    // 1.16 s, the length reported below.
    std::vector<float> out(512);
    for (int i = 0; i < 200; ++i) {
        std::fill(out.begin(), out.end(), 0.f);
        app().audioOut(out.data(), 256, 2);
        played.insert(played.end(), out.begin(), out.end());
    }
    takeNotes();
    // Closing the application ends the capture, so the file is read only after this.
    closeApp();
    const std::string said = takeNotes();
    EXPECT_EQ(said, "garden: audio capture: 1.16 s written to " + path + "\n");

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> read(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, read.data(), info.frames);
    sf_close(file);
    EXPECT_EQ(info.samplerate, ofSoundStreamSampleRate);
    EXPECT_EQ(info.channels, 2);
    ASSERT_EQ(read.size(), played.size());
    // Compared without tolerance: the samples have to come back as the same floats, neither
    // rounded nor clipped.
    EXPECT_EQ(read, played);
    // Two silent recordings would also compare equal, so the sound must have some energy.
    double energy = 0;
    for (float s : played) {
        energy += s * s;
    }
    EXPECT_GT(energy, 0.0) << "the tree was heard";
}
