/*
 * Reads a whole session file into memory for parseSession(), and writes one piece by piece.
 * SessionWriter's text all goes through put(), which remembers a failed write so that close() can
 * report it.
 */
#include "SessionFile.h"

#include <cerrno>
#include <cstring>

namespace {
constexpr long kMaxFileBytes = 1L << 30;
}  // namespace

bool readSessionFile(const std::string& path, Session& session, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[65536];
    size_t got = 0;
    bool tooBig = false;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Checked before appending, so the text never passes the limit; exactly 1 GiB is still
        // accepted.
        if (text.size() + got > static_cast<size_t>(kMaxFileBytes)) {
            tooBig = true;
            break;
        }
        text.append(buffer, got);
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must
    // be asked before fclose.
    const bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (tooBig) {
        error = "larger than 1 GiB, more than any session";
        return false;
    }
    if (readFailed) {
        error = "could not be read";
        return false;
    }
    return parseSession(text, session, error);
}

SessionWriter::~SessionWriter() {
    // Reached with a file still open when close() was not called; the file then has no end line.
    if (file_) {
        std::fclose(file_);
    }
}

bool SessionWriter::open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = std::strerror(errno);
        return false;
    }
    path_ = path;
    return true;
}

void SessionWriter::put(const std::string& text) {
    // After one failure nothing more is written, so no later text follows a gap.
    if (file_ && !failed_ && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        failed_ = true;
    }
}

void SessionWriter::header(unsigned seed, bool shared) {
    put(sessionHeaderLines(seed, shared));
}

void SessionWriter::menu(int choice, bool connected) {
    put(sessionMenuLine(choice, connected));
}

void SessionWriter::frame(const SessionFrame& frame) {
    std::string lines;
    ++frames_;
    // Frames are numbered from 1, and the first has no earlier window to compare with, hence null.
    appendFrameLines(lines, frames_, frame, frames_ == 1 ? nullptr : &lastWindow_);
    lastWindow_ = frame.window;
    put(lines);
}

bool SessionWriter::close(int64_t endMicros, std::string& error) {
    if (!file_) {
        error = "not open";
        return false;
    }
    put(sessionEndLine(static_cast<size_t>(frames_), endMicros));
    // fclose writes out what is still buffered, so a full disk may show only here.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed_ || !closed) {
        error = "writing failed (disk full?)";
        return false;
    }
    return true;
}
