// Reading a session's text: every line checked against a table of records, the first fault
// named in one line.
#include <cmath>

#include "SessionFormat.h"
#include "SessionLines.h"
#include "SessionRecords.h"

namespace {

// A word from the file, safe to show on one line of a terminal.
std::string printable(std::string_view word) {
    // Only the first 40 bytes are shown, which keeps the message short however long the word is.
    std::string shown;
    for (char c : word.substr(0, 40)) {
        // Control characters and bytes outside ASCII become '?'. The test holds whether char is
        // signed or not, since high bytes are then either below 0x20 or above 0x7f.
        shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return shown;
}

// Declared early because Record holds pointers to members of Parser, while Parser holds Records.
class Parser;

// A line other than the header and the input lines: its keyword, its fields as messages
// name them, and how they are checked and applied. `ready` runs before the fields are read,
// `apply` after their count is checked; each fails with its own reason.
struct Record {
    std::string_view keyword;
    std::string_view shape;
    std::string_view hint;  // said after "expected 'KEYWORD SHAPE'"
    // Counted without the keyword, so a line must have one field more than this.
    size_t fields;
    bool beforeInput;  // a window or headset line: in a frame, before its input
    // Null when there is nothing to check beforehand.
    bool (Parser::*ready)();
    // Gets its own record, so that a failure can quote the keyword and shape.
    bool (Parser::*apply)(const LineFields&, const Record&);
};

constexpr std::string_view kSizeHint = " (0 to 65536)";
// Stops the build if the limit changes and the hint's text does not.
static_assert(kMaxSessionWindowSide == 65536, "the size hint says so");

// Reads the text in one pass and fills the session as it goes, so after a fault the session is
// half filled until parseSession empties it. Each step returns false once the reason is in error_,
// and the first false ends the run.
class Parser {
public:
    // Keeps a view of the text and a reference to the session; both must outlive the parser.
    Parser(std::string_view text, Session& session) : lines_(text), session_(session) {}

    bool run(std::string& error) {
        if (parse()) {
            return true;
        }
        const int line = lines_.lineNumber();
        error = line > 0 ? "line " + std::to_string(line) + ": " + error_ : error_;
        return false;
    }

private:
    static const Record kSeed, kMenu, kFrameRecords[6];

    // Returns false in every case, so that a check can be written as `condition || fail(reason)`.
    bool fail(std::string why) {
        error_ = std::move(why);
        return false;
    }
    static std::string expected(std::string_view keyword, std::string_view shape) {
        return "expected '" + std::string(keyword) + " " + std::string(shape) + "'";
    }
    bool misshapen(const Record& r, std::string_view more = "") {
        return fail(expected(r.keyword, r.shape) + std::string(r.hint) + std::string(more));
    }

    bool parse() {
        LineFields f;
        if (!lines_.next(f, "header", error_) || !header(f)) {
            return false;
        }
        // The seed and menu lines come once each, in this order, before any frame.
        for (const Record* fixed : {&kSeed, &kMenu}) {
            if (!lines_.next(f, fixed->keyword, error_) || !take(*fixed, f)) {
                return false;
            }
        }
        // Runs until end() sets ended_. If the text stops before that, the message names the
        // missing end line.
        while (!ended_) {
            if (!lines_.next(f, "end", error_) || !takeFrameLine(f)) {
                return false;
            }
        }
        // more() counts the extra line, so the message carries that line's number.
        return !lines_.more() || fail("text after the end line");
    }

    bool header(const LineFields& f) {
        int version = 0;
        if (f.count() != 2 || f[0] != kSessionMagic) {
            return fail("not a garden session file (it starts with something else)");
        }
        if (!readWholeNumber(f[1], version)) {
            return fail("the version is not a number");
        }
        // The version alone tells whether the session is shared; takeShared relies on it later.
        session_.shared = version == Session::kSharedVersion;
        return version == Session::kVersion || session_.shared ||
               fail("session version " + std::string(f[1]) + " is not supported (this " +
                    "garden reads versions " + std::to_string(Session::kVersion) + " and " +
                    std::to_string(Session::kSharedVersion) + ")");
    }

    // Frame and end lines anywhere after the menu; the rest only within a frame.
    bool takeFrameLine(const LineFields& f) {
        const Record* record = nullptr;
        for (const Record& r : kFrameRecords) {
            // The keywords differ from each other, so at most one record matches.
            record = f[0] == r.keyword ? &r : record;
        }
        // Only the frame and end lines get through here, since they alone may come before the
        // first frame or after input.
        if (record != nullptr && !record->beforeInput) {
            return take(*record, f);
        }
        // From here on a frame exists, so the methods called below may use frames.back() without
        // checking.
        if (session_.frames.empty()) {
            return fail("expected 'frame 1 0' before '" + std::string(f[0]) + "'");
        }
        // Tested before the other records so that faults in shared lines get their own messages;
        // substr cuts to what is there, so shorter words are fine.
        if (f[0].substr(0, 7) == "shared-") {
            return takeShared(f);
        }
        // The frame's window and headset event belong to its update, and input comes after that,
        // so such a line after input is out of order.
        if (record != nullptr) {
            return session_.frames.back().inputs.empty()
                       ? take(*record, f)
                       : fail("'" + std::string(f[0]) + "' after the frame's input");
        }
        for (const InputRecord& input : kInputRecords) {
            if (f[0] == input.keyword) {
                return takeInput(input, f);
            }
        }
        return fail("unknown record '" + printable(f[0]) + "'");
    }

    // The order decides which fault is named: `ready` speaks first, so a second headset line is
    // reported as such even when its fields are wrong too.
    bool take(const Record& r, const LineFields& f) {
        if (r.ready != nullptr && !(this->*r.ready)()) {
            return false;
        }
        // A line of more than eight fields counts as nine, which matches no record. The keyword
        // test matters for the seed and menu lines, which are taken by position; frame lines were
        // already found by keyword.
        if (f.count() != r.fields + 1 || f[0] != r.keyword) {
            return misshapen(r);
        }
        return (this->*r.apply)(f, r);
    }

    bool takeInput(const InputRecord& record, const LineFields& f) {
        SessionInput input;
        input.kind = record.kind;
        // Checked first, so that the loop reads only fields the line really has. The loop then
        // stops at the first field that is not a whole number.
        bool read = f.count() == record.fieldCount() + 1;
        for (size_t i = 0; read && i < record.fieldCount(); ++i) {
            read = readWholeNumber(f[i + 1], input.*record.fields[i]);
        }
        if (!read) {
            return fail(expected(record.keyword, record.shape));
        }
        // The kinds with a button are recognised by the button being their third field, so a new
        // record that keeps this order gets the range check too.
        if (record.fields[2] == &SessionInput::button &&
            (input.button < 0 || input.button > kMaxSessionButton)) {
            return fail("buttons are numbered 0 to " + std::to_string(kMaxSessionButton));
        }
        // A resize keeps to the same bounds as the size line.
        if (record.kind == SessionInput::Kind::Resized && !validSize(input.width, input.height)) {
            return fail(expected(record.keyword, record.shape) + std::string(kSizeHint));
        }
        session_.frames.back().inputs.push_back(input);
        return true;
    }

    // A shared take's line: only in a shared session's frame, before its input.
    bool takeShared(const LineFields& f) {
        SessionFrame& frame = session_.frames.back();
        if (!session_.shared) {
            return fail("'" + printable(f[0]) + "' in a session of an unshared garden");
        }
        // Shared lines may mix with the frame's window and headset lines, but must precede its
        // input.
        if (!frame.inputs.empty()) {
            return fail("'" + std::string(f[0]) + "' after the frame's input");
        }
        if (f[0] == "shared-entry") {
            SessionSharedTake take;
            // The count comes first in these conditions, so that the fields are read only when the
            // line has them.
            if (f.count() != 3 || !hex(f[1], take.position) || !flag(f[2], take.flag)) {
                return fail(expected(f[0], "xPOSITION CUT"));
            }
            frame.sharedTakes.push_back(std::move(take));
            return true;
        }
        if (f[0] == "shared-field") {
            std::pair<std::string, std::string> field;
            if (f.count() != 3 || !hex(f[1], field.first) || !hex(f[2], field.second)) {
                return fail(expected(f[0], "xNAME xVALUE"));
            }
            // A field joins the latest take, which must be an entry. After a snapshot, or before
            // any take in this frame, there is no entry to join.
            if (frame.sharedTakes.empty() ||
                frame.sharedTakes.back().kind != SessionSharedTake::Kind::Entry) {
                return fail("a shared field outside a shared entry");
            }
            auto& fields = frame.sharedTakes.back().fields;
            // Checked before adding, so an entry may hold exactly kMaxSessionSharedFields fields.
            if (fields.size() >= kMaxSessionSharedFields) {
                return fail("a shared entry of more than " +
                            std::to_string(kMaxSessionSharedFields) + " fields");
            }
            fields.push_back(std::move(field));
            return true;
        }
        if (f[0] == "shared-snapshot") {
            SessionSharedTake take;
            take.kind = SessionSharedTake::Kind::Snapshot;
            if (f.count() != 6 || !readWholeNumber(f[1], take.snapshotNumber) ||
                !flag(f[2], take.flag) || !hex(f[3], take.position) || !hex(f[4], take.trees) ||
                !hex(f[5], take.limits)) {
                return fail(expected(f[0], "N HEAL xPOSITION xTREES xLIMITS"));
            }
            // Snapshots are numbered from 1 through the whole session, not per frame: after two of
            // them only number 3 is accepted, in whichever frame it comes.
            if (take.snapshotNumber != snapshots_ + 1) {
                return fail("shared snapshot " + std::string(f[1]) + " where snapshot " +
                            std::to_string(snapshots_ + 1) + " was due");
            }
            ++snapshots_;
            frame.sharedTakes.push_back(std::move(take));
            return true;
        }
        return fail("unknown record '" + printable(f[0]) + "'");
    }

    // Only "0" and "1" pass; "01" or "true" fail and leave the value false.
    static bool flag(std::string_view text, bool& value) {
        value = text == "1";
        return value || text == "0";
    }

    // "x" and lowercase hex digits, at most kMaxSessionSharedBytes bytes.
    static bool hex(std::string_view text, std::string& bytes) {
        // The mark plus two digits per byte makes an odd length, and halving it gives the byte
        // count: five characters are 5 / 2 = 2 bytes. The mark alone is an empty string.
        if (text.empty() || text[0] != kSessionHexMark || text.size() % 2 != 1 ||
            text.size() / 2 > kMaxSessionSharedBytes) {
            return false;
        }
        bytes.clear();
        for (size_t i = 1; i < text.size(); i += 2) {
            // The odd length checked above keeps i + 1 inside the text.
            const int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
            if (high < 0 || low < 0) {
                return false;
            }
            // For example '6' and '1' give 6 * 16 + 1 = 97, the letter a.
            bytes += static_cast<char>(high * 16 + low);
        }
        return true;
    }

    // Uppercase digits give -1 like any other character, so each byte has just one spelling.
    static int hexDigit(char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    }

    // Both ends belong to the range: 0 and kMaxSessionWindowSide pass.
    static bool validSize(int w, int h) {
        return w >= 0 && h >= 0 && w <= kMaxSessionWindowSide && h <= kMaxSessionWindowSide;
    }

    // Read as unsigned, so a minus sign or a number too large for the type fails the read.
    bool seed(const LineFields& f, const Record& r) {
        return f.read(session_.seed) || misshapen(r);
    }

    bool menu(const LineFields& f, const Record& r) {
        int connected = 0;
        if (!f.read(session_.menuChoice, connected) || (connected != 0 && connected != 1)) {
            return misshapen(r);
        }
        session_.connected = connected == 1;
        // Without a connection any choice passes: "menu 3 0" is accepted, "menu 3 1" is not.
        return !session_.connected || session_.menuChoice == 1 || session_.menuChoice == 2 ||
               fail("only menu choices 1 and 2 connect a headset");
    }

    bool frame(const LineFields& f, const Record& r) {
        size_t number = 0;
        SessionFrame frame;
        if (!f.read(number, frame.timeMicros)) {
            return misshapen(r);
        }
        // Frames count from 1 without gaps: with two frames read, only number 3 is accepted.
        if (number != session_.frames.size() + 1) {
            return fail("frame " + std::string(f[1]) + " where frame " +
                        std::to_string(session_.frames.size() + 1) + " was due");
        }
        // Equal times are accepted. As lastMicros_ starts at 0, a negative time for frame 1 fails
        // here.
        if (frame.timeMicros < lastMicros_) {
            return fail("the frame's time goes back");
        }
        lastMicros_ = frame.timeMicros;
        // The writer leaves out window parts that did not change, so the new frame starts from the
        // window before it and its own lines overwrite parts of that.
        if (!session_.frames.empty()) {
            frame.window = session_.frames.back().window;
        }
        session_.frames.push_back(std::move(frame));
        // Cleared only now, because finishFrame, run as the record's `ready`, still needed the
        // parts of the frame before.
        seen_ = 0;
        return true;
    }

    bool end(const LineFields& f, const Record& r) {
        size_t frames = 0;
        if (!f.read(frames, session_.endMicros)) {
            return misshapen(r);
        }
        // The last frame has no frame line after it to check it, so that happens here. With no
        // frames at all it passes, and "end 0 0" is a valid ending.
        if (!finishFrame()) {
            return false;
        }
        if (frames != session_.frames.size()) {
            return fail("the end line counts " + std::string(f[1]) + " frames, the file holds " +
                        std::to_string(session_.frames.size()));
        }
        ended_ = true;
        return session_.endMicros >= lastMicros_ ||
               fail("the session ends before its last frame starts");
    }

    // The first frame must say the whole window state.
    bool finishFrame() {
        // The count is 1 only while the first frame is the current one. Later frames inherit their
        // window and may state nothing.
        return session_.frames.size() != 1 || seen_ == kAllWindowParts ||
               fail("frame 1 needs its size, pointer and viewport lines");
    }

    SessionWindow& window() { return session_.frames.back().window; }

    // Writes straight into the frame's window even if the check then fails, since a failed parse
    // empties the session anyway.
    bool size(const LineFields& f, const Record& r) {
        SessionWindow& w = window();
        return (f.read(w.width, w.height) && validSize(w.width, w.height)) ? mark(kSize)
                                                                           : misshapen(r);
    }

    bool pointer(const LineFields& f, const Record& r) {
        return f.read(window().mouseX, window().mouseY) ? mark(kPointer) : misshapen(r);
    }

    bool viewport(const LineFields& f, const Record& r) {
        float* v = window().viewport;
        // std::from_chars also reads "inf" and "nan", so being a number is not enough here.
        const bool finite = f.read(v[0], v[1], v[2], v[3]) && std::isfinite(v[0]) &&
                            std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]);
        return finite ? mark(kViewport) : misshapen(r, " (finite numbers)");
    }

