// The session file: what is written, that it reads back the same, and a clear one-line
// reason for each kind of bad file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "SessionFile.h"
#include "edk/edk.h"
#include "ofBaseApp.h"

namespace {

// Builds sessions in memory, turns them into text or a file, reads them back and compares, then
// feeds the parser damaged texts and checks the reason it gives. sampleSession() supplies the
// values hardest to keep through text, and expectSame() compares two sessions field by field. The
// text goes either through formatSession() and parseSession(), or through SessionWriter and
// readSessionFile(), where the calls run in the order open, header, menu, frames, close. The bad
// texts are mostly a valid beginning plus one wrong line, so the line number in each reason
// follows from the length of that beginning.
Session sampleSession() {
    Session s;
    // The largest seed a file can hold: one more, 4294967296, is refused in the bad-file cases
    // below.
    s.seed = 4294967295u;
    s.menuChoice = 2;
    s.connected = true;
    SessionFrame first;
    // The order is width, height, pointer x, pointer y, then the viewport's four numbers. The
    // frame's time keeps its default, which has to be 0 because a file's first frame line is
    // "frame 1 0".
    first.window = {1024, 768, 500, 600, {0, 0, 1024, 768}};
    first.tookHeadsetEvent = true;
    // 0.1f, 0.7f and a third have no exact short decimal form, so too few digits in the text would
    // read back as a neighbouring float and fail sameBits().
    first.headsetEvent = {EE_EmoStateUpdated, 3, 0.1f, 0.7f, 1.f / 3};
    first.inputs = {SessionInput::keyDown(' '), SessionInput::keyUp(' '),
                    SessionInput::moved(-4, 900)};
    // Starts as a copy, so the headset flag stays set and only the pointer's x differs in the
    // window state. A reader that forgets to carry the unchanged size and viewport over from the
    // frame before fails here.
    SessionFrame second = first;
    second.timeMicros = 16667;
    second.window.mouseX = 510;
    second.headsetEvent = {EE_UserAdded, 7, 0, 0, 0};
    // These four kinds and the three in the first frame cover all seven kinds of input.
    second.inputs = {SessionInput::dragged(1, 2, 2), SessionInput::buttonDown(3, 4, 1),
                     SessionInput::buttonUp(3, 4, 1), SessionInput::resized(800, 600),
                     SessionInput::keyDown(OF_KEY_ESC)};
    SessionFrame third = second;
    third.timeMicros = 33000;
    third.window.width = 800;
    third.window.height = 600;
    // A viewport holds floats, not whole pixels, so the half must survive the text.
    third.window.viewport[2] = 800.5f;
    third.tookHeadsetEvent = true;
    // Headset scores may be any float, these odd ones included, whereas a viewport of nan is
    // refused in the bad-file cases.
    third.headsetEvent = {EE_EmoStateUpdated, 3, std::numeric_limits<float>::quiet_NaN(), -0.f,
                          std::numeric_limits<float>::infinity()};
    // A frame without input is valid and must read back as an empty list, not with the inputs of
    // the frame before.
    third.inputs.clear();
    s.frames = {first, second, third};
    // Has to be no earlier than the last frame's start, here 33000, or the parser refuses the
    // session.
    s.endMicros = 40000;
    return s;
}

// Compares the bytes because == gives the wrong answer twice here: a NaN never equals itself, and
// -0.f equals 0.f although the bits differ.
bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Checks everything but the shared flag and the shared takes, which the shared test compares
// itself. The ASSERT on the frame count leaves this function before the loop could index past the
// shorter list, but the calling test carries on.
void expectSame(const Session& a, const Session& b) {
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.menuChoice, b.menuChoice);
    EXPECT_EQ(a.connected, b.connected);
    EXPECT_EQ(a.endMicros, b.endMicros);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t i = 0; i < a.frames.size(); ++i) {
        // Counts from 1 as the file's frame lines do, so a failure can be looked up in the text.
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const SessionFrame& x = a.frames[i];
        const SessionFrame& y = b.frames[i];
        EXPECT_EQ(x.timeMicros, y.timeMicros);
        EXPECT_TRUE(x.window == y.window);
        EXPECT_EQ(x.tookHeadsetEvent, y.tookHeadsetEvent);
        // Without the flag the event's fields mean nothing and are not written, so they may
        // differ.
        if (x.tookHeadsetEvent) {
            EXPECT_EQ(x.headsetEvent.type, y.headsetEvent.type);
            EXPECT_EQ(x.headsetEvent.user, y.headsetEvent.user);
            EXPECT_TRUE(sameBits(x.headsetEvent.excitement, y.headsetEvent.excitement));
            EXPECT_TRUE(sameBits(x.headsetEvent.engagement, y.headsetEvent.engagement));
            EXPECT_TRUE(sameBits(x.headsetEvent.valence, y.headsetEvent.valence));
        }
        EXPECT_EQ(x.inputs, y.inputs);
    }
}

