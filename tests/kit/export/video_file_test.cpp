// MP4 files written by the video writer, read back with libavformat and decoded: the streams,
// the pictures in order and repeated as asked, the sound's length, the same bytes from the
// writer on its own thread and from a second run, and the files it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ofVideoFile.h"
#include "ofVideoWriterThread.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// Ints rather than bytes, so a failing check prints numbers and not characters.
struct Rgb {
    int r, g, b;
};

// Rows are packed with no padding, three bytes a pixel: 101x77 gives 23331 bytes.
std::vector<unsigned char> solid(int width, int height, Rgb colour) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = static_cast<unsigned char>(colour.r);
        pixels[i + 1] = static_cast<unsigned char>(colour.g);
        pixels[i + 2] = static_cast<unsigned char>(colour.b);
    }
    return pixels;
}

// A second of a 440 Hz tone, stereo.
std::vector<float> tone(int sampleRate, int frames) {
    // Interleaved, with the same value left and right; it lasts one second when frames equals
    // sampleRate.
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const float s = 0.5f * std::sin(2 * 3.14159265f * 440.f * i / sampleRate);
        samples[2 * i] = s;
        samples[2 * i + 1] = s;
    }
    return samples;
}

// The process id keeps two test runs at the same time from writing over each other's files. Within
// one run, the names passed in have to differ.
std::string temporaryPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("kit_video_test_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

// A file that can't be opened gives an empty string, and two of those compare equal, so a caller
// should also check the size.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps its empty defaults when the file can't be opened. One pixel per picture is enough because
// the test pictures are a single colour.
struct Decoded {
    std::vector<Rgb> centres;  // each picture's centre pixel, in order
    int width = 0, height = 0;
    int64_t soundFrames = 0;    // decoded, with the encoder's lead-in and padding
    int64_t soundDuration = 0;  // the container's length of the sound, in samples
    int sampleRate = 0;
    std::string videoCodec, soundCodec;
};

// Decodes every picture and sound block of the file.
Decoded decode(const std::string& path) {
    // Packets are read in file order, each goes to the decoder of its stream, and take collects
    // whatever frames that decoder has ready. At the end every decoder is flushed for the frames
    // it still holds.
    Decoded out;
    AVFormatContext* container = nullptr;
    if (avformat_open_input(&container, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    avformat_find_stream_info(container, nullptr);
    EXPECT_EQ(container->nb_streams, 2u);
    // Indexed by stream number, which is how each packet finds its decoder below.
    std::vector<AVCodecContext*> codecs(container->nb_streams, nullptr);
    for (unsigned i = 0; i < container->nb_streams; ++i) {
        const AVCodecParameters* par = container->streams[i]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        codecs[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(codecs[i], par);
        avcodec_open2(codecs[i], codec, nullptr);
        (par->codec_type == AVMEDIA_TYPE_VIDEO ? out.videoCodec : out.soundCodec) = codec->name;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            const AVStream* stream = container->streams[i];
            // The duration is in the stream's own time base; rescaling to 1/sample_rate turns it
            // into a count of samples, so one second at 44100 Hz reads 44100.
            out.soundDuration =
                av_rescale_q(stream->duration, stream->time_base, AVRational{1, par->sample_rate});
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet may yield no frame or several, so this loops until the decoder asks for more
    // input or reports its end. The single frame is reused, as each receive releases its previous
    // contents.
    auto take = [&](AVCodecContext* codec) {
        while (avcodec_receive_frame(codec, frame) == 0) {
            if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
                out.soundFrames += frame->nb_samples;
                out.sampleRate = frame->sample_rate;
                continue;
            }
            out.width = frame->width;
            out.height = frame->height;
            std::vector<unsigned char> rgb(static_cast<size_t>(frame->width) * frame->height * 3);
            // The decoder picks the pixel format, so the converter is built from the frame itself.
            // It only changes the format, not the size, and writes packed rows like those solid
            // makes.
            SwsContext* toRgb = sws_getContext(frame->width, frame->height,
                                               static_cast<AVPixelFormat>(frame->format),
                                               frame->width, frame->height, AV_PIX_FMT_RGB24,
                                               SWS_BICUBIC, nullptr, nullptr, nullptr);
            uint8_t* planes[1] = {rgb.data()};
            const int strides[1] = {3 * frame->width};
            sws_scale(toRgb, frame->data, frame->linesize, 0, frame->height, planes, strides);
            sws_freeContext(toRgb);
            // Byte offset of the middle pixel: for 320x240 that is row 120, column 160, so (120 *
            // 320 + 160) * 3 = 115680.
            const size_t centre =
                (static_cast<size_t>(frame->height / 2) * frame->width + frame->width / 2) * 3;
            out.centres.push_back(Rgb{rgb[centre], rgb[centre + 1], rgb[centre + 2]});
        }
    };
    while (av_read_frame(container, packet) >= 0) {
        AVCodecContext* codec = codecs[packet->stream_index];
        avcodec_send_packet(codec, packet);
        // Each read hands over a new reference to the data, which has to be released before the
        // packet is used again.
        av_packet_unref(packet);
        take(codec);
    }
    for (AVCodecContext* codec : codecs) {
        // A null packet tells the decoder that the input is over, so it gives up pictures held
        // back for reordering. Without it the last ones could be missing.
        avcodec_send_packet(codec, nullptr);
        take(codec);
        // This clears only the loop's copy of the pointer; the entries in codecs must not be used
        // after it.
        avcodec_free_context(&codec);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&container);
    return out;
}

// Any two of these differ by far more than near allows in at least one channel, so a picture out
// of place can't pass for its neighbour.
const Rgb kRed{220, 30, 30}, kGreen{30, 200, 60}, kBlue{40, 60, 210};

// Red once, green twice, blue three times, with a second of tone, through either writer.
template <typename Writer>
void writeSample(Writer& writer, const std::string& path, int width, int height) {
    // The file is 320x240 whatever the size of the pictures, so any other width and height makes
    // the writer scale. An ASSERT that fails here leaves only this function, and the calling test
    // goes on.
    ofVideoFormat format;
    format.width = 320;
    format.height = 240;
    std::string error;
    ASSERT_TRUE(writer.open(path, format, &error)) << error;
    const std::vector<float> sound = tone(format.sampleRate, format.sampleRate);
    int count = 1;
    for (Rgb colour : {kRed, kGreen, kBlue}) {
        // Built anew for each colour, because writeFrame takes a vector it may change and nothing
        // here relies on what is left in it.
        std::vector<unsigned char> pixels = solid(width, height, colour);
        ASSERT_TRUE(writer.writeFrame(pixels, width, height, count));
        ++count;
    }
    // In buffers as the offline mix hands them over, the last one short.
    for (size_t at = 0; at < sound.size() / 2; at += 256) {
        // 44100 frames make 172 buffers of 256 and a last one of 68. The offset is doubled because
        // each frame is two floats.
        const size_t frames = std::min<size_t>(256, sound.size() / 2 - at);
        ASSERT_TRUE(writer.writeSound(sound.data() + 2 * at, frames));
    }
    // The file is complete only once close has succeeded, so callers read it after this.
    ASSERT_TRUE(writer.close(&error)) << error;
}

// The synchronous writer takes a pointer; give both the same call.
struct FileWriter : ofVideoFileWriter {
    // This overload hides the pointer version of the base, which the using line brings back. The
    // vector's length isn't passed on, so it must hold width * height * 3 bytes.
    bool writeFrame(std::vector<unsigned char>& rgb, int width, int height, int count) {
        return ofVideoFileWriter::writeFrame(rgb.data(), width, height, count);
    }
    using ofVideoFileWriter::writeFrame;
};

// Lossy coding and the conversion to and from RGB shift colours slightly. Six either way is
// allowed in each channel, so a red of 220 may come back as 214 to 226.
bool near(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6;
}

}  // namespace

// The sizes cover no scaling, scaling down, and scaling up from an odd size whose rows of 303
// bytes aren't a multiple of four, which would show up any assumption about row alignment.
TEST(VideoFile, PicturesInOrderRepeatedAsAskedWithTheirSound) {
    // The format's size, and pictures of other sizes scaled to it.
    const struct { int width, height; } sizes[] = {{320, 240}, {1024, 768}, {101, 77}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const std::string path = temporaryPath("order.mp4");
        FileWriter writer;
        writeSample(writer, path, size.width, size.height);
        const Decoded decoded = decode(path);
        // Removed before the checks, so a failed ASSERT leaves no file behind.
        std::remove(path.c_str());
        EXPECT_EQ(decoded.videoCodec, "h264");
        EXPECT_EQ(decoded.soundCodec, "aac");
        EXPECT_EQ(decoded.width, 320);
        EXPECT_EQ(decoded.height, 240);
        const Rgb want[] = {kRed, kGreen, kGreen, kBlue, kBlue, kBlue};
        // Fatal, since the loop below indexes want by the decoded count.
        ASSERT_EQ(decoded.centres.size(), std::size(want));
        for (size_t i = 0; i < decoded.centres.size(); ++i) {
            const Rgb got = decoded.centres[i];
            EXPECT_TRUE(near(got, want[i]))
                << "picture " << i << ": " << got.r << " " << got.g << " " << got.b;
        }
        EXPECT_EQ(decoded.sampleRate, 44100);
        // The container must state exactly the second that went in, while the decoder may return
        // up to 2048 samples more, two AAC blocks of 1024, for lead-in and padding.
        EXPECT_EQ(decoded.soundDuration, 44100);
        EXPECT_GE(decoded.soundFrames, 44100);
        EXPECT_LE(decoded.soundFrames, 44100 + 2048);
    }
}

// Each writer lives in its own block and is gone before the files are compared. Equal bytes from
// the threaded one show that it keeps pictures and sound in the order of the calls.
TEST(VideoFile, SameInputSameBytesOnEitherThread) {
    const std::string first = temporaryPath("first.mp4");
    const std::string second = temporaryPath("second.mp4");
    const std::string threaded = temporaryPath("threaded.mp4");
    {
        FileWriter writer;
        writeSample(writer, first, 320, 240);
    }
    {
        FileWriter writer;
        writeSample(writer, second, 320, 240);
    }
    {
        ofVideoWriterThread writer;
        writeSample(writer, threaded, 320, 240);
    }
    const std::string bytes = bytesOf(first);
    EXPECT_GT(bytes.size(), 1000u);
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two whole binary files.
    EXPECT_TRUE(bytes == bytesOf(second));
    EXPECT_TRUE(bytes == bytesOf(threaded));
    // No library version or date among them.
    EXPECT_EQ(bytes.find("Lavf"), std::string::npos);
    for (const std::string& path : {first, second, threaded}) {
        std::remove(path.c_str());
    }
}

TEST(VideoFile, RefusesWhatItCannotWrite) {
    const std::string dir = temporaryPath("dir");
    // The directory exists, so each case fails for the one reason it names.
    std::filesystem::create_directories(dir);
    ofVideoFormat zeroRate;
    zeroRate.framesPerSecond = 0;
    // Only the width is changed; the height stays at its default, hence 1x768 in the message.
    ofVideoFormat tiny;
    tiny.width = 1;
    const struct {
        std::string path;
        ofVideoFormat format;
        const char* errContains;
    } cases[] = {
        {dir + "/missing/v.mp4", ofVideoFormat{}, "No such file or directory"},
        {dir, ofVideoFormat{}, "Is a directory"},
        {dir + "/v.mp4", zeroRate, "0 frames a second"},
        {dir + "/v.mp4", tiny, "1x768"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ofVideoFileWriter writer;
        std::string error;
        EXPECT_FALSE(writer.open(c.path, c.format, &error));
        EXPECT_FALSE(writer.isOpen());
        EXPECT_NE(error.find(c.errContains), std::string::npos) << error;
        // A writer that isn't open has to refuse before it touches the pixels, which are null
        // here.
        EXPECT_FALSE(writer.writeFrame(nullptr, 1, 1, 1));
        EXPECT_TRUE(writer.close(&error));  // nothing open
    }
    ofVideoWriterThread threaded;
    std::string error;
    // The threaded writer reports a bad path from open itself, not later from its thread.
    EXPECT_FALSE(threaded.open(dir + "/missing/v.mp4", ofVideoFormat{}, &error));
    EXPECT_TRUE(threaded.close(&error));
    std::filesystem::remove_all(dir);
}

TEST(VideoFile, AFailedPictureStopsTheThreadedWriter) {
    const std::string path = temporaryPath("short.mp4");
    ofVideoWriterThread writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, ofVideoFormat{}, &error)) << error;
    // 64x64 needs 12288 bytes; ten are far too few.
    std::vector<unsigned char> tooFew(10);
    EXPECT_FALSE(writer.writeFrame(tooFew, 64, 64, 1));
    std::vector<unsigned char> good = solid(64, 64, kRed);
    // The picture is fine, but the earlier failure sticks: later calls are refused, and close
    // returns the message about the first one.
    EXPECT_FALSE(writer.writeFrame(good, 64, 64, 1));
    EXPECT_FALSE(writer.close(&error));
    EXPECT_NE(error.find("a picture of 64x64"), std::string::npos) << error;
    std::remove(path.c_str());
}
