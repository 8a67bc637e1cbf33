// The shared garden's event format: what goes out reads back the same, and every kind of bad
// entry is refused with a reason, never a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "ShareEvent.h"
#include "StationRateLimit.h"
#include "StreamId.h"

namespace {

ShareEvent plantAt(float x, float y, float z) {
    ShareEvent event;
    event.kind = ShareEvent::Kind::plant;
    event.station = "desk-1";
    event.x = x;
    event.y = y;
    event.z = z;
    event.excitement = 0.1f;
    event.engagement = 1.f / 3.f;
    event.valence = 0.7f;
    return event;
}

StreamFields plantFields() {
    return encodeShareEvent(plantAt(12.5f, 0, -3));
}

// The fields with `name` set to `value` (added when missing, removed when value is null).
StreamFields with(StreamFields fields, const std::string& name, const char* value) {
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it->first == name) {
            if (value == nullptr) {
                fields.erase(it);
            } else {
                it->second = value;
            }
            return fields;
        }
    }
    if (value != nullptr) {
        fields.emplace_back(name, value);
    }
    return fields;
}

}  // namespace

TEST(ShareEvent, EveryKindReadsBackBitForBit) {
    ShareEvent grow;
    grow.kind = ShareEvent::Kind::grow;
    grow.station = "wall.A_2";
    grow.tree = StreamId{1734480000123, 7};
    grow.excitement = 1;
    grow.engagement = 0;
    grow.valence = std::nextafter(0.7f, 1.f);
    ShareEvent remove;
    remove.kind = ShareEvent::Kind::remove;
    remove.station = std::string(32, 'z');
    remove.tree = StreamId{1, 0};
    const ShareEvent events[] = {plantAt(-5000, -1, 2500), plantAt(4999.999f, 1e-7f, -0.f),
                                 plantAt(0.1f, 0, 0.3f), grow, remove};
    for (const ShareEvent& sent : events) {
        ShareEvent read;
        std::string error;
        ASSERT_TRUE(decodeShareEvent(encodeShareEvent(sent), false, read, error)) << error;
        EXPECT_EQ(read.kind, sent.kind);
        EXPECT_EQ(read.station, sent.station);
        EXPECT_EQ(read.tree, sent.tree);
        for (auto [a, b] : {std::pair{read.x, sent.x},
                            {read.y, sent.y},
                            {read.z, sent.z},
                            {read.excitement, sent.excitement},
                            {read.engagement, sent.engagement},
                            {read.valence, sent.valence}}) {
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << a << " " << b;
        }
    }
}

TEST(ShareEvent, BadEntriesAreRefusedWithAReason) {
    const StreamFields plant = plantFields();
    ShareEvent grow;
    grow.kind = ShareEvent::Kind::grow;
    grow.station = "s";
    grow.tree = StreamId{5, 5};
    const StreamFields growFields = encodeShareEvent(grow);
    StreamFields tooMany = plant;
    for (int i = 0; i < 12; ++i) {
        tooMany.emplace_back("x" + std::to_string(i), "1");
    }
    StreamFields repeated = plant;
    repeated.emplace_back("x", "1");
    struct Case {
        const char* what;
        StreamFields fields;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", {}, "no field v"},
        {"too many fields", tooMany, "entry too large"},
        {"repeated field", repeated, "field repeated"},
        {"unknown field", with(plant, "zz", "1"), "unknown field"},
        {"long name", with(plant, "abcdefghi", "1"), "field too long"},
        {"long value", with(plant, "x", std::string(49, '1').c_str()), "field too long"},
        {"other version", with(plant, "v", "2"), "unknown version"},
        {"no op", with(plant, "op", nullptr), "no field op"},
        {"unknown op", with(plant, "op", "burn"), "unknown op"},
        {"no station", with(plant, "st", nullptr), "no field st"},
        {"empty station", with(plant, "st", ""), "bad station name"},
        {"station with space", with(plant, "st", "a b"), "bad station name"},
        {"station too long", with(plant, "st", std::string(33, 'a').c_str()), "bad station name"},
        {"no x", with(plant, "x", nullptr), "no field x"},
        {"x beyond the ground", with(plant, "x", "5000.5"), "field x is not a number in range"},
        {"z beyond the ground", with(plant, "z", "-2500.01"), "field z is not a number in range"},
        {"y off the plane", with(plant, "y", "2"), "field y is not a number in range"},
        {"x not a number", with(plant, "x", "nan"), "field x is not a number in range"},
        {"x infinite", with(plant, "x", "inf"), "field x is not a number in range"},
        {"x overflows", with(plant, "x", "1e39"), "field x is not a number in range"},
        {"x in hex", with(plant, "x", "0x10"), "field x is not a number in range"},
        {"x with space", with(plant, "x", " 1"), "field x is not a number in range"},
        {"x empty", with(plant, "x", ""), "field x is not a number in range"},
        {"x trailing text", with(plant, "x", "1.5m"), "field x is not a number in range"},
        {"score above 1", with(plant, "en", "1.0001"), "field en is not a number in range"},
        {"score below 0", with(plant, "va", "-0.1"), "field va is not a number in range"},
        {"plant with a tree", with(plant, "tree", "1-1"), "field not used by this op"},
        {"grow without tree", with(growFields, "tree", nullptr), "no field tree"},
        {"grow of tree 0-0", with(growFields, "tree", "0-0"), "bad tree name"},
        {"grow of tree -1", with(growFields, "tree", "-1"), "bad tree name"},
        {"grow of a huge tree name", with(growFields, "tree", "99999999999999999999-1"),
         "bad tree name"},
        {"grow with a point", with(growFields, "x", "1"), "field not used by this op"},
        {"remove with scores", with(with(growFields, "op", "remove"), "ex", "0"),
         "field not used by this op"},
    };
    for (const Case& c : cases) {
        ShareEvent event;
        std::string error;
        EXPECT_FALSE(decodeShareEvent(c.fields, false, event, error)) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
    }
    ShareEvent event;
    std::string error;
    EXPECT_FALSE(decodeShareEvent(plant, true, event, error));
    EXPECT_EQ(error, "entry too large");
}

