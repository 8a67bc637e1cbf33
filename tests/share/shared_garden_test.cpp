// Gardens fed the same stream entries grow the same trees: the same printed lines and the same
// garden file bytes, whatever each station drew or did before; a station that joins late from
// a snapshot goes on in step; bad, unknown and over-rate entries are skipped alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessWorld.h"
#include "RandomDraw.h"
#include "SharedEntries.h"
#include "SharedStation.h"

namespace {

void feed(SharedStation& station, const std::vector<Fed>& entries, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        station.applier().apply(entries[i].id, entries[i].fields, false);
    }
}

}  // namespace

TEST(SharedGarden, StationsFedTheSameEntriesGrowTheSameGarden) {
    HeadlessWorld world(1234);
    const std::vector<Fed> entries = gardenSession();
    SharedStation a;
    SharedStation b;
    // What a station drew before must not matter.
    for (int i = 0; i < 1000; ++i) {
        randomDraw();
    }
    b.app().camera.setPosition(400, 10, 0);
    b.app().excitement = 0.9f;
    feed(a, entries, 0, entries.size());
    const std::string linesA = a.takePrinted();
    for (int i = 0; i < 77; ++i) {
        randomDraw();
    }
    feed(b, entries, 0, entries.size());
    const std::string linesB = b.takePrinted();

    EXPECT_EQ(linesA, linesB);
    EXPECT_GT(linesA.size(), 1000u);
    EXPECT_EQ(a.gardenBytes(), b.gardenBytes());
    ASSERT_EQ(a.app().trees.size(), 2u);  // the second planting was removed
    EXPECT_EQ(a.applier().treeIds(),
              (std::vector<StreamId>{{1734480000000, 0}, {1734480000100, 1}}));
    for (SharedStation* station : {&a, &b}) {
        const auto& counts = station->applier().counts();
        EXPECT_EQ(counts.bad, 1u);
        EXPECT_EQ(counts.noSuchTree, 2u);  // the unknown tree and the removed one
        EXPECT_EQ(counts.overLimit, 40u - StationRateLimit::kPerSecond);
    }
    // Entries taken again (a reconnection reads from where it stopped) change nothing.
    feed(b, entries, entries.size() - 10, entries.size());
    EXPECT_EQ(b.takePrinted(), "");
    EXPECT_EQ(a.gardenBytes(), b.gardenBytes());
}

TEST(SharedGarden, AStationJoiningFromASnapshotGoesOnInStep) {
    HeadlessWorld world(99);
    const std::vector<Fed> entries = gardenSession();
    for (size_t cut : {size_t{3}, size_t{20}, entries.size() - 5}) {
        SharedStation early;
        feed(early, entries, 0, cut);
        SnapshotFields fields;
        std::string error;
        ASSERT_TRUE(encodeSharedSnapshot(early.applier().snapshot(), fields, error)) << error;
        early.takePrinted();

        SharedStation late;
        SharedSnapshot snapshot;
        ASSERT_TRUE(decodeSharedSnapshot(fields, snapshot, error)) << error;
        ASSERT_TRUE(late.applier().adopt(snapshot));
        EXPECT_EQ(late.app().trees.size(), early.app().trees.size());
        EXPECT_EQ(late.gardenBytes(), early.gardenBytes()) << cut;

        feed(early, entries, cut, entries.size());
        feed(late, entries, 0, entries.size());  // the first `cut` are behind the snapshot
        EXPECT_EQ(late.takePrinted(), early.takePrinted()) << cut;
        EXPECT_EQ(late.gardenBytes(), early.gardenBytes()) << cut;
    }
}

TEST(SharedGarden, ABadSnapshotIsRefusedWithAReason) {
    HeadlessWorld world(5);
    SharedStation station;
    feed(station, gardenSession(), 0, 3);
    SnapshotFields good;
    std::string error;
    ASSERT_TRUE(encodeSharedSnapshot(station.applier().snapshot(), good, error));
    struct Case {
        const char* what;
        SnapshotFields fields;
    };
    std::vector<Case> cases;
    auto change = [&](const char* what, auto edit) {
        SnapshotFields fields = good;
        edit(fields);
        cases.push_back({what, fields});
    };
    change("no position", [](SnapshotFields& f) { f.position.clear(); });
    change("position before a tree", [](SnapshotFields& f) { f.position = "1-0"; });
    change("one name too few", [](SnapshotFields& f) { f.trees = "1734480000000-0"; });
    change("names out of order",
           [](SnapshotFields& f) { f.trees = "1734480000100-1 1734480000000-0 1734480000100-0"; });
    change("a name that is not a position", [](SnapshotFields& f) { f.trees += "x-1"; });
    change("garden cut short", [](SnapshotFields& f) { f.garden.resize(f.garden.size() / 2); });
    change("garden empty", [](SnapshotFields& f) { f.garden.clear(); });
    for (const Case& c : cases) {
        SharedSnapshot snapshot;
        EXPECT_FALSE(decodeSharedSnapshot(c.fields, snapshot, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    SharedSnapshot snapshot;
    ASSERT_TRUE(decodeSharedSnapshot(good, snapshot, error)) << error;
    snapshot.limits = "not counts";
    EXPECT_FALSE(station.applier().adopt(snapshot));
    EXPECT_EQ(station.app().trees.size(), 3u);
}
