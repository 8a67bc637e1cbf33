#include "SessionFile.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr std::string_view kMagic = "affect-garden-session";
constexpr int kMaxWindowSide = 1 << 16;
constexpr int kMaxButton = 7;
constexpr long kMaxFileBytes = 1L << 30;

struct InputName {
    SessionInput::Kind kind;
    std::string_view name;
    int fields;  // 1 key; 2 x y or w h; 3 x y button
};
constexpr InputName kInputNames[] = {
    {SessionInput::Kind::KeyDown, "key-down", 1},
    {SessionInput::Kind::KeyUp, "key-up", 1},
    {SessionInput::Kind::Moved, "moved", 2},
    {SessionInput::Kind::Dragged, "dragged", 3},
    {SessionInput::Kind::ButtonDown, "button-down", 3},
    {SessionInput::Kind::ButtonUp, "button-up", 3},
    {SessionInput::Kind::Resized, "resized", 2},
};

const InputName& nameOf(SessionInput::Kind kind) {
    for (const InputName& n : kInputNames) {
        if (n.kind == kind) {
            return n;
        }
    }
    return kInputNames[0];
}

// Shortest text that reads back as the same float (sign of zero and NaN kept).
void appendFloat(std::string& out, float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

template <typename T>
void appendInt(std::string& out, T value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// out += " " + each value.
template <typename... T>
void appendFields(std::string& out, T... values) {
    ((out += ' ', appendInt(out, values)), ...);
}

// A word from the file, safe to show on one line of a terminal.
std::string printable(std::string_view word) {
    std::string shown;
    for (char c : word.substr(0, 40)) {
        shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return shown;
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// One line split at single spaces.
class Fields {
public:
    explicit Fields(std::string_view line) {
        size_t start = 0;
        while (count_ < kMax) {
            const size_t space = line.find(' ', start);
            fields_[count_++] = line.substr(start, space - start);
            if (space == std::string_view::npos) {
                return;
            }
            start = space + 1;
        }
        tooMany_ = true;
    }
    size_t count() const { return tooMany_ ? kMax + 1 : count_; }
    std::string_view operator[](size_t i) const { return fields_[i]; }
    bool anyEmpty() const {
        for (size_t i = 0; i < count_; ++i) {
            if (fields_[i].empty()) {
                return true;
            }
        }
        return false;
    }

private:
    static constexpr size_t kMax = 8;
    std::string_view fields_[kMax];
    size_t count_ = 0;
    bool tooMany_ = false;
};

template <typename T>
bool readInt(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

bool readFloat(std::string_view text, float& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

class Parser {
public:
    Parser(std::string_view text, Session& session) : text_(text), session_(session) {}

    bool run(std::string& error) {
        if (!parse()) {
            error =
                lineNumber_ > 0 ? "line " + std::to_string(lineNumber_) + ": " + error_ : error_;
            return false;
        }
        return true;
    }

private:
    bool fail(std::string why) {
        error_ = std::move(why);
        return false;
    }

    // The next whole line, without its newline; false at the end of the text.
    bool nextLine(std::string_view& line) {
        if (pos_ >= text_.size()) {
            return false;
        }
        ++lineNumber_;
        const size_t newline = text_.find('\n', pos_);
        if (newline == std::string_view::npos) {
            line = text_.substr(pos_);
            pos_ = text_.size();
            lastLineUnended_ = true;
            return true;
        }
        line = text_.substr(pos_, newline - pos_);
        pos_ = newline + 1;
        return true;
    }

    bool expectLine(Fields& fields, std::string_view what) {
        std::string_view line;
        if (!nextLine(line)) {
            lineNumber_ = 0;
            return fail("truncated: the file ends before its " + std::string(what) + " line");
        }
        if (lastLineUnended_) {
            return fail("truncated: the last line has no newline");
        }
        if (line.empty()) {
            return fail("an empty line");
        }
        fields = Fields(line);
        if (fields.anyEmpty()) {
            return fail("fields must be separated by single spaces");
        }
        return true;
    }

    bool parse() {
        Fields f("");
        if (!expectLine(f, "header")) {
            return false;
        }
        int version = 0;
        if (f.count() != 2 || f[0] != kMagic) {
            return fail("not a garden session file (it starts with something else)");
        }
        if (!readInt(f[1], version)) {
            return fail("the version is not a number");
        }
        if (version != Session::kVersion) {
            return fail("session version " + std::string(f[1]) + " is not supported (this " +
                        "garden reads version " + std::to_string(Session::kVersion) + ")");
        }
        if (!expectLine(f, "seed") || !parseSeed(f) || !expectLine(f, "menu") || !parseMenu(f)) {
            return false;
        }
        while (true) {
            if (!expectLine(f, "end")) {
                return false;
            }
            if (f[0] == "end") {
                return parseEnd(f);
            }
            if (!parseFrameLine(f)) {
                return false;
            }
        }
    }

    bool parseSeed(const Fields& f) {
        if (f.count() != 2 || f[0] != "seed" || !readInt(f[1], session_.seed)) {
            return fail("expected 'seed N' (N from 0 to 4294967295)");
        }
        return true;
    }

    bool parseMenu(const Fields& f) {
        int connected = 0;
        if (f.count() != 3 || f[0] != "menu" || !readInt(f[1], session_.menuChoice) ||
            !readInt(f[2], connected) || (connected != 0 && connected != 1)) {
            return fail("expected 'menu CHOICE CONNECTED' (CONNECTED 0 or 1)");
        }
        if (connected == 1 && session_.menuChoice != 1 && session_.menuChoice != 2) {
            return fail("only menu choices 1 and 2 connect a headset");
        }
        session_.connected = connected == 1;
        return true;
    }

    bool parseEnd(const Fields& f) {
        size_t frames = 0;
        if (f.count() != 3 || !readInt(f[1], frames) || !readInt(f[2], session_.endMicros)) {
            return fail("expected 'end FRAMES MICROSECONDS'");
        }
        if (!finishFrame()) {
            return false;
        }
        if (frames != session_.frames.size()) {
            return fail("the end line counts " + std::string(f[1]) + " frames, the file holds " +
                        std::to_string(session_.frames.size()));
        }
        if (session_.endMicros < lastMicros_) {
            return fail("the session ends before its last frame starts");
        }
        std::string_view extra;
        if (nextLine(extra)) {
            return fail("text after the end line");
        }
        return true;
    }

    bool parseFrameLine(const Fields& f) {
        if (f[0] == "frame") {
            return startFrame(f);
        }
        if (session_.frames.empty()) {
            return fail("expected 'frame 1 0' before '" + std::string(f[0]) + "'");
        }
        SessionFrame& frame = session_.frames.back();
        if (f[0] == "size" || f[0] == "pointer" || f[0] == "viewport" || f[0] == "headset") {
            if (!frame.inputs.empty()) {
                return fail("'" + std::string(f[0]) + "' after the frame's input");
            }
            return f[0] == "headset" ? parseHeadset(f, frame) : parseWindow(f, frame.window);
        }
        for (const InputName& name : kInputNames) {
            if (f[0] == name.name) {
                return parseInput(f, name, frame);
            }
        }
        return fail("unknown record '" + printable(f[0]) + "'");
    }

    bool startFrame(const Fields& f) {
        if (!finishFrame()) {
            return false;
        }
        size_t number = 0;
        SessionFrame frame;
        if (f.count() != 3 || !readInt(f[1], number) || !readInt(f[2], frame.timeMicros)) {
            return fail("expected 'frame N MICROSECONDS'");
        }
        if (number != session_.frames.size() + 1) {
            return fail("frame " + std::string(f[1]) + " where frame " +
                        std::to_string(session_.frames.size() + 1) + " was due");
        }
        if (frame.timeMicros < lastMicros_) {
            return fail("the frame's time goes back");
        }
        lastMicros_ = frame.timeMicros;
        if (!session_.frames.empty()) {
            frame.window = session_.frames.back().window;
        }
        session_.frames.push_back(std::move(frame));
        seen_ = 0;
        return true;
    }

    // The first frame must say the whole window state.
    bool finishFrame() {
        if (session_.frames.size() == 1 && seen_ != kAllWindowParts) {
            return fail("frame 1 needs its size, pointer and viewport lines");
        }
        return true;
    }

    bool parseWindow(const Fields& f, SessionWindow& window) {
        if (f[0] == "size") {
            if (f.count() != 3 || !readInt(f[1], window.width) || !readInt(f[2], window.height) ||
                !validSize(window.width, window.height)) {
                return fail(sizeError("size"));
            }
            return mark(kSize);
        }
        if (f[0] == "pointer") {
            if (f.count() != 3 || !readInt(f[1], window.mouseX) || !readInt(f[2], window.mouseY)) {
                return fail("expected 'pointer X Y'");
            }
            return mark(kPointer);
        }
        if (f.count() != 5) {
            return fail("expected 'viewport X Y WIDTH HEIGHT'");
        }
        for (int i = 0; i < 4; ++i) {
            if (!readFloat(f[i + 1], window.viewport[i]) || !std::isfinite(window.viewport[i])) {
                return fail("expected 'viewport X Y WIDTH HEIGHT' (finite numbers)");
            }
        }
        return mark(kViewport);
    }

    bool mark(int part) {
        if ((seen_ & part) != 0) {
            return fail("the frame says this twice");
        }
        seen_ |= part;
        return true;
    }

    static bool validSize(int w, int h) {
        return w >= 0 && h >= 0 && w <= kMaxWindowSide && h <= kMaxWindowSide;
    }
    static std::string sizeError(const char* name) {
        return std::string("expected '") + name + " WIDTH HEIGHT' (0 to " +
               std::to_string(kMaxWindowSide) + ")";
    }

    bool parseHeadset(const Fields& f, SessionFrame& frame) {
        if (session_.menuChoice != 1 && session_.menuChoice != 2) {
            return fail("a headset event, but the menu chose no headset");
        }
        if (frame.tookHeadsetEvent) {
            return fail("a second headset event in one frame");
        }
        HeadsetEvent& e = frame.headsetEvent;
        if (f.count() != 6 || !readInt(f[1], e.type) || !readInt(f[2], e.user) ||
            !readFloat(f[3], e.excitement) || !readFloat(f[4], e.engagement) ||
            !readFloat(f[5], e.valence)) {
            return fail("expected 'headset TYPE USER EXCITEMENT ENGAGEMENT VALENCE'");
        }
        frame.tookHeadsetEvent = true;
        return true;
    }

    bool parseInput(const Fields& f, const InputName& name, SessionFrame& frame) {
        SessionInput input;
        input.kind = name.kind;
        const bool read = f.count() == static_cast<size_t>(name.fields) + 1 &&
                          readInt(f[1], input.a) && (name.fields < 2 || readInt(f[2], input.b)) &&
                          (name.fields < 3 || readInt(f[3], input.c));
        static const char* const kShapes[] = {"", " KEY", " X Y", " X Y BUTTON"};
        const char* shape = kShapes[name.fields];
        if (name.kind == SessionInput::Kind::Resized) {
            shape = " WIDTH HEIGHT";
        }
        if (!read) {
            return fail("expected '" + std::string(name.name) + shape + "'");
        }
        if (name.fields == 3 && (input.c < 0 || input.c > kMaxButton)) {
            return fail("buttons are numbered 0 to " + std::to_string(kMaxButton));
        }
        if (name.kind == SessionInput::Kind::Resized && !validSize(input.a, input.b)) {
            return fail(sizeError("resized"));
        }
        frame.inputs.push_back(input);
        return true;
    }

    static constexpr int kSize = 1, kPointer = 2, kViewport = 4;
    static constexpr int kAllWindowParts = kSize | kPointer | kViewport;

    std::string_view text_;
    Session& session_;
    size_t pos_ = 0;
    int lineNumber_ = 0;
    bool lastLineUnended_ = false;
    int64_t lastMicros_ = 0;
    int seen_ = 0;  // window parts the current frame stated
    std::string error_;
};

}  // namespace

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
    for (const SessionInput& input : frame.inputs) {
        const InputName& name = nameOf(input.kind);
        out += name.name;
        appendFields(out, input.a);
        if (name.fields >= 2) {
            appendFields(out, input.b);
        }
        if (name.fields >= 3) {
            appendFields(out, input.c);
        }
        out += '\n';
    }
}

namespace {
std::string headerLines(unsigned seed) {
    std::string out(kMagic);
    appendFields(out, Session::kVersion);
    out += "\nseed";
    appendFields(out, seed);
    out += '\n';
    return out;
}
std::string menuLine(int choice, bool connected) {
    std::string out = "menu";
    appendFields(out, choice, connected ? 1 : 0);
    out += '\n';
    return out;
}
std::string endLine(size_t frames, int64_t endMicros) {
    std::string out = "end";
    appendFields(out, frames, endMicros);
    out += '\n';
    return out;
}
}  // namespace

std::string formatSession(const Session& session) {
    std::string out = headerLines(session.seed) + menuLine(session.menuChoice, session.connected);
    const SessionWindow* previous = nullptr;
    for (size_t i = 0; i < session.frames.size(); ++i) {
        appendFrameLines(out, static_cast<int>(i + 1), session.frames[i], previous);
        previous = &session.frames[i].window;
    }
    return out + endLine(session.frames.size(), session.endMicros);
}

bool parseSession(std::string_view text, Session& session, std::string& error) {
    session = Session();
    Parser parser(text, session);
    if (!parser.run(error)) {
        session = Session();
        return false;
    }
    return true;
}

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
        if (text.size() + got > static_cast<size_t>(kMaxFileBytes)) {
            tooBig = true;
            break;
        }
        text.append(buffer, got);
    }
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
    if (file_ && !failed_ && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        failed_ = true;
    }
}

void SessionWriter::header(unsigned seed) {
    put(headerLines(seed));
}

void SessionWriter::menu(int choice, bool connected) {
    put(menuLine(choice, connected));
}

void SessionWriter::frame(const SessionFrame& frame) {
    std::string lines;
    ++frames_;
    appendFrameLines(lines, frames_, frame, frames_ == 1 ? nullptr : &lastWindow_);
    lastWindow_ = frame.window;
    put(lines);
}

bool SessionWriter::close(int64_t endMicros, std::string& error) {
    if (!file_) {
        error = "not open";
        return false;
    }
    put(endLine(static_cast<size_t>(frames_), endMicros));
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed_ || !closed) {
        error = "writing failed (disk full?)";
        return false;
    }
    return true;
}
