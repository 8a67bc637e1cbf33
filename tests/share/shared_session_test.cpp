// A shared station's session: what it took from the broker, frame by frame, written to a
// session file (snapshots in garden files beside it), read back and replayed into another
// garden with no broker, regrows the same garden: the same printed lines, notes, counts and
// garden file bytes. The recorder keeps each snapshot's garden file beside the session, or says
// on standard error from which frame the replay will differ.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HeadlessWorld.h"
#include "ScriptedConsole.h"
#include "SessionFile.h"
#include "SessionRecorder.h"
#include "SharedEntries.h"
#include "SharedSession.h"
#include "SharedStation.h"
#include "StoredSnapshotTake.h"

namespace {

using Frames = std::vector<std::vector<RedisLink::Arrival>>;

// The station's arrivals: entries of gardenSession() and snapshots of the garden they make.
class Script {
public:
    Script() : entries_(gardenSession()) {}

    size_t size() const { return entries_.size(); }

    // `cutShort` fills the entry's last field, which take() hands to the applier as `tooLarge`.
    RedisLink::Arrival entry(size_t index, bool cutShort = false) const {
        RedisLink::Arrival arrival;
        arrival.entry = RedisLink::Entry{entries_[index].id, entries_[index].fields, cutShort};
        return arrival;
    }
    // The snapshot another station stored after the first `count` entries.
    RedisLink::Arrival snapshot(size_t count, bool heal) const {
        // A throwaway station takes the first `count` entries, so the snapshot comes from a real
        // applier and not from hand-made fields.
        SharedStation other;
        for (size_t i = 0; i < count; ++i) {
            other.applier().apply(entries_[i].id, entries_[i].fields, false);
        }
        RedisLink::SnapshotArrival snapshot;
        std::string error;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(encodeSharedSnapshot(other.applier().snapshot(), snapshot.fields, error));
        snapshot.heal = heal;
        RedisLink::Arrival arrival;
        arrival.snapshot = std::move(snapshot);
        return arrival;
    }
    // Entries [from, to), `perFrame` in each frame, after an empty frame.
    void addEntries(Frames& frames, size_t from, size_t to, size_t perFrame) const {
        // The empty frame is added even when the range is empty. With from 0, to 7 and perFrame 3
        // the call appends frames of 0, 3, 3 and 1 entries. `perFrame` must not be zero, as it
        // divides below.
        frames.emplace_back();
        for (size_t i = from; i < to; ++i) {
            // The first pass always opens a frame here, since i - from is 0, so an entry never
            // lands in a frame that was there before the call.
            if ((i - from) % perFrame == 0) {
                frames.emplace_back();
            }
            frames.back().push_back(entry(i));
        }
    }

private:
    std::vector<Fed> entries_;
};

struct Case {
    // Names the case in the SCOPED_TRACE of every failure.
    const char* name;
    // A function and not ready frames: kCases is initialised before any test runs, while
    // snapshot() builds a station, which should happen inside the test's HeadlessWorld.
    std::function<Frames(const Script&)> frames;
};

const Case kCases[] = {
    {"entries a few a frame, one cut short, some read twice",
     [](const Script& s) {
         Frames frames;
         s.addEntries(frames, 0, s.size() - 1, 3);
         // The last entry arrives cut short in the last frame of the first run. The second run
         // then repeats the last six in frames of four and two: five were read whole before, the
         // sixth only in its cut form.
         frames.back().push_back(s.entry(s.size() - 1, true));
         s.addEntries(frames, s.size() - 6, s.size(), 4);
         return frames;
     }},
    {"joins from a snapshot, then reads the stream from its start",
     [](const Script& s) {
         // The snapshot already covers entries 0 to 19, so the stream read from its start repeats
         // twenty entries before it brings anything new.
         Frames frames{{s.snapshot(20, false)}};
         s.addEntries(frames, 0, s.size(), 7);
         return frames;
     }},
    {"heals from an older snapshot in the middle, then goes on after it",
     [](const Script& s) {
         Frames frames;
         s.addEntries(frames, 0, 30, 5);
         // Thirty entries are in when a snapshot of only twelve arrives with `heal` set. Entries
         // 12 to 29 are then fed a second time, after the garden they had grown was to be replaced
         // by the older one.
         frames.push_back({s.snapshot(12, true)});
         s.addEntries(frames, 12, s.size(), 9);
         return frames;
     }},
    {"a snapshot that cannot be used, and one already passed",
     [](const Script& s) {
         Frames frames;
         s.addEntries(frames, 0, 25, 6);
         RedisLink::Arrival bad = s.snapshot(10, false);
         // Everything but the limits stays as encoded, so the snapshot is unusable for this text
         // alone. The good one after it in the same frame covers 5 entries, behind the 25 already
         // taken.
         bad.snapshot->fields.limits = "not counts";
         frames.push_back({bad, s.snapshot(5, false)});
         s.addEntries(frames, 25, s.size(), 6);
         return frames;
     }},
};

// The recording station: takes each arrival as GardenSharing does.
void take(SharedStation& station, const RedisLink::Arrival& arrival) {
    // An arrival holds a snapshot or an entry; the entry is dereferenced without a test, so one of
    // the two must be set. Notes go to the station's own stream, which the replay's notes are
    // compared with.
    if (arrival.snapshot) {
        takeStoredSnapshot(station.applier(), arrival.snapshot->fields, arrival.snapshot->heal,
                           station.notes());
    } else {
        station.applier().apply(arrival.entry->id, arrival.entry->fields, arrival.entry->tooLarge);
    }
}

class SharedSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/shared-session-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The session of `frames` as the recorder writes it: the text and each snapshot's file.
    std::string record(const Frames& frames) const {
        Session session;
        session.shared = true;
        const std::string path = dir_ + "/walk.session";
        int snapshots = 0;
        for (const auto& arrivals : frames) {
            // The frame is added before its arrivals are looked at, so that empty frames are
            // recorded too and the replay needs as many updates as there were frames.
            SessionFrame& frame = session.frames.emplace_back();
            for (const RedisLink::Arrival& arrival : arrivals) {
                SessionSharedTake shared = sessionTakeOf(arrival);
                if (arrival.snapshot) {
                    // Numbers run from 1 through the whole session and not per frame: two
                    // snapshots in one frame get 1 and 2. The same number names the garden file,
                    // which is how the replay finds it.
                    shared.snapshotNumber = ++snapshots;
                    const auto& bytes = arrival.snapshot->fields.garden;
                    // The stream is a temporary, closed at the end of this statement, so the
                    // garden file is complete before the session is read.
                    std::ofstream(sessionSnapshotPath(path, snapshots), std::ios::binary)
                        .write(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<std::streamsize>(bytes.size()));
                }
                frame.sharedTakes.push_back(std::move(shared));
            }
        }
        std::ofstream(path, std::ios::binary) << formatSession(session);
        return path;
    }