// The prefix is joined to the name as it stands, so "missing/nothing" lies in a directory
// "session_file_test_missing" that no test makes.
std::string tempPath(const char* name) {
    return ::testing::TempDir() + "session_file_test_" + name;
}

}  // namespace

// The second frame differs from the first in time, pointer and input only, so its pointer line is
// written again while size and viewport are left out.
TEST(SessionFile, TextIsLineByLineWithWindowStateOnlyWhereItChanged) {
    Session s;
    s.seed = 42;
    s.menuChoice = 3;
    SessionFrame frame;
    frame.window = {1024, 768, 10, 20, {0, 0, 1024, 768}};
    frame.inputs = {SessionInput::keyDown(32), SessionInput::keyUp(114)};
    // Both elements are copies of one frame; the lines below change the second, and whatever they
    // leave alone must not appear again in the text.
    s.frames = {frame, frame};
    s.frames[1].timeMicros = 16000;
    s.frames[1].window.mouseX = 11;
    s.frames[1].inputs = {SessionInput::moved(11, 20)};
    s.endMicros = 20000;
    // The whole text is compared, so this also fixes the order of lines: window state before input
    // within a frame, and last the end line with the frame count and end time.
    EXPECT_EQ(formatSession(s),
              "affect-garden-session 1\n"
              "seed 42\n"
              "menu 3 0\n"
              "frame 1 0\n"
              "size 1024 768\n"
              "pointer 10 20\n"
              "viewport 0 0 1024 768\n"
              "key-down 32\n"
              "key-up 114\n"
              "frame 2 16000\n"
              "pointer 11 20\n"
              "moved 11 20\n"
              "end 2 20000\n");
}

// Each kind keeps its own set of numbers. The cases take negative keys and positions and the
// button limits 0 and 7 through both the formatter and the parser.
TEST(SessionFile, EachInputWritesTheFieldsOfItsKind) {
    const struct {
        SessionInput input;
        const char* line;
    } cases[] = {
        {SessionInput::keyDown(32), "key-down 32"},
        {SessionInput::keyUp(-7), "key-up -7"},
        {SessionInput::moved(-4, 900), "moved -4 900"},
        {SessionInput::dragged(1, 2, 3), "dragged 1 2 3"},
        {SessionInput::buttonDown(5, 6, 0), "button-down 5 6 0"},
        {SessionInput::buttonUp(7, 8, 7), "button-up 7 8 7"},
        {SessionInput::resized(800, 600), "resized 800 600"},
    };
    const std::string head = "affect-garden-session 1\nseed 1\nmenu 0 0\n";
    // A first frame must state its size, pointer and viewport, as there is no earlier frame to
    // take them from. The ones match the window set in the loop.
    const std::string frame1 = "frame 1 0\nsize 1 1\npointer 1 1\nviewport 0 0 1 1\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Session s;
        s.frames.resize(1);
        s.frames[0].window = {1, 1, 1, 1, {0, 0, 1, 1}};
        s.frames[0].inputs = {c.input};
        const std::string text = head + frame1 + c.line + "\nend 1 0\n";
        EXPECT_EQ(formatSession(s), text);
        Session read;
        std::string error;
        ASSERT_TRUE(parseSession(text, read, error)) << error;
        ASSERT_EQ(read.frames.size(), 1u);
        EXPECT_EQ(read.frames[0].inputs, std::vector<SessionInput>{c.input});
    }
}

// Formatting the session that was read must give the same text again, which also catches a
// difference in something expectSame() does not look at.
TEST(SessionFile, EveryRecordReadsBackBitForBit) {
    const Session s = sampleSession();
    const std::string text = formatSession(s);
    Session read;
    std::string error;
    ASSERT_TRUE(parseSession(text, read, error)) << error << "\n" << text;
    expectSame(s, read);
    EXPECT_EQ(formatSession(read), text);
}

// A headset event is allowed whenever the menu choice is one that uses a headset, even with the
// connected flag off. Choice 3 is different: there the parser refuses any headset event.
TEST(SessionFile, AHeadsetThatAnswersAfterTheMenuReadsBack) {
    Session s = sampleSession();
    s.connected = false;  // its first event is its answer
    Session read;
    std::string error;
    ASSERT_TRUE(parseSession(formatSession(s), read, error)) << error;
    expectSame(s, read);
}

