// A recorded session and its text: the seed, the menu answer, and frame by frame what the
// garden took in (window state, headset event, input events), written as lines and read back
// with the first fault named in one line. No file I/O here (SessionFile.h); docs/sessions.md
// describes the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HeadsetLink.h"

// Input that reaches the garden between a frame's drawing and the next frame's update. Only
// the fields of its kind are set; the others stay 0.
struct SessionInput {
    enum class Kind : uint8_t { KeyDown, KeyUp, Moved, Dragged, ButtonDown, ButtonUp, Resized };
    Kind kind = Kind::KeyDown;
    int key = 0;                // KeyDown, KeyUp
    int x = 0, y = 0;           // the pointer: Moved, Dragged, ButtonDown, ButtonUp
    int button = 0;             // Dragged, ButtonDown, ButtonUp
    int width = 0, height = 0;  // Resized

    static SessionInput keyDown(int key) { return keyed(Kind::KeyDown, key); }
    static SessionInput keyUp(int key) { return keyed(Kind::KeyUp, key); }
    static SessionInput moved(int x, int y) { return pointer(Kind::Moved, x, y, 0); }
    static SessionInput dragged(int x, int y, int button) {
        return pointer(Kind::Dragged, x, y, button);
    }
    static SessionInput buttonDown(int x, int y, int button) {
        return pointer(Kind::ButtonDown, x, y, button);
    }
    static SessionInput buttonUp(int x, int y, int button) {
        return pointer(Kind::ButtonUp, x, y, button);
    }
    static SessionInput resized(int width, int height) {
        SessionInput input;
        input.kind = Kind::Resized;
        input.width = width;
        input.height = height;
        return input;
    }

    bool operator==(const SessionInput& o) const {
        return kind == o.kind && key == o.key && x == o.x && y == o.y && button == o.button &&
               width == o.width && height == o.height;
    }

private:
    static SessionInput keyed(Kind kind, int key) {
        SessionInput input;
        input.kind = kind;
        input.key = key;
        return input;
    }
    static SessionInput pointer(Kind kind, int x, int y, int button) {
        SessionInput input;
        input.kind = kind;
        input.x = x;
        input.y = y;
        input.button = button;
        return input;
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

// What a shared garden's station took from the broker at the start of a frame, as it came:
// a stream entry (its position, whether it was cut short, its fields) or the stored snapshot
// (its garden file kept beside the session, numbered from 1). Untrusted text, kept as bytes.
struct SessionSharedTake {
    enum class Kind : uint8_t { Entry, Snapshot };
    Kind kind = Kind::Entry;
    std::string position;
    bool flag = false;  // Entry: cut short; Snapshot: taken to heal
    std::vector<std::pair<std::string, std::string>> fields;  // Entry
    int snapshotNumber = 0;                                   // Snapshot
    std::string trees, limits;                                // Snapshot

    bool operator==(const SessionSharedTake& o) const {
        return kind == o.kind && position == o.position && flag == o.flag && fields == o.fields &&
               snapshotNumber == o.snapshotNumber && trees == o.trees && limits == o.limits;
    }
};

struct SessionFrame {
    int64_t timeMicros = 0;  // from the first frame's start
    SessionWindow window;
    bool tookHeadsetEvent = false;
    HeadsetEvent headsetEvent;
    std::vector<SessionSharedTake> sharedTakes;  // in the order the garden took them
    std::vector<SessionInput> inputs;            // in the order they came
};

struct Session {
    static constexpr int kVersion = 1;
    // A shared garden's station: its frames hold what it took from the broker.
    static constexpr int kSharedVersion = 2;
    unsigned seed = 1;
    bool shared = false;  // written as kSharedVersion
    int menuChoice = 0;
    bool connected = false;
    std::vector<SessionFrame> frames;
    int64_t endMicros = 0;  // when the session ended, from the first frame's start
};

// The whole session as text.
std::string formatSession(const Session& session);
// False with a one-line reason (naming the line) when `text` is not a whole session; the
// session is then empty.
bool parseSession(std::string_view text, Session& session, std::string& error);

// The text in the order a session writes it as it happens: the header lines, the menu line,
// each frame's lines, the end line.
std::string sessionHeaderLines(unsigned seed, bool shared = false);
std::string sessionMenuLine(int choice, bool connected);
// The lines one frame adds after `previous` (the window state only where it changed; all of
// it when there is no previous frame).
void appendFrameLines(std::string& out, int number, const SessionFrame& frame,
                      const SessionWindow* previous);
std::string sessionEndLine(size_t frames, int64_t endMicros);
