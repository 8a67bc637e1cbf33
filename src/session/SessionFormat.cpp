// Writing a session as text, line by line.
#include "SessionFormat.h"

#include <charconv>
#include <cstring>

#include "SessionRecords.h"

namespace {

// Shortest text that reads back as the same float (sign of zero and NaN kept).
void appendFloat(std::string& out, float value) {
    // 32 characters hold any float's shortest text (the longest are like -1.17549435e-38, 15
    // characters), so the result's error code needs no check.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// Whole numbers only; callers turn flags into 1 or 0 before they come here.
template <typename T>
void appendInt(std::string& out, T value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the text always
    // fits.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// out += " " + each value.
template <typename... T>
void appendFields(std::string& out, T... values) {
    ((out += ' ', appendInt(out, values)), ...);
}

// Compares the bits, not the values: 0 and -0 count as different, and a NaN equals itself when its
// bits match. With == a change from 0 to -0 would go unwritten, and an unchanged NaN would be
// written again in each frame.
bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Writes a space, the mark and two lowercase digits per byte, so "a b" gives the digits 612062.
// Spaces and newlines in the bytes cannot break the line, and an empty string still leaves the
// mark, as the reader refuses empty fields.
void appendHex(std::string& out, const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += ' ';
    out += kSessionHexMark;
    // Unsigned, because a negative char shifted right would index before the digits.
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
}

// An entry becomes its own line and then one line per field. The reader adds each field to the
// latest take, so nothing may be written between them.
void appendSharedTake(std::string& out, const SessionSharedTake& take) {
    if (take.kind == SessionSharedTake::Kind::Entry) {
        out += "shared-entry";
        appendHex(out, take.position);
        appendFields(out, take.flag ? 1 : 0);
        out += '\n';
        for (const auto& [name, value] : take.fields) {
            out += "shared-field";
            appendHex(out, name);
            appendHex(out, value);
            out += '\n';
        }
        return;
    }
    // The order of these fields is the one Parser::takeShared reads: number, flag, position,
    // trees, limits.
    out += "shared-snapshot";
    appendFields(out, take.snapshotNumber, take.flag ? 1 : 0);
    appendHex(out, take.position);
    appendHex(out, take.trees);
    appendHex(out, take.limits);
    out += '\n';
}

// A kind without a row is written as the table's first record, so a new kind needs its own row.
const InputRecord& recordOf(SessionInput::Kind kind) {
    for (const InputRecord& record : kInputRecords) {
        if (record.kind == kind) {
            return record;
        }
    }
    return kInputRecords[0];
}

}  // namespace

// The viewport is compared by bits, as in appendFrameLines, so two windows are equal exactly when
// the second would add no window line after the first.
bool SessionWindow::operator==(const SessionWindow& o) const {
    for (int i = 0; i < 4; ++i) {
        if (!sameBits(viewport[i], o.viewport[i])) {
            return false;
        }
    }
    return width == o.width && height == o.height && mouseX == o.mouseX && mouseY == o.mouseY;
}

void appendFrameLines(std::string& out, int number, const SessionFrame& frame,
                      const SessionWindow* previous) {
    out += "frame";
    appendFields(out, number, frame.timeMicros);
    out += '\n';
    const SessionWindow& w = frame.window;
    // Size, pointer and viewport are compared separately: if only the mouse moved to 12 5, the
    // frame adds just "pointer 12 5". Without a previous frame all three are written, which the
    // reader demands of frame 1.
    if (!previous || previous->width != w.width || previous->height != w.height) {
        out += "size";
        appendFields(out, w.width, w.height);
        out += '\n';
    }
    if (!previous || previous->mouseX != w.mouseX || previous->mouseY != w.mouseY) {
        out += "pointer";
        appendFields(out, w.mouseX, w.mouseY);
        out += '\n';
    }
    // True from the start when there is no previous frame, which also keeps the loop from
    // dereferencing null.
    bool viewportChanged = !previous;
    for (int i = 0; i < 4 && !viewportChanged; ++i) {
        viewportChanged = !sameBits(previous->viewport[i], w.viewport[i]);
    }
    if (viewportChanged) {
        out += "viewport";
        for (float v : w.viewport) {
            out += ' ';
            appendFloat(out, v);
        }
        out += '\n';
    }
    if (frame.tookHeadsetEvent) {
        const HeadsetEvent& e = frame.headsetEvent;
        out += "headset";
        appendFields(out, e.type, e.user);
        for (float score : {e.excitement, e.engagement, e.valence}) {
            out += ' ';
            appendFloat(out, score);
        }
        out += '\n';
    }
    for (const SessionSharedTake& take : frame.sharedTakes) {
        appendSharedTake(out, take);
    }
    // Input goes last: the reader refuses window, headset and shared lines once a frame has input.
    // The record's member pointers choose which fields are written and in what order, and the
    // reader walks the same table.
    for (const SessionInput& input : frame.inputs) {
        const InputRecord& record = recordOf(input.kind);
        out += record.keyword;
        for (size_t i = 0; i < record.fieldCount(); ++i) {
            appendFields(out, input.*record.fields[i]);
        }
        out += '\n';
    }
}

std::string sessionHeaderLines(unsigned seed, bool shared) {
    std::string out(kSessionMagic);
    appendFields(out, shared ? Session::kSharedVersion : Session::kVersion);
    out += "\nseed";
    appendFields(out, seed);
    out += '\n';
    return out;
}

std::string sessionMenuLine(int choice, bool connected) {
    std::string out = "menu";
    appendFields(out, choice, connected ? 1 : 0);
    out += '\n';
    return out;
}

std::string sessionEndLine(size_t frames, int64_t endMicros) {
    std::string out = "end";
    appendFields(out, frames, endMicros);
    out += '\n';
    return out;
}

std::string formatSession(const Session& session) {
    std::string out = sessionHeaderLines(session.seed, session.shared) +
                      sessionMenuLine(session.menuChoice, session.connected);
    // Points into session.frames, which does not change during the loop, so the pointer stays
    // valid.
    const SessionWindow* previous = nullptr;
    for (size_t i = 0; i < session.frames.size(); ++i) {
        appendFrameLines(out, static_cast<int>(i + 1), session.frames[i], previous);
        previous = &session.frames[i].window;
    }
    // The count lets the reader notice missing frames.
    return out + sessionEndLine(session.frames.size(), session.endMicros);
}