    std::string dir_;
};

// A headless garden replaying a shared session.
struct ReplayedGarden {
    // Members are built in this order and destroyed in reverse: the console and the streams must
    // come before the app that is given them, and the app before the route that refers to it.
    ScriptedConsole console{"3\n"};
    std::ostringstream printed, notes, shareNotes;
    testApp app{console.file(), printed, GardenFileSettings{}, notes};
    SharedSessionReplay route{app, shareNotes};

    ReplayedGarden() {
        // What setup() prints is thrown away, so the first takePrinted() in a test returns only
        // lines the replay caused.
        app.setup();
        takePrinted();
    }
    std::string takePrinted() {
        // Lines still waiting in the app are drained into `printed` first; otherwise they would
        // turn up in a later call.
        app.drainLines();
        std::string text = printed.str();
        printed.str("");
        return text;
    }
    std::vector<uint8_t> gardenBytes() const {
        SnapshotFields fields;
        std::string error;
        encodeSharedSnapshot(route.applier().snapshot(), fields, error);
        return fields.garden;
    }
};

}  // namespace

// The station takes the arrivals directly, while the replay gets them only through the written
// files. Both run in one HeadlessWorld, the station to its end before the replay is created, so
// equal gardens also show that draws made in between do not matter.
TEST_F(SharedSessionTest, AReplayOfTheRecordedTakesRegrowsTheSameGarden) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        HeadlessWorld world(4321);
        const Frames frames = c.frames(Script());
        SharedStation station;
        for (const auto& arrivals : frames) {
            for (const RedisLink::Arrival& arrival : arrivals) {
                take(station, arrival);
            }
        }
        const std::string path = record(frames);

        Session session;
        std::string error;
        ASSERT_TRUE(readSessionFile(path, session, error)) << error;
        ASSERT_TRUE(session.shared);
        ReplayedGarden replay;
        ASSERT_TRUE(replay.route.load(session, path, error)) << error;
        // One update for each recorded frame, empty ones included, plays the whole session.
        for (size_t i = 0; i < session.frames.size(); ++i) {
            replay.app.update();
        }

        const std::string lines = station.takePrinted();
        // Guards the comparison below, which two silent gardens would also pass.
        EXPECT_GT(lines.size(), 500u);
        EXPECT_EQ(replay.takePrinted(), lines);
        EXPECT_EQ(replay.shareNotes.str(), station.notes().str());
        EXPECT_EQ(replay.gardenBytes(), station.gardenBytes());
        EXPECT_EQ(replay.route.applier().treeIds(), station.applier().treeIds());
        const auto& want = station.applier().counts();
        const auto& got = replay.route.applier().counts();
        EXPECT_EQ(got.applied, want.applied);
        EXPECT_EQ(got.bad, want.bad);
        EXPECT_EQ(got.overLimit, want.overLimit);
        EXPECT_EQ(got.noSuchTree, want.noSuchTree);
        // Pressing keys in a replay changes nothing: the takes hold what the presses did.
        replay.app.keyPressed(' ');
        replay.app.keyReleased('r');
        EXPECT_EQ(replay.gardenBytes(), station.gardenBytes());
    }
}

