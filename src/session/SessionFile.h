// A recorded session: the seed, the menu answer, and frame by frame what the garden took in
// (window state, headset event, input events). Kept as line text; docs/sessions.md describes
// the format. Reading checks every line and reports the first fault in one line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "HeadsetLink.h"

// Input that reaches the garden between a frame's drawing and the next frame's update.
struct SessionInput {
    enum class Kind : uint8_t { KeyDown, KeyUp, Moved, Dragged, ButtonDown, ButtonUp, Resized };
    Kind kind = Kind::KeyDown;
    int a = 0;  // key; pointer x; width
    int b = 0;  // pointer y; height
    int c = 0;  // button

    bool operator==(const SessionInput& o) const {
        return kind == o.kind && a == o.a && b == o.b && c == o.c;
    }
};

// The window as the frame's update saw it.
struct SessionWindow {
    int width = 0, height = 0;
    int mouseX = 0, mouseY = 0;
    float viewport[4] = {0, 0, 0, 0};  // x, y, width, height

    bool operator==(const SessionWindow& o) const;
    bool operator!=(const SessionWindow& o) const { return !(*this == o); }
};

struct SessionFrame {
    int64_t timeMicros = 0;  // from the first frame's start
    SessionWindow window;
    bool tookHeadsetEvent = false;
    HeadsetEvent headsetEvent;
    std::vector<SessionInput> inputs;  // in the order they came
};

struct Session {
    static constexpr int kVersion = 1;
    unsigned seed = 1;
    int menuChoice = 0;
    bool connected = false;
    std::vector<SessionFrame> frames;
    int64_t endMicros = 0;  // when the session ended, from the first frame's start
};

// The whole session as text.
std::string formatSession(const Session& session);
// False with a one-line reason (naming the line) when `text` is not a whole session.
bool parseSession(std::string_view text, Session& session, std::string& error);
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
    void header(unsigned seed);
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

// The lines one frame adds after `previous` (the window state only where it changed).
void appendFrameLines(std::string& out, int number, const SessionFrame& frame,
                      const SessionWindow* previous);