// The writer gets its data piece by piece and never sees the whole session, so the frame count for
// the end line has to come from the frame() calls it received.
TEST(SessionFile, TheStreamingWriterWritesWhatFormatGives) {
    const Session s = sampleSession();
    const std::string path = tempPath("stream");
    SessionWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, error)) << error;
    writer.header(s.seed);
    writer.menu(s.menuChoice, s.connected);
    for (const SessionFrame& frame : s.frames) {
        writer.frame(frame);
    }
    // The file must be closed before it is read: a session without its end line is refused as
    // truncated.
    ASSERT_TRUE(writer.close(s.endMicros, error)) << error;

    Session read;
    ASSERT_TRUE(readSessionFile(path, read, error)) << error;
    expectSame(s, read);
    std::remove(path.c_str());
}

// Takes hold bytes from outside, so the file writes each string as an x followed by two lower-case
// hex digits per byte. Spaces, newlines and zero bytes thus cannot break the line format, and an
// empty string is a lone x.
TEST(SessionFile, ASharedStationsTakesReadBackByteForByte) {
    Session s = sampleSession();
    s.shared = true;
    std::string everyByte;
    // Counts with an int, since a char cannot reach 256 and the loop would not end.
    for (int c = 0; c < 256; ++c) {
        everyByte += static_cast<char>(c);
    }
    SessionSharedTake entry;
    entry.position = "1734480000000-7";
    // Covers an empty name with an empty value, a value with a space and a newline, and a name of
    // all 256 byte values. The value "x" shows that the marker is not mistaken for data, as it is
    // written x78.
    entry.fields = {{"v", "1"}, {"op", "plant"}, {"", ""}, {"st", "a b\nc"}, {everyByte, "x"}};
    SessionSharedTake cut;
    cut.position = "not a position";  // bytes as they came, checked when replayed
    // The flag is written as the 0 or 1 that ends a shared-entry line; for a snapshot it is the
    // number after the snapshot's own.
    cut.flag = true;
    SessionSharedTake snapshot;
    snapshot.kind = SessionSharedTake::Kind::Snapshot;
    snapshot.flag = true;
    // Snapshots are numbered through the session from 1, and a first one numbered 2 is refused
    // below.
    snapshot.snapshotNumber = 1;
    snapshot.position = "5-0";
    snapshot.trees = "1-0 2-0 3-5";
    snapshot.limits = everyByte;
    s.frames[0].sharedTakes = {entry, cut};
    // A snapshot followed by an entry with fields: the order within the frame must hold, and the
    // fields must go to the entry.
    s.frames.back().sharedTakes = {snapshot, entry};

    const std::string text = formatSession(s);
    // Only a shared session is written as version 2; an unshared one stays version 1.
    EXPECT_EQ(text.rfind("affect-garden-session 2\n", 0), 0u);
    // Each byte becomes its hex code: '1' is 31, '7' is 37, '-' is 2d, so "1734480000000-7" begins
    // x3137 and ends 2d37. The field "v" = "1" becomes x76 x31.
    EXPECT_NE(text.find("shared-entry x313733343438303030303030302d37 0\nshared-field x76 x31\n"),
              std::string::npos)
        << text;
    Session read;
    std::string error;
    ASSERT_TRUE(parseSession(text, read, error)) << error << "\n" << text;
    EXPECT_TRUE(read.shared);
    expectSame(s, read);
    for (size_t i = 0; i < s.frames.size(); ++i) {
        EXPECT_EQ(read.frames[i].sharedTakes, s.frames[i].sharedTakes) << i;
    }
    EXPECT_EQ(formatSession(read), text);

    const std::string path = tempPath("shared");
    SessionWriter writer;
    ASSERT_TRUE(writer.open(path, error)) << error;
    // The second argument marks the session as shared; it has to be known here because the version
    // is in the first line.
    writer.header(s.seed, true);
    writer.menu(s.menuChoice, s.connected);
    for (const SessionFrame& frame : s.frames) {
        writer.frame(frame);
    }
    ASSERT_TRUE(writer.close(s.endMicros, error)) << error;
    ASSERT_TRUE(readSessionFile(path, read, error)) << error;
    EXPECT_TRUE(read.shared);
    EXPECT_EQ(read.frames.back().sharedTakes, s.frames.back().sharedTakes);
    std::remove(path.c_str());
}