    // Each part is one bit of seen_: size and pointer make 1 + 2 = 3, and the viewport brings it
    // to 7, all parts. A second pointer line finds bit 2 already set and fails.
    bool mark(int part) {
        if ((seen_ & part) != 0) {
            return fail("the frame says this twice");
        }
        seen_ |= part;
        return true;
    }

    bool headsetAllowed() {
        // The menu's choice decides, not whether the headset connected.
        if (session_.menuChoice != 1 && session_.menuChoice != 2) {
            return fail("a headset event, but the menu chose no headset");
        }
        return !session_.frames.back().tookHeadsetEvent ||
               fail("a second headset event in one frame");
    }

    // Unlike the viewport, the scores are not checked for being finite.
    bool headset(const LineFields& f, const Record& r) {
        SessionFrame& frame = session_.frames.back();
        HeadsetEvent& e = frame.headsetEvent;
        frame.tookHeadsetEvent = f.read(e.type, e.user, e.excitement, e.engagement, e.valence);
        return frame.tookHeadsetEvent || misshapen(r);
    }

    static constexpr int kSize = 1, kPointer = 2, kViewport = 4;
    static constexpr int kAllWindowParts = kSize | kPointer | kViewport;

    SessionLineReader lines_;
    Session& session_;
    bool ended_ = false;
    // Start of the latest frame; neither the next frame nor the end may be earlier.
    int64_t lastMicros_ = 0;
    int seen_ = 0;       // window parts the current frame stated
    int snapshots_ = 0;  // shared snapshots so far
    std::string error_;
};