TEST_F(SharedSessionTest, AMissingSnapshotFileOrABadPositionIsNamed) {
    HeadlessWorld world(7);
    const Script script;
    // Two frames: a snapshot alone, then one entry, so each half of the test can spoil one of
    // them.
    const std::string path = record({{script.snapshot(4, false)}, {script.entry(0)}});
    Session session;
    std::string error;
    ASSERT_TRUE(readSessionFile(path, session, error)) << error;
    std::filesystem::remove(sessionSnapshotPath(path, 1));
    ReplayedGarden missing;
    EXPECT_FALSE(missing.route.load(session, path, error));
    EXPECT_NE(error.find("walk.session.snapshot-1.agf"), std::string::npos) << error;

    // The snapshot's file is gone by now, so its take is removed to let load() get as far as the
    // second frame. There "12" lacks the dash and second number of a position such as
    // 1734480000000-0. Index 1 is reported as frame 2, since messages count from 1.
    session.frames[0].sharedTakes.clear();
    session.frames[1].sharedTakes[0].position = "12";
    ReplayedGarden badPosition;
    EXPECT_FALSE(badPosition.route.load(session, path, error));
    EXPECT_NE(error.find("frame 2: a shared entry's position"), std::string::npos) << error;
}

TEST_F(SharedSessionTest, TheRecorderKeepsSnapshotsBesideTheSessionOrSaysWhereItCannot) {
    HeadlessWorld world(11);
    const Script script;
    const std::string path = dir_ + "/station.session";
    auto writer = std::make_unique<SessionWriter>();
    std::string error;
    ASSERT_TRUE(writer->open(path, error)) << error;
    ScriptedConsole console("3\n");
    std::ostringstream printed, notes, errors;
    SessionRecorder recorder(
        std::make_unique<testApp>(console.file(), printed, GardenFileSettings{}, notes),
        std::move(writer), path, 3u);
    recorder.recordSharedTakes();
    recorder.setup();
    // Standard error is caught in `errors` until exit(). No fatal assertion stands between here
    // and the line that puts the old buffer back, so the test cannot return with std::cerr
    // pointing at a dead stream.
    std::streambuf* const cerr = std::cerr.rdbuf(errors.rdbuf());

    const RedisLink::Arrival snapshot = script.snapshot(6, true);
    const auto& bytes = snapshot.snapshot->fields.garden;
    recorder.update();
    // A take belongs to the frame of the update() before it, so this one is expected in frames[0].
    recorder.sharedSnapshotTaken(sessionTakeOf(snapshot), bytes);
    recorder.update();
    // A directory in the file's place makes opening it for writing fail whatever the user's
    // permissions. It is removed after the take, so the later check that nothing exists there
    // speaks of the recorder alone.
    std::filesystem::create_directory(sessionSnapshotPath(path, 2));  // cannot be a file
    recorder.sharedSnapshotTaken(sessionTakeOf(snapshot), bytes);
    std::filesystem::remove(sessionSnapshotPath(path, 2));
    recorder.update();
    SessionSharedTake tooLarge = sessionTakeOf(snapshot);
    // 4 << 20 is 4194304, so the tree names are 4194305 characters long.
    tooLarge.trees.assign((4u << 20) + 1, '1');
    recorder.sharedSnapshotTaken(tooLarge, bytes);
    // Comes in the same frame as the refused snapshot, to show that later takes are still
    // recorded.
    recorder.sharedEntryTaken(sessionTakeOf(script.entry(0)));
    recorder.exit();
    std::cerr.rdbuf(cerr);

    const std::string said = errors.str();
    EXPECT_NE(said.find("cannot write " + sessionSnapshotPath(path, 2) +
                        ": the replay will not regrow the garden exactly from frame 2 on"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("the stored snapshot taken in frame 3 is too large to record"),
              std::string::npos)
        << said;
    std::ifstream kept(sessionSnapshotPath(path, 1), std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(kept), {}), bytes);
    EXPECT_FALSE(std::filesystem::exists(sessionSnapshotPath(path, 2)));

    Session session;
    ASSERT_TRUE(readSessionFile(path, session, error)) << error;
    EXPECT_TRUE(session.shared);
    ASSERT_EQ(session.frames.size(), 3u);
    SessionSharedTake first = sessionTakeOf(snapshot);
    // sessionTakeOf() leaves the number to whoever stores the garden file; the recorder gave its
    // first snapshot 1.
    first.snapshotNumber = 1;
    EXPECT_EQ(session.frames[0].sharedTakes, std::vector<SessionSharedTake>{first});
    // The snapshot whose file could not be written leaves no take behind, but its frame stays, so
    // the frame count is still 3.
    EXPECT_TRUE(session.frames[1].sharedTakes.empty());
    EXPECT_EQ(session.frames[2].sharedTakes,
              std::vector<SessionSharedTake>{sessionTakeOf(script.entry(0))});
}
