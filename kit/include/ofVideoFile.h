// MP4 files of H.264 pictures and AAC sound (libavformat, libavcodec, libswscale): a rendered
// run as one video anyone can play. Encoding happens on the calling thread; see
// ofVideoWriterThread.h for the same writer on a thread of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct ofVideoFormat {
    int width = 1024;  // rounded down to even numbers, as 4:2:0 pictures need
    int height = 768;
    int framesPerSecond = 30;
    int sampleRate = 44100;
    int channels = 2;
};

class ofVideoFileWriter {
public:
    ofVideoFileWriter();
    ofVideoFileWriter(const ofVideoFileWriter&) = delete;
    ofVideoFileWriter& operator=(const ofVideoFileWriter&) = delete;
    ~ofVideoFileWriter();  // closes an open file, finishing it

    // Creates (or truncates) path. The same pictures and samples always give the same bytes:
    // fixed encoder threads, no dates or library versions in the file's metadata.
    bool open(const std::string& path, const ofVideoFormat& format, std::string* error);
    // One picture of 8-bit RGB rows, top to bottom, shown for `count` frame times; scaled to
    // the format's size when it has another. False after any failure.
    bool writeFrame(const unsigned char* rgb, int width, int height, int count);
    // Appends frames of interleaved float samples (the format's channels).
    bool writeSound(const float* interleaved, size_t frames);
    // Flushes both encoders and finishes the file; the reason of an earlier failure, if any,
    // comes back here. Safe when nothing is open.
    bool close(std::string* error);

    bool isOpen() const;
    const ofVideoFormat& format() const { return format_; }
    int64_t framesWritten() const { return framesWritten_; }
    int64_t soundFramesWritten() const { return soundFramesWritten_; }

private:
    struct Codecs;
    bool fail(const std::string& why);
    bool encodePicture();
    bool encodeSoundBlock(int frames);
    bool drain(int stream, bool flushing);

    std::unique_ptr<Codecs> codecs_;
    ofVideoFormat format_;
    std::string path_;
    std::string error_;
    int64_t framesWritten_ = 0;
    int64_t soundFramesWritten_ = 0;
    int pendingSound_ = 0;  // frames gathered for the next AAC block
};
