// Stream entries for tests of a shared garden: events built field by field, and a session of
// three stations planting, growing and removing, with entries every station must skip.
#pragma once

#include <vector>

#include "ShareEvent.h"
#include "StreamId.h"

struct Fed {
    StreamId id;
    StreamFields fields;
};

inline ShareEvent plant(const char* station, float x, float z, float ex, float en, float va) {
    ShareEvent event;
    event.kind = ShareEvent::Kind::plant;
    event.station = station;
    event.x = x;
    event.z = z;
    event.excitement = ex;
    event.engagement = en;
    event.valence = va;
    return event;
}

inline ShareEvent onTree(ShareEvent::Kind kind, const char* station, StreamId tree, float ex = 0.9f,
                         float en = 1, float va = 0.2f) {
    ShareEvent event;
    event.kind = kind;
    event.station = station;
    event.tree = tree;
    event.excitement = ex;
    event.engagement = en;
    event.valence = va;
    return event;
}

// Three stations planting, growing (tall and branching trees), removing one tree, and a
// few entries every station must skip.
inline std::vector<Fed> gardenSession() {
    using Kind = ShareEvent::Kind;
    const StreamId first{1734480000000, 0}, second{1734480000100, 0}, third{1734480000100, 1};
    std::vector<Fed> entries = {
        {first, encodeShareEvent(plant("a", 0, -20, 0.6f, 0.2f, 0.8f))},
        {second, encodeShareEvent(plant("b", 30, 10, 0.9f, 0.9f, 0.1f))},
        {third, encodeShareEvent(plant("c", 30, 10, 0.3f, 0.5f, 0.45f))},
        {{1734480000200, 0}, {{"v", "1"}, {"op", "plant"}}},  // bad: skipped by all
        {{1734480000300, 0}, encodeShareEvent(onTree(Kind::grow, "c", StreamId{9, 9}))},
    };
    uint64_t ms = 1734480001000;
    for (int step = 0; step < 12; ++step) {
        entries.push_back(
            {{ms, 0},
             encodeShareEvent(onTree(Kind::grow, "a", first, 0.7f, 0.3f, 0.35f + 0.05f * step))});
        entries.push_back({{ms, 1}, encodeShareEvent(onTree(Kind::grow, "b", second))});
        entries.push_back(
            {{ms, 2}, encodeShareEvent(onTree(Kind::grow, "c", third, 0.5f, 0.5f, 0.6f))});
        ms += 1000;
    }
    entries.push_back({{ms, 0}, encodeShareEvent(onTree(Kind::remove, "b", second))});
    entries.push_back({{ms, 1}, encodeShareEvent(onTree(Kind::grow, "b", second))});  // gone
    // One station pressing far over its rate within one second of the stream's clock.
    for (uint64_t i = 0; i < 40; ++i) {
        entries.push_back(
            {{ms + 1000, i}, encodeShareEvent(onTree(Kind::grow, "c", third, 0.1f, 1, 0.9f))});
    }
    return entries;
}
