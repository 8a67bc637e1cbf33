// MP4 output through libavformat: H.264 by libx264, AAC by libavcodec's own encoder, pictures
// turned from RGB into 4:2:0 YUV (BT.601 matrix, limited range, tagged so players agree).
#include "ofVideoFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// A fixed count, not the machine's cores: x264's output depends on its thread count.
constexpr int kVideoThreads = 2;
constexpr char kVideoPreset[] = "veryfast";
constexpr char kVideoQuality[] = "20";  // constant rate factor: lower is better, 18-23 usual
constexpr int64_t kSoundBitRate = 192000;

// Even a code that av_strerror does not know comes back as a generic text, so the result is usable
// in a message either way.
std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// Owns the libav objects of one open file. open() fills the pointers one after another, so a
// refusal can leave any of the later ones null. Whether this object exists is what isOpen() tests.
struct ofVideoFileWriter::Codecs {
    AVFormatContext* container = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* soundBlock = nullptr;
    AVPacket* packet = nullptr;
    std::vector<uint8_t> rows;  // the picture being converted, in padded rows

    // Also runs after a refused open(), which works because these free functions accept null. The
    // streams belong to the container and go with it, but its pb does not, so that is closed
    // first. After a successful close() pb is already null and avio_closep does nothing.
    ~Codecs() {
        av_packet_free(&packet);
        av_frame_free(&soundBlock);
        av_frame_free(&picture);
        sws_freeContext(scaler);
        avcodec_free_context(&sound);
        avcodec_free_context(&video);
        if (container != nullptr) {
            avio_closep(&container->pb);
            avformat_free_context(container);
        }
    }
};

ofVideoFileWriter::ofVideoFileWriter() = default;

// An error found while finishing the file is lost here; a caller who wants it calls close() first.
ofVideoFileWriter::~ofVideoFileWriter() {
    close(nullptr);
}

bool ofVideoFileWriter::isOpen() const {
    return codecs_ != nullptr;
}

