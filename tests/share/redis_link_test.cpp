// Stations sharing a garden through a real redis-server: presses go out and come back in one
// order to every station; the broker killed and restarted loses no acknowledged event, and
// paused it holds no frame; a late station joins from the snapshot; a station that disagrees
// heals; hostile entries are skipped alike. Waits are bounded by a deadline; nothing here is
// timed.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GardenSharing.h"
#include "HeadlessWorld.h"
#include "RedisServer.h"
#include "ScriptedConsole.h"
#include "testApp.h"

namespace {

class LinkedStation {
public:
    LinkedStation(const RedisServer& server, const std::string& name, bool viewOnly = false)
        : app_(console_.file(), printed_, GardenFileSettings{}, appNotes_),
          sharing_(app_, settings(server, name, viewOnly), notes_) {
        app_.setup();
        takePrinted();
        sharing_.start();
    }

    testApp& app() { return app_; }
    GardenSharing& sharing() { return sharing_; }
    const SharedGardenApplier& applier() const { return sharing_.applier(); }
    std::string takeNotes() {
        std::string text = notes_.str();
        notes_.str("");
        return text;
    }
    std::string takePrinted() {
        app_.drainLines();
        std::string text = printed_.str();
        printed_.str("");
        return text;
    }
    std::vector<uint8_t> gardenBytes() const {
        SnapshotFields fields;
        std::string error;
        encodeSharedSnapshot(applier().snapshot(), fields, error);
        return fields.garden;
    }
    // A frame with the pointer at (x, y), then a press of `key` (released for 'r').
    void press(int x, int y, int key) {
        HeadlessWorld::pointAt(x, y);
        app_.update();
        if (key == 'r') {
            app_.keyReleased(key);
        } else {
            app_.keyPressed(key);
        }
    }

private:
    static SharingSettings settings(const RedisServer& server, const std::string& name,
                                    bool viewOnly) {
        SharingSettings settings;
        std::string error;
        parseShareAddress(server.url("test"), settings.address, error);
        settings.station = name;
        settings.viewOnly = viewOnly;
        // Snapshots and digests only when a test asks.
        settings.snapshotEvery = UINT64_MAX;
        settings.snapshotInterval = std::chrono::hours(1);
        settings.digestInterval = std::chrono::hours(1);
        return settings;
    }

