// WAV output through libsndfile: 32-bit float samples, RF64 past plain WAV's 4 GB.
#include "ofWavFile.h"

#include <sndfile.h>

ofWavFileWriter::~ofWavFileWriter() {
    close(nullptr);
}

// file_ is set only once sf_open has succeeded, so a failed open() leaves the writer closed.
bool ofWavFileWriter::open(const std::string& path, int sampleRate, int channels,
                           std::string* error) {
    close(nullptr);
    if (sampleRate <= 0 || channels <= 0) {
        if (error != nullptr) {
            *error = "cannot write " + path + ": " + std::to_string(sampleRate) + " Hz, " +
                     std::to_string(channels) + " channels";
        }
        return false;
    }
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        // There is no handle to ask after a failed open; a null one gives the library's last open
        // error.
        if (error != nullptr) {
            *error = "cannot write " + path + ": " + sf_strerror(nullptr);
        }
        return false;
    }
    // Finished as a WAVE file, which every tool reads, unless it outgrew 4 GB.
    sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    file_ = file;
    channels_ = channels;
    frames_ = 0;
    writeError_.clear();
    return true;
}

// A frame is one sample per channel: 512 stereo frames read 1024 floats. After a failed write the
// later ones are refused until the file is opened again.
bool ofWavFileWriter::write(const float* interleaved, size_t frames) {
    if (file_ == nullptr || !writeError_.empty()) {
        return false;
    }
    if (frames == 0) {
        return true;
    }
    const sf_count_t done = sf_writef_float(file_, interleaved, static_cast<sf_count_t>(frames));
    // A short write still counts the frames that got through.
    if (done > 0) {
        frames_ += static_cast<size_t>(done);
    }
    if (done != static_cast<sf_count_t>(frames)) {
        writeError_ = sf_strerror(file_);
        return false;
    }
    return true;
}

// Reports the first write error ahead of one from closing. Closing twice is harmless: the second
// call finds no file and returns true.
bool ofWavFileWriter::close(std::string* error) {
    if (file_ == nullptr) {
        return true;
    }
    // sf_close rewrites the header with the final sizes.
    const int closed = sf_close(file_);
    file_ = nullptr;
    std::string why = writeError_;
    // The handle is gone by now, so the text comes from the returned code.
    if (why.empty() && closed != 0) {
        why = sf_error_number(closed);
    }
    writeError_.clear();
    if (!why.empty()) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    }
    return true;
}