// The parser takes any whole number as a menu choice, even a negative one, and needs no frame as
// long as the end line counts 0.
TEST(SessionFile, ASessionOfNoFramesIsValid) {
    Session read;
    std::string error;
    ASSERT_TRUE(parseSession("affect-garden-session 1\nseed 0\nmenu -5 0\nend 0 0\n", read, error))
        << error;
    EXPECT_EQ(read.menuChoice, -5);
    EXPECT_TRUE(read.frames.empty());
}

// Each text should fail at its own fault and at no earlier one, so whatever comes before the bad
// line must be valid.
TEST(SessionFile, BadFilesGiveOneLineNamingTheFault) {
    const std::string head = "affect-garden-session 1\nseed 1\nmenu 2 1\n";
    const std::string frame1 = "frame 1 0\nsize 1024 768\npointer 1 2\nviewport 0 0 1024 768\n";
    const std::string good = head + frame1 + "key-down 32\nend 1 5\n";
    const std::string shared = "affect-garden-session 2\nseed 1\nmenu 2 1\n";
    std::string manyFields;
    for (int i = 0; i < 65; ++i) {
        manyFields += "shared-field x76 x31\n";
    }
    const struct Case {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"empty", "", "truncated: the file ends before its header line"},
        {"other file", "\x89PNG\r\n\x1a\n", "line 1: not a garden session file"},
        {"newer version", "affect-garden-session 3\n", "line 1: session version 3 is not supp"},
        {"version word", "affect-garden-session one\n", "line 1: the version is not a number"},
        {"no seed", "affect-garden-session 1\n", "truncated: the file ends before its seed line"},
        {"seed too big", "affect-garden-session 1\nseed 4294967296\n", "line 2: expected 'seed"},
        {"negative seed", "affect-garden-session 1\nseed -1\n", "line 2: expected 'seed N'"},
        {"menu word", "affect-garden-session 1\nseed 1\nmenu two 1\n", "line 3: expected 'menu"},
        {"menu 3 connected", "affect-garden-session 1\nseed 1\nmenu 3 1\n",
         "line 3: only menu choices 1 and 2"},
        {"no end", head + frame1, "truncated: the file ends before its end line"},
        {"cut mid-line", good.substr(0, good.size() - 3),
         "line 9: truncated: the last line has no newline"},
        {"cut before newline", good.substr(0, good.size() - 1),
         "line 9: truncated: the last line has no newline"},
        {"record before frame", head + "key-down 32\n", "line 4: expected 'frame 1 0' before"},
        {"frame skipped", head + frame1 + "frame 3 10\n", "line 8: frame 3 where frame 2 was du"},
        {"time goes back", head + frame1 + "frame 2 -1\n", "line 8: the frame's time goes back"},
        {"first frame lacks viewport", head + "frame 1 0\nsize 1 1\npointer 1 1\nend 1 0\n",
         "line 7: frame 1 needs its size, pointer and viewport"},
        {"size twice", head + frame1 + "size 5 5\n", "line 8: the frame says this twice"},
        {"huge size", head + "frame 1 0\nsize 70000 10\n", "line 5: expected 'size WIDTH HEIGHT'"},
        {"negative resize", head + frame1 + "resized -1 10\n", "line 8: expected 'resized"},
        {"NaN viewport", head + "frame 1 0\nviewport nan 0 1 1\n", "line 5: expected 'viewport"},
        {"headset after input", head + frame1 + "key-up 1\nheadset 64 0 0 0 0\n",
         "line 9: 'headset' after the frame's input"},
        {"two headset events", head + frame1 + "headset 64 0 0 0 0\nheadset 64 0 0 0 0\n",
         "line 9: a second headset event"},
        {"headset not chosen",
         "affect-garden-session 1\nseed 1\nmenu 3 0\n" + frame1 + "headset 64 0 0 0 0\n",
         "line 8: a headset event, but the menu chose no headset"},
        {"short headset", head + frame1 + "headset 64 0 0 0\n", "line 8: expected 'headset TYPE"},
        {"key with two fields", head + frame1 + "key-down 1 2\n",
         "line 8: expected 'key-down KEY'"},
        {"button out of range", head + frame1 + "button-down 1 2 9\n",
         "line 8: buttons are numbered 0 to 7"},
        {"unknown record", head + frame1 + "teleport\x01 1\n",
         "line 8: unknown record 'teleport?'"},
        {"double space", head + "frame  1 0\n", "line 4: fields must be separated by single"},
        {"trailing space", head + frame1 + "key-up 1 \n", "line 8: fields must be separated by"},
        {"carriage return", head + "frame 1 0\r\n", "line 4: expected 'frame N MICROSECONDS'"},
        {"empty line", head + "\n", "line 4: an empty line"},
        {"many fields", head + "frame 1 2 3 4 5 6 7 8 9 10\n", "line 4: expected 'frame N MICRO"},
        {"end counts wrong", head + frame1 + "end 2 0\n", "line 8: the end line counts 2 frames"},
        {"ends before last frame",
         head + "frame 1 0\nsize 1 1\npointer 1 1\nviewport 0 0 1 1\n"
                "frame 2 50\nend 2 10\n",
         "line 9: the session ends before its last frame starts"},
        {"text after end", good + "frame 2 9\n", "line 10: text after the end line"},
        // What a shared station took: only in a shared session, before the frame's input.
        {"shared in unshared", head + frame1 + "shared-entry x31 0\n",
         "line 8: 'shared-entry' in a session of an unshared garden"},
        {"shared after input", shared + frame1 + "key-up 1\nshared-entry x31 0\n",
         "line 9: 'shared-entry' after the frame's input"},
        {"field alone", shared + frame1 + "shared-field x76 x31\n",
         "line 8: a shared field outside a shared entry"},
        {"odd hex", shared + frame1 + "shared-entry x3 0\n", "line 8: expected 'shared-entry"},
        {"upper-case hex", shared + frame1 + "shared-entry x4A 0\n", "line 8: expected 'shared-en"},
        {"hex unmarked", shared + frame1 + "shared-entry 31 0\n", "line 8: expected 'shared-entr"},
        {"cut not 0 or 1", shared + frame1 + "shared-entry x31 2\n", "line 8: expected 'shared-en"},
        {"field short", shared + frame1 + "shared-entry x31 0\nshared-field x76\n",
         "line 9: expected 'shared-field xNAME xVALUE'"},
        {"too many fields", shared + frame1 + "shared-entry x31 0\n" + manyFields,
         "line 73: a shared entry of more than 64 fields"},
        {"snapshot skipped", shared + frame1 + "shared-snapshot 2 0 x31 x x\n",
         "line 8: shared snapshot 2 where snapshot 1 was due"},
        {"snapshot short", shared + frame1 + "shared-snapshot 1 0 x31 x\n",
         "line 8: expected 'shared-snapshot N HEAL xPOSITION xTREES xLIMITS'"},
        {"shared unknown", shared + frame1 + "shared-other 1\n",
         "line 8: unknown record 'shared-other'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session read;
        // A value no case contains, so finding 1 afterwards shows the old content was replaced.
        // Even the empty text leaves 1, so that is the default and not something read.
        read.seed = 99;
        std::string error;
        EXPECT_FALSE(parseSession(c.text, read, error));
        // True only when the message starts with the reason, which is why the reasons above may
        // stop in the middle of a word.
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        // The message may quote the file, so control bytes must not get through: "teleport\x01" is
        // shown as 'teleport?'.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(read.seed, 1u) << "nothing half-read is kept";
    }
    Session read;
    std::string error;
    // The text that several cases cut or extend is itself valid, so those fail because of the
    // change made to them.
    EXPECT_TRUE(parseSession(good, read, error)) << error;
}

TEST(SessionFile, FilesThatCannotBeReadOrWritten) {
    Session read;
    std::string error;
    EXPECT_FALSE(readSessionFile(tempPath("missing/nothing"), read, error));
    EXPECT_EQ(error, "No such file or directory");
    // On some systems a directory can be opened and only reading it fails, so the wording is left
    // open and just has to be there.
    EXPECT_FALSE(readSessionFile(::testing::TempDir(), read, error));  // a directory
    EXPECT_FALSE(error.empty());

    SessionWriter writer;
    EXPECT_FALSE(writer.open(tempPath("missing/session"), error));
    EXPECT_EQ(error, "No such file or directory");
    // Closing after a failed open must report failure too, so a caller that looks only at close()
    // still learns that nothing was saved.
    EXPECT_FALSE(writer.close(0, error));

    SessionWriter full;
    // A Linux device that opens normally and fails each write with "no space left". The header and
    // menu calls report nothing, so the failure has to come out of close().
    ASSERT_TRUE(full.open("/dev/full", error)) << error;
    full.header(1);
    full.menu(3, false);
    EXPECT_FALSE(full.close(0, error));
    EXPECT_EQ(error, "writing failed (disk full?)");
}
