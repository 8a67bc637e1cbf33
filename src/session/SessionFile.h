// Session files: reading one whole, and writing one as the session happens. The text itself
// is SessionFormat.h's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "SessionFormat.h"

// Reads a session file; false with a one-line reason when it cannot be read or is not valid.
bool readSessionFile(const std::string& path, Session& session, std::string& error);

// Writes a session as it happens: the header first, each frame once it is complete, and the
// end line when closed. Write errors are kept for the caller to report once.
class SessionWriter {
public:
    SessionWriter() = default;
    ~SessionWriter();
    SessionWriter(const SessionWriter&) = delete;
    SessionWriter& operator=(const SessionWriter&) = delete;

    // Creates or truncates `path`; false with a reason when it cannot.
    bool open(const std::string& path, std::string& error);
    // `shared`: a shared garden's station, whose frames hold what it took from the broker.
    void header(unsigned seed, bool shared = false);
    void menu(int choice, bool connected);
    void frame(const SessionFrame& frame);
    // Writes the end line and closes; false with a reason when anything failed to write.
    bool close(int64_t endMicros, std::string& error);

private:
    void put(const std::string& text);

    std::FILE* file_ = nullptr;
    std::string path_;
    int frames_ = 0;
    SessionWindow lastWindow_;
    bool failed_ = false;
};