const Record Parser::kSeed = {"seed",  "N",          " (N from 0 to 4294967295)", 1, false,
                              nullptr, &Parser::seed};
const Record Parser::kMenu = {"menu",  "CHOICE CONNECTED", " (CONNECTED 0 or 1)", 2, false,
                              nullptr, &Parser::menu};
// Adding a record here also means changing the array's size in the class. The frame line has
// finishFrame as its `ready`, so the frame before is checked before the new one is added.
const Record Parser::kFrameRecords[6] = {
    {"frame", "N MICROSECONDS", "", 2, false, &Parser::finishFrame, &Parser::frame},
    {"end", "FRAMES MICROSECONDS", "", 2, false, nullptr, &Parser::end},
    {"size", "WIDTH HEIGHT", kSizeHint, 2, true, nullptr, &Parser::size},
    {"pointer", "X Y", "", 2, true, nullptr, &Parser::pointer},
    {"viewport", "X Y WIDTH HEIGHT", "", 4, true, nullptr, &Parser::viewport},
    {"headset", "TYPE USER EXCITEMENT ENGAGEMENT VALENCE", "", 5, true, &Parser::headsetAllowed,
     &Parser::headset},
};

}  // namespace

bool parseSession(std::string_view text, Session& session, std::string& error) {
    // Whatever the session held is gone from here on, even if the parse fails.
    session = Session();
    Parser parser(text, session);
    if (!parser.run(error)) {
        // Drops the frames read before the fault, so that the caller never sees part of a session.
        session = Session();
        return false;
    }
    return true;
}