    ScriptedConsole console_{"3\n"};
    std::ostringstream printed_;
    std::ostringstream appNotes_;
    std::ostringstream notes_;
    testApp app_;
    GardenSharing sharing_;
};

// Runs frames on every station until `done` (true) or 20 s pass (false).
bool frameUntil(const std::vector<LinkedStation*>& stations, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        for (LinkedStation* station : stations) {
            station->app().update();
        }
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool allConnected(const std::vector<LinkedStation*>& stations) {
    for (LinkedStation* station : stations) {
        if (!station->sharing().link().connected()) {
            return false;
        }
    }
    return true;
}

// Every station at the same position, with `trees` trees.
bool caughtUp(const RedisServer&, const std::vector<LinkedStation*>& stations, size_t trees) {
    const StreamId reference = stations.front()->applier().position();
    for (LinkedStation* station : stations) {
        if (station->app().trees.size() != trees || station->applier().position() != reference) {
            return false;
        }
    }
    return true;
}

// Each station's position, trees and counts, for a failure's message.
std::string describe(const std::vector<LinkedStation*>& stations) {
    std::ostringstream out;
    for (LinkedStation* station : stations) {
        const auto& counts = station->applier().counts();
        out << "\n  at " << station->applier().position().text() << ", "
            << station->app().trees.size() << " trees, applied " << counts.applied << " bad "
            << counts.bad << " over " << counts.overLimit << " unknown " << counts.noSuchTree
            << ", published " << station->sharing().link().published()
            << "; notes: " << station->takeNotes();
    }
    return out.str();
}

void expectSameGarden(const std::vector<LinkedStation*>& stations) {
    const std::vector<uint8_t> bytes = stations.front()->gardenBytes();
    const std::string lines = stations.front()->takePrinted();
    EXPECT_FALSE(bytes.empty());
    for (size_t i = 1; i < stations.size(); ++i) {
        EXPECT_EQ(stations[i]->gardenBytes(), bytes) << "station " << i;
        EXPECT_EQ(stations[i]->takePrinted(), lines) << "station " << i;
    }
}

class SharedOverRedis : public ::testing::Test {
protected:
    HeadlessWorld world_{4321};
    RedisServer server_;
};

}  // namespace

TEST_F(SharedOverRedis, PressesOnEveryStationGrowOneGardenInOneOrder) {
    LinkedStation a(server_, "a"), b(server_, "b"), c(server_, "c");
    LinkedStation wall(server_, "wall", true);
    const std::vector<LinkedStation*> all{&a, &b, &c, &wall};
    ASSERT_TRUE(frameUntil(all, [&] { return allConnected(all); })) << describe(all);

    // Ground points on row 420 are about 185 units ahead; 300 pixels apart, about 80 units.
    a.app().valence = 0.8f;
    a.press(512, 420, ' ');  // plants
    ASSERT_TRUE(frameUntil(all, [&] { return caughtUp(server_, all, 1); })) << describe(all);
    EXPECT_TRUE(a.takeNotes().find("connected to redis://127.0.0.1:") != std::string::npos);

    b.app().engagement = 1;  // grows for sure
    b.app().excitement = 0.9f;
    for (int i = 0; i < 8; ++i) {
        b.press(512, 420, ' ');
    }
    c.press(200, 420, ' ');  // plants another
    ASSERT_TRUE(frameUntil(all, [&] {
        return a.applier().counts().applied == 10 && caughtUp(server_, all, 2);
    })) << describe(all);
    EXPECT_GT(a.app().trees[0]->getNumNodes(), 9u);

    // The view-only station shows the garden but its presses go nowhere.
    wall.press(800, 420, ' ');
    EXPECT_NE(wall.takeNotes().find("only views the garden"), std::string::npos);

    c.press(512, 420, 'r');  // removes the first tree everywhere
    ASSERT_TRUE(frameUntil(all, [&] { return caughtUp(server_, all, 1); })) << describe(all);
    expectSameGarden(all);
    EXPECT_EQ(server_.command({"XLEN", "garden:test:events"}), "11");
}

TEST_F(SharedOverRedis, ABrokerKilledAndRestartedLosesNoAcknowledgedEvent) {
    LinkedStation a(server_, "a"), b(server_, "b");
    const std::vector<LinkedStation*> all{&a, &b};
    ASSERT_TRUE(frameUntil(all, [&] { return allConnected(all); })) << describe(all);
    for (size_t planted = 1; planted <= 3; ++planted) {
        a.press(static_cast<int>(planted) * 300 - 200, 420, ' ');
        ASSERT_TRUE(frameUntil(all, [&] {
            return a.sharing().link().published() == planted && caughtUp(server_, all, planted);
        })) << describe(all);
    }

    server_.stop(SIGKILL);
    ASSERT_TRUE(frameUntil(all, [&] { return !a.sharing().link().connected(); })) << describe(all);
    a.takeNotes();
    a.press(1000, 420, ' ');  // refused while the broker is away, with one line
    EXPECT_NE(a.takeNotes().find("not connected to the broker: the press is dropped"),
              std::string::npos);
    EXPECT_EQ(a.app().trees.size(), 3u);

    ASSERT_TRUE(server_.start());
    ASSERT_TRUE(frameUntil(all, [&] { return allConnected(all); })) << describe(all);
    EXPECT_EQ(server_.command({"XLEN", "garden:test:events"}), "3");
    b.press(1000, 420, ' ');
    ASSERT_TRUE(frameUntil(all, [&] { return caughtUp(server_, all, 4); })) << describe(all);
    expectSameGarden(all);
}

TEST_F(SharedOverRedis, ABrokerPausedHoldsNoFrameAndTheStationsAgreeAfterIt) {
    LinkedStation a(server_, "a"), b(server_, "b");
    const std::vector<LinkedStation*> all{&a, &b};
    ASSERT_TRUE(frameUntil(all, [&] { return allConnected(all); })) << describe(all);
    a.press(212, 420, ' ');
    ASSERT_TRUE(frameUntil(all, [&] { return caughtUp(server_, all, 1); })) << describe(all);

    // Stopped, the broker keeps its connections open and answers nothing: a press, then
    // frames for longer than a command may take, so the links give up on it meanwhile.
    server_.pause();
    b.press(800, 420, ' ');
    size_t frames = 0;
    const auto until =
        std::chrono::steady_clock::now() + RedisLink::kCommandTimeout + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < until) {
        for (LinkedStation* station : all) {
            station->app().update();
        }
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(frames, 10u) << "a frame waited for the silent broker";
    server_.resume();

    // b's press is published late or dropped with a note; either way both stations agree.
    ASSERT_TRUE(frameUntil(all, [&] { return allConnected(all); })) << describe(all);
    a.press(500, 420, ' ');
    ASSERT_TRUE(frameUntil(all, [&] {
        return a.sharing().link().published() == 2 && a.app().trees.size() >= 2 &&
               caughtUp(server_, all, a.app().trees.size());
    })) << describe(all);
    expectSameGarden(all);
}

TEST_F(SharedOverRedis, ALateStationJoinsFromTheSnapshotAndTheStreamIsTrimmed) {
    LinkedStation a(server_, "a");
    ASSERT_TRUE(frameUntil({&a}, [&] { return allConnected({&a}); })) << describe({&a});
    a.app().engagement = 1;
    a.press(400, 420, ' ');
    ASSERT_TRUE(frameUntil({&a}, [&] { return a.app().trees.size() == 1; }));
    for (int i = 0; i < 6; ++i) {
        a.press(400, 420, ' ');
    }
    ASSERT_TRUE(frameUntil({&a}, [&] { return a.applier().counts().applied == 7; }))
        << describe({&a});
    a.sharing().storeSnapshotNow();
    ASSERT_TRUE(frameUntil({&a}, [&] {
        return server_.command({"HGET", "garden:test:snapshot", "position"}) ==
               a.applier().position().text();
    })) << describe({&a});
    a.press(800, 420, ' ');
    ASSERT_TRUE(frameUntil({&a}, [&] { return a.app().trees.size() == 2; }));
    a.press(800, 420, ' ');
    ASSERT_TRUE(frameUntil({&a}, [&] { return a.applier().counts().applied == 9; }))
        << describe({&a});
    a.sharing().storeSnapshotNow();  // trims the stream to the first snapshot
    ASSERT_TRUE(frameUntil({&a}, [&] {
        return server_.command({"HGET", "garden:test:snapshot", "position"}) ==
               a.applier().position().text();
    })) << describe({&a});
    EXPECT_EQ(server_.command({"XLEN", "garden:test:events"}), "3");
    a.press(100, 420, ' ');
    ASSERT_TRUE(frameUntil({&a}, [&] { return a.applier().counts().applied == 10; }))
        << describe({&a});

    LinkedStation late(server_, "late");
    const std::vector<LinkedStation*> both{&a, &late};
    ASSERT_TRUE(frameUntil(both, [&] { return caughtUp(server_, both, 3); })) << describe(both);
    EXPECT_NE(late.takeNotes().find("from the stored snapshot"), std::string::npos);
    EXPECT_EQ(late.gardenBytes(), a.gardenBytes());
}

TEST_F(SharedOverRedis, AStationThatDisagreesWithTheMajorityHealsFromTheSnapshot) {
    LinkedStation a(server_, "a"), b(server_, "b"), c(server_, "c");
    const std::vector<LinkedStation*> all{&a, &b, &c};
    ASSERT_TRUE(frameUntil(all, [&] { return allConnected(all); })) << describe(all);
    a.app().engagement = 1;
    a.press(450, 420, ' ');
    ASSERT_TRUE(frameUntil(all, [&] { return caughtUp(server_, all, 1); }));
    a.press(450, 420, ' ');
    ASSERT_TRUE(frameUntil(all, [&] {
        return a.applier().counts().applied == 2 && caughtUp(server_, all, 1);
    })) << describe(all);
    a.sharing().storeSnapshotNow();
    ASSERT_TRUE(frameUntil(all, [&] {
        return !server_.command({"HGET", "garden:test:snapshot", "position"}).empty();
    })) << describe(all);
    // As if floating point had gone another way on c.
    c.app().growTreeByChance(0, AffectScores{0.5f, 1, 0.5f});
    ASSERT_NE(c.gardenBytes(), a.gardenBytes());

    a.sharing().publishDigestNow();
    b.sharing().publishDigestNow();
    ASSERT_TRUE(frameUntil(all, [&] {
        return server_.command({"HLEN", "garden:test:digests"}) == "2";
    }));
    c.sharing().publishDigestNow();
    ASSERT_TRUE(frameUntil(all, [&] { return c.sharing().heals() == 1; })) << describe(all);
    ASSERT_TRUE(frameUntil(all, [&] { return c.gardenBytes() == a.gardenBytes(); }))
        << describe(all);
    EXPECT_NE(c.takeNotes().find("differs from the majority"), std::string::npos);
    EXPECT_EQ(a.sharing().heals() + b.sharing().heals(), 0u);
}

TEST_F(SharedOverRedis, HostileEntriesAreSkippedAlikeAndNeverSplitTheStations) {
    LinkedStation a(server_, "a"), b(server_, "b");
    const std::vector<LinkedStation*> all{&a, &b};
    ASSERT_TRUE(frameUntil(all, [&] { return allConnected(all); })) << describe(all);
    const std::string key = "garden:test:events";
    std::vector<std::string> manyFields{"XADD", key, "*"};
    for (int i = 0; i < 200; ++i) {
        manyFields.push_back("f" + std::to_string(i));
        manyFields.push_back("1");
    }
    const std::vector<std::vector<std::string>> hostile = {
        {"XADD", key, "*", "v", "1"},
        manyFields,
        {"XADD", key, "*", "v", "1",  "op", "plant", "st", "h",  "x", std::string(100000, '9'),
         "y",    "0", "z", "0", "ex", "0",  "en",    "0",  "va", "0"},
        {"XADD", key, "*", "v", "1",  "op", "plant", "st", "h",  "x", "nan",
         "y",    "0", "z", "0", "ex", "0",  "en",    "0",  "va", "0"},
        {"XADD", key,  "*", "v", "1", "op", "plant", "st", std::string("\0\xff", 2),
         "x",    "0",  "y", "0", "z", "0",  "ex",    "0",  "en",
         "0",    "va", "0"},
        {"XADD", key, "*", "v", "1", "op", "grow", "st", "h", "tree", "1-1", "ex", "1", "en", "1",
         "va", "1"},
        {"XADD", key, "*", "v", "1", "op", "remove", "st", "h", "tree",
         "18446744073709551615-18446744073709551615"},
    };
    for (const auto& entry : hostile) {
        EXPECT_FALSE(server_.command(entry).empty());
    }
    // A flood of valid plantings from one station, far over its rate.
    for (int i = 0; i < 60; ++i) {
        server_.command(
            {"XADD", key, "*", "v", "1",  "op",  "plant", "st",  "flood", "x",  std::to_string(i),
             "y",    "0", "z", "0", "ex", "0.5", "en",    "0.5", "va",    "0.5"});
    }
    a.press(512, 600, ' ');
    ASSERT_TRUE(frameUntil(all, [&] {
        return a.applier().counts().applied > 0 &&
               b.applier().position() == a.applier().position() &&
               a.applier().counts().applied + a.applier().counts().bad +
                       a.applier().counts().overLimit + a.applier().counts().noSuchTree ==
                   hostile.size() + 61;
    })) << describe(all);
    for (LinkedStation* station : all) {
        const auto& counts = station->applier().counts();
        EXPECT_EQ(counts.bad, 5u);
        EXPECT_EQ(counts.noSuchTree, 2u);
        EXPECT_GE(counts.overLimit, 60u - 3 * StationRateLimit::kPerSecond);
        EXPECT_EQ(counts.applied + counts.overLimit, 61u);
    }
    EXPECT_EQ(a.applier().counts().overLimit, b.applier().counts().overLimit);
    expectSameGarden(all);
}
