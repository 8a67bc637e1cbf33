// WAV files of 32-bit float samples: what was played, sample for sample (no rounding to 16 bits).
#pragma once

#include <cstddef>
#include <string>

typedef struct sf_private_tag SNDFILE;

class ofWavFileWriter {
public:
    ofWavFileWriter() = default;
    ofWavFileWriter(const ofWavFileWriter&) = delete;
    ofWavFileWriter& operator=(const ofWavFileWriter&) = delete;
    ~ofWavFileWriter();  // closes an open file, finalizing it

    // Creates (or truncates) path: a RIFF WAVE file (WAVE_FORMAT_EXTENSIBLE), or RF64 when it
    // outgrows WAVE's 4 GB (about 3.4 hours of stereo).
    bool open(const std::string& path, int sampleRate, int channels, std::string* error);
    // Appends frames of `channels` interleaved samples; false when the disk refused them.
    bool write(const float* interleaved, size_t frames);
    // Writes the header's final sizes and closes; the reason of an earlier failed write, if
    // any, comes back here. Safe when nothing is open.
    bool close(std::string* error);

    bool isOpen() const { return file_ != nullptr; }
    size_t framesWritten() const { return frames_; }

private:
    SNDFILE* file_ = nullptr;
    int channels_ = 0;
    size_t frames_ = 0;
    std::string writeError_;
};