// Builds in a fixed order: container and file, both encoders, streams, frames, header. A failure
// on the way goes through refuse(), which leaves the writer closed.
bool ofVideoFileWriter::open(const std::string& path, const ofVideoFormat& format,
                             std::string* error) {
    // A file still open from before gets its trailer before the fields below are reset.
    close(nullptr);
    format_ = format;
    // 4:2:0 halves the chroma both ways, so sides must be even: 641x361 becomes 640x360, and a
    // side of 1 becomes 0 and is refused below.
    format_.width &= ~1;
    format_.height &= ~1;
    path_ = path;
    error_.clear();
    framesWritten_ = 0;
    soundFramesWritten_ = 0;
    pendingSound_ = 0;
    auto refuse = [&](const std::string& why) {
        codecs_.reset();
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    // The evened size is tested, but the message gives the size that was asked for.
    if (format_.width <= 0 || format_.height <= 0 || format_.framesPerSecond <= 0 ||
        format_.sampleRate <= 0 || format_.channels <= 0 || format_.channels > 8) {
        return refuse("cannot write " + path + ": " + std::to_string(format.width) + "x" +
                      std::to_string(format.height) + " at " +
                      std::to_string(format.framesPerSecond) + " frames a second, " +
                      std::to_string(format.channels) + " channels");
    }
    // The libraries' own notes (encoder statistics) stay off standard error; their errors stay.
    av_log_set_level(AV_LOG_ERROR);
    codecs_ = std::make_unique<Codecs>();
    Codecs& c = *codecs_;
    int status = avformat_alloc_output_context2(&c.container, nullptr, "mp4", path.c_str());
    if (status < 0) {
        return refuse("cannot write " + path + ": " + avError(status));
    }
    c.container->flags |= AVFMT_FLAG_BITEXACT;
    // The file first, so an unwritable path is what the caller hears about.
    status = avio_open(&c.container->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (status < 0) {
        return refuse("cannot write " + path + ": " + avError(status));
    }
    // Muxers with this flag want the codec parameters once, in the file's header. The encoders
    // must know before avcodec_open2, which then puts them in extradata.
    const bool globalHeader = (c.container->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (h264 == nullptr) {
        return refuse("cannot write " + path + ": this libavcodec has no libx264 encoder");
    }
    c.video = avcodec_alloc_context3(h264);
    c.video->width = format_.width;
    c.video->height = format_.height;
    // One tick is one picture, so a picture's timestamp is simply its number.
    c.video->time_base = AVRational{1, format_.framesPerSecond};
    c.video->framerate = AVRational{format_.framesPerSecond, 1};
    c.video->pix_fmt = AV_PIX_FMT_YUV420P;
    c.video->gop_size = 2 * format_.framesPerSecond;  // a key frame every 2 s, for seeking
    c.video->thread_count = kVideoThreads;
    c.video->flags |= AV_CODEC_FLAG_BITEXACT | (globalHeader ? AV_CODEC_FLAG_GLOBAL_HEADER : 0);
    // These four only label the stream. The conversion is done by the scaler in writeFrame(), with
    // swscale's default matrix and range, so the labels and the conversion must change together.
    c.video->color_range = AVCOL_RANGE_MPEG;
    c.video->colorspace = AVCOL_SPC_SMPTE170M;
    c.video->color_primaries = AVCOL_PRI_BT709;  // sRGB's primaries
    c.video->color_trc = AVCOL_TRC_IEC61966_2_1;
    AVDictionary* videoOptions = nullptr;
    av_dict_set(&videoOptions, "preset", kVideoPreset, 0);
    av_dict_set(&videoOptions, "crf", kVideoQuality, 0);
    status = avcodec_open2(c.video, h264, &videoOptions);
    // avcodec_open2 leaves options it did not use in the dictionary, so it is freed before the
    // status is looked at, on success and failure alike.
    av_dict_free(&videoOptions);
    if (status < 0) {
        return refuse("cannot start the H.264 encoder: " + avError(status));
    }

    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (aac == nullptr) {
        return refuse("cannot write " + path + ": this libavcodec has no AAC encoder");
    }
    c.sound = avcodec_alloc_context3(aac);
    // Planar floats, one plane per channel: this is why writeSound() takes the interleaved samples
    // apart.
    c.sound->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c.sound->sample_rate = format_.sampleRate;
    av_channel_layout_default(&c.sound->ch_layout, format_.channels);
    c.sound->bit_rate = kSoundBitRate;
    c.sound->time_base = AVRational{1, format_.sampleRate};
    c.sound->flags |= AV_CODEC_FLAG_BITEXACT | (globalHeader ? AV_CODEC_FLAG_GLOBAL_HEADER : 0);
    // Opening also sets frame_size, the samples per channel in one block, which sizes soundBlock
    // below and the blocks that writeSound() fills.
    status = avcodec_open2(c.sound, aac, nullptr);
    if (status < 0) {
        return refuse("cannot start the AAC encoder: " + avError(status));
    }

    c.videoStream = avformat_new_stream(c.container, nullptr);
    c.soundStream = avformat_new_stream(c.container, nullptr);
    if (c.videoStream == nullptr || c.soundStream == nullptr) {
        return refuse("cannot write " + path + ": out of memory");
    }
    // Only a wish: avformat_write_header may pick other time bases, so drain() rescales each
    // packet to the stream's.
    c.videoStream->time_base = c.video->time_base;
    c.soundStream->time_base = c.sound->time_base;
    // Copied only after both encoders are open, because the extradata that the header needs exists
    // from then on.
    avcodec_parameters_from_context(c.videoStream->codecpar, c.video);
    avcodec_parameters_from_context(c.soundStream->codecpar, c.sound);

    c.picture = av_frame_alloc();
    c.soundBlock = av_frame_alloc();
    c.packet = av_packet_alloc();
    c.picture->format = c.video->pix_fmt;
    c.picture->width = c.video->width;
    c.picture->height = c.video->height;
    c.soundBlock->format = c.sound->sample_fmt;
    c.soundBlock->nb_samples = c.sound->frame_size;
    av_channel_layout_copy(&c.soundBlock->ch_layout, &c.sound->ch_layout);
    // The buffers are sized from the fields set just above. These two frames are then refilled for
    // the whole file.
    if (av_frame_get_buffer(c.picture, 0) < 0 || av_frame_get_buffer(c.soundBlock, 0) < 0) {
        return refuse("cannot write " + path + ": out of memory");
    }

    // The index at the front: a posted video starts playing before it is all downloaded.
    AVDictionary* muxOptions = nullptr;
    av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    status = avformat_write_header(c.container, &muxOptions);
    av_dict_free(&muxOptions);
    if (status < 0) {
        return refuse("cannot write " + path + ": " + avError(status));
    }
    return true;
}

// Keeps the first reason, since later errors tend to follow from it. Once it is set, writeFrame()
// and writeSound() refuse, and close() skips the trailer and reports it. Returns false so that
// callers can return the call itself.
bool ofVideoFileWriter::fail(const std::string& why) {
    if (error_.empty()) {
        error_ = why;
    }
    return false;
}

// Converts a picture of tightly packed rows once, then encodes it `count` times, each under its
// own timestamp. Sizes may differ from call to call: each picture is stretched to the file's size.
// A count of 0 or less writes nothing and succeeds.
bool ofVideoFileWriter::writeFrame(const unsigned char* rgb, int width, int height, int count) {
    if (!isOpen() || !error_.empty()) {
        return false;
    }
    if (rgb == nullptr || width <= 0 || height <= 0) {
        return fail("a picture of " + std::to_string(width) + "x" + std::to_string(height));
    }
    if (count <= 0) {
        return true;
    }
    Codecs& c = *codecs_;
    // Gives back the same context while the sizes stay the same, else frees it and makes another,
    // so the result has to replace the old pointer.
    c.scaler = sws_getCachedContext(c.scaler, width, height, AV_PIX_FMT_RGB24, format_.width,
                                    format_.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                    nullptr, nullptr);
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // buffer of its own before the scaler writes into it.
    if (c.scaler == nullptr || av_frame_make_writable(c.picture) < 0) {
        return fail("cannot convert a picture of " + std::to_string(width) + "x" +
                    std::to_string(height));
    }
    // The scaler reads whole vectors past a row's last pixel: it gets aligned, padded rows.
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // Rounds up to a multiple of 64: a width of 100 has 300 bytes a row, and (300 + 63) / 64 * 64
    // = 320.
    const size_t stride = (rowBytes + 63) / 64 * 64;
    c.rows.resize(stride * height + AV_INPUT_BUFFER_PADDING_SIZE);
    for (int y = 0; y < height; ++y) {
        std::memcpy(c.rows.data() + stride * y, rgb + rowBytes * y, rowBytes);
    }
    const uint8_t* source[1] = {c.rows.data()};
    const int sourceStride[1] = {static_cast<int>(stride)};
    sws_scale(c.scaler, source, sourceStride, 0, height, c.picture->data, c.picture->linesize);
    for (int i = 0; i < count; ++i) {
        if (!encodePicture()) {
            return false;
        }
    }
    return true;
}

// Sends the converted picture and at once takes out the packets that are ready. Emptying the
// encoder after each send keeps it ready for input, so a negative status here is treated as a real
// failure.
bool ofVideoFileWriter::encodePicture() {
    Codecs& c = *codecs_;
    c.picture->pts = framesWritten_;
    const int status = avcodec_send_frame(c.video, c.picture);
    if (status < 0) {
        return fail("the H.264 encoder refused a picture: " + avError(status));
    }
    ++framesWritten_;
    return drain(c.videoStream->index, false);
}

// Cuts sound of any length into encoder blocks; pendingSound_ counts the samples per channel
// waiting in soundBlock between calls. With blocks of 1024, a call with 1500 frames encodes one
// block and leaves 476; a second such call adds 548 to fill the next and leaves 952.
bool ofVideoFileWriter::writeSound(const float* interleaved, size_t frames) {
    if (!isOpen() || !error_.empty()) {
        return false;
    }
    Codecs& c = *codecs_;
    const int channels = format_.channels;
    const int blockFrames = c.sound->frame_size;
    size_t taken = 0;
    while (taken < frames) {
        // Needed only for an empty block: a partly filled one has not been sent since, so the
        // encoder holds no reference to it.
        if (pendingSound_ == 0 && av_frame_make_writable(c.soundBlock) < 0) {
            return fail("out of memory");
        }
        const int now =
            static_cast<int>(std::min<size_t>(frames - taken, blockFrames - pendingSound_));
        for (int ch = 0; ch < channels; ++ch) {
            float* plane = reinterpret_cast<float*>(c.soundBlock->data[ch]) + pendingSound_;
            // Channel `ch` of the first frame not yet taken; steps of `channels` then stay on that
            // channel.
            const float* from = interleaved + taken * channels + ch;
            for (int i = 0; i < now; ++i) {
                plane[i] = from[static_cast<size_t>(i) * channels];
            }
        }
        pendingSound_ += now;
        taken += static_cast<size_t>(now);
        if (pendingSound_ == blockFrames && !encodeSoundBlock(blockFrames)) {
            return false;
        }
    }
    return true;
}

// `frames` is a full block, except for the remainder that close() sends. Timestamps count samples
// per channel, so blocks of 1024 start at 0, 1024, 2048.
bool ofVideoFileWriter::encodeSoundBlock(int frames) {
    Codecs& c = *codecs_;
    c.soundBlock->nb_samples = frames;
    c.soundBlock->pts = soundFramesWritten_;
    const int status = avcodec_send_frame(c.sound, c.soundBlock);
    if (status < 0) {
        return fail("the AAC encoder refused sound: " + avError(status));
    }
    soundFramesWritten_ += frames;
    pendingSound_ = 0;
    return drain(c.soundStream->index, false);
}

// Moves finished packets from one encoder to the file until it wants more input or, when flushing,
// has given up its last. Getting none is normal: x264 holds pictures back to look ahead.
bool ofVideoFileWriter::drain(int stream, bool flushing) {
    Codecs& c = *codecs_;
    AVCodecContext* codec = stream == c.videoStream->index ? c.video : c.sound;
    AVStream* to = c.container->streams[stream];
    for (;;) {
        const int status = avcodec_receive_packet(codec, c.packet);
        if (status == AVERROR(EAGAIN) || (flushing && status == AVERROR_EOF)) {
            return true;
        }
        if (status < 0) {
            return fail("encoding failed: " + avError(status));
        }
        if (codec == c.video && c.packet->duration == 0) {
            c.packet->duration = 1;  // else the file's edit list leaves out the last picture
        }
        // From encoder ticks to stream ticks: at 30 frames a second and a stream base of 1/15360,
        // picture 2 lands on 1024. The duration is rescaled too, so it must be set before this.
        av_packet_rescale_ts(c.packet, codec->time_base, to->time_base);
        c.packet->stream_index = stream;
        // Holds packets back as needed to order the two streams by time. It takes over the
        // packet's data and leaves it blank, ready for the next receive.
        const int written = av_interleaved_write_frame(c.container, c.packet);
        if (written < 0) {
            return fail("cannot write " + path_ + ": " + avError(written));
        }
    }
}

// The order is fixed: leftover sound, both encoders emptied, trailer, file closed. An error skips
// the remaining steps, but the codecs are freed regardless. Closing a writer that is not open
// succeeds.
bool ofVideoFileWriter::close(std::string* error) {
    if (!isOpen()) {
        return true;
    }
    Codecs& c = *codecs_;
    if (error_.empty() && pendingSound_ > 0) {
        // The last block may be short: the AAC encoder takes a small last frame.
        encodeSoundBlock(pendingSound_);
    }
    if (error_.empty()) {
        // A null frame ends the input, and the encoder then releases the pictures it held back. It
        // accepts no more after that, so this belongs only here.
        avcodec_send_frame(c.video, nullptr);
        drain(c.videoStream->index, true);
    }
    if (error_.empty()) {
        avcodec_send_frame(c.sound, nullptr);
        drain(c.soundStream->index, true);
    }
    if (error_.empty()) {
        // Writes the index from all the packets seen, and with faststart moves the media data to
        // make room in front, so the file must still be open.
        const int status = av_write_trailer(c.container);
        if (status < 0) {
            fail("cannot write " + path_ + ": " + avError(status));
        }
    }
    if (error_.empty() && c.container->pb != nullptr) {
        // Closed here rather than left to ~Codecs(), so that a failure of the last buffered bytes
        // reaches the caller.
        const int status = avio_closep(&c.container->pb);
        if (status < 0) {
            fail("cannot write " + path_ + ": " + avError(status));
        }
    }
    codecs_.reset();
    if (!error_.empty()) {
        if (error != nullptr) {
            *error = error_;
        }
        return false;
    }
    return true;
}