TEST(StreamIdText, OnlyTwoBoundedNumbersAreAPosition) {
    struct Case {
        const char* text;
        bool valid;
        StreamId id;
    };
    const Case cases[] = {
        {"0-0", true, {0, 0}},
        {"1734480000000-12", true, {1734480000000, 12}},
        {"18446744073709551615-18446744073709551615", true, {UINT64_MAX, UINT64_MAX}},
        {"18446744073709551616-0", false, {}},
        {"1-", false, {}},
        {"-1", false, {}},
        {"1", false, {}},
        {"1-2-3", false, {}},
        {"+1-2", false, {}},
        {"1 -2", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        const auto id = parseStreamId(c.text);
        ASSERT_EQ(id.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(*id, c.id) << c.text;
            EXPECT_EQ(id->text(), c.text);
        }
    }
    EXPECT_LT((StreamId{1, 9}), (StreamId{2, 0}));
    EXPECT_LT((StreamId{2, 0}), (StreamId{2, 1}));
}

TEST(StationRateLimit, CountsEachStationPerSecondOfTheStreamClock) {
    StationRateLimit limit;
    for (uint32_t i = 0; i < StationRateLimit::kPerSecond; ++i) {
        EXPECT_TRUE(limit.admit("a", StreamId{5000 + i, 0}));
    }
    EXPECT_FALSE(limit.admit("a", StreamId{5999, 0}));  // over, within the same second
    EXPECT_TRUE(limit.admit("b", StreamId{5999, 1}));   // another station is not held back
    EXPECT_TRUE(limit.admit("a", StreamId{6000, 0}));   // a new second

    // A station that joins late takes the counts over and decides the same.
    StationRateLimit joined;
    ASSERT_TRUE(joined.restore(limit.text()));
    for (uint32_t i = 1; i < StationRateLimit::kPerSecond; ++i) {
        EXPECT_TRUE(joined.admit("a", StreamId{6001, i}));
        EXPECT_TRUE(limit.admit("a", StreamId{6001, i}));
    }
    EXPECT_FALSE(joined.admit("a", StreamId{6002, 0}));
    EXPECT_FALSE(limit.admit("a", StreamId{6002, 0}));

    for (const char* bad :
         {"a 1\n", "a 1 2 3\n", "a b c\n", "bad name 1 2\n", "a 1 21\n", "a 1 1\na 2 2\n"}) {
        StationRateLimit other;
        EXPECT_FALSE(other.restore(bad)) << bad;
    }
}

TEST(StationRateLimit, ManyStationsAreBoundedAndForgottenAfterTheirSecond) {
    StationRateLimit limit;
    for (size_t i = 0; i < StationRateLimit::kMaxStations; ++i) {
        EXPECT_TRUE(limit.admit("s" + std::to_string(i), StreamId{1000, i}));
    }
    EXPECT_FALSE(limit.admit("late", StreamId{1500, 0}));
    EXPECT_TRUE(limit.admit("late", StreamId{2000, 0}));  // the old second's stations go
}
