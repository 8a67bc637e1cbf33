// One growth step: every leaf sprouts one or two branches, deep inner nodes may add one.
//
// The step is made in three passes so that a large one can be shared with a second thread
// while every draw keeps its value and order:
//   plan   the draws and decisions alone, in order: how many branches each stretch of the
//          walk adds, and the generator's state where the second stretch begins;
//   build  each stretch places its branches into storage sized by the plan, from its own
//          copy of the generator (the two stretches on two threads for a large step);
//   tally  in branch order: height, sums and the two lines each branch prints.
#include "ofSimd.h"

#if OF_SIMD_X86
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <vector>

#include "ConsoleLines.h"
#include "RandomDraw.h"
#include "StepWorker.h"
#include "Tree.h"

namespace {
constexpr int kInnerBranchMinDepth = 10;  // inner nodes deeper than this may add a branch
constexpr int kColorDraws = 4;            // a drawn colour: three channels, then brightness

// The decisions compare a draw scaled to a double with a threshold; the scaling only grows
// with the draw, so each decision is "draw at least n" for one n, found once by bisection.
// Returns the smallest draw for which `holds` is true (kRandomMax + 1 if none).
template <class Condition>
int64_t firstDrawWhere(Condition holds) {
    int64_t low = 0, high = static_cast<int64_t>(kRandomMax) + 1;
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        if (holds(static_cast<int>(middle))) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// A branch placed at `depth` spreads out when depth > 10 + (5 draw / max - 5): always
// beyond depth 10, never up to depth 5, and in between for draws below a bound.
struct SpreadBounds {
    int64_t below[11];
    SpreadBounds() {
        for (int depth = 0; depth <= 10; ++depth) {
            below[depth] = firstDrawWhere([depth](int n) {
                return !(static_cast<double>(depth) > 10.0 + (n * 5.0 / kRandomMax - 5.0));
            });
        }
    }
    bool spreads(int depth, int draw) const {
        return depth > 10 || (depth >= 0 && draw < below[depth]);
    }
};
const SpreadBounds kSpread;
// A branch's raw draws: three for where it spreads to, three for its angles.
struct BranchDraws {
    int spread[3];
    int turn[3];
};
// Them scaled: 2n / max, n / max and 2n / max; 180n / max for each angle.
struct ScaledDraws {
    double spread[3];
    double turn[3];
};

// The six divisions two at a time where SSE2 is there: each lane is divided exactly as a lone
// division is, so the values are the same as one by one, at half the cost of the divider.
ScaledDraws scale(const BranchDraws& d) {
#if !OF_SIMD_X86
    const double max = kRandomMax;
    return ScaledDraws{{d.spread[0] * 2.0 / max, d.spread[1] / max, d.spread[2] * 2.0 / max},
                       {d.turn[0] * 180.0 / max, d.turn[1] * 180.0 / max, d.turn[2] * 180.0 / max}};
#else
    const __m128d max = _mm_set1_pd(kRandomMax);
    const auto both = [&](double first, double second) {
        return _mm_div_pd(_mm_set_pd(second, first), max);
    };
    const __m128d a = both(d.spread[0] * 2.0, d.spread[1]);
    const __m128d b = both(d.spread[2] * 2.0, d.turn[0] * 180.0);
    const __m128d c = both(d.turn[1] * 180.0, d.turn[2] * 180.0);
    const auto low = [](__m128d v) { return _mm_cvtsd_f64(v); };
    const auto high = [](__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); };
    return ScaledDraws{{low(a), high(a), low(b)}, {high(b), low(c), high(c)}};
#endif
}
// Brings in the pages of `rooms` a huge page at a time, sharing the pieces with any other
// thread calling it with the same `claimed`.
template <size_t kRooms>
void populateTogether(const std::pair<void*, size_t> (&rooms)[kRooms],
                      std::atomic<size_t>& claimed) {
    constexpr size_t kPiece = size_t{2} << 20;
    size_t piece = claimed.fetch_add(1, std::memory_order_relaxed);
    size_t skipped = 0;
    for (const auto& [begin, bytes] : rooms) {
        const size_t pieces = (bytes + kPiece - 1) / kPiece;
        while (piece < skipped + pieces) {
            const size_t done = (piece - skipped) * kPiece;
            of_growth_detail::populate(static_cast<char*>(begin) + done,
                                       std::min(kPiece, bytes - done));
            piece = claimed.fetch_add(1, std::memory_order_relaxed);
        }
        skipped += pieces;
    }
}
}  // namespace

struct Tree::GrowthContext {
    float valence, excitement, engagement;
    int64_t forkFrom;   // a leaf forks for draws from here on
    int64_t innerFrom;  // an inner node deep enough adds a branch for draws from here on
    int depth;          // of the walk's root
    // High moods give one colour without drawing: worked out once for the whole step.
    bool colorFixed;
    ofColor fixedColor;
};

struct Tree::StepCursor {
    ofRandomStream random;
    uint32_t node;                  // index of the next new node
    uint32_t record;                // index of the next record entry
    size_t walk;                    // index of the next entry of the next step's walk
    WalkStep* nextWalk;             // null while planning
    ofSphereInstance* spheresFrom;  // the sphere of node firstNew; null while planning
    uint32_t firstNew;
};

void Tree::newBranches(float valence, float excitement, float engagement, int depth,
                       Tree* /*root*/) {
    // Branch nodes are not Trees of their own, so only roots grow and every branch, record
    // entry and sum goes to this tree: a `root` other than this one would change nothing.
    if (full()) {
        return;
    }
    const auto forkThreshold = static_cast<double>(1.0f - excitement);
    const auto innerThreshold = static_cast<double>(engagement);
    GrowthContext step{valence,
                       excitement,
                       engagement,
                       firstDrawWhere([=](int n) { return n / kRandomMax > forkThreshold; }),
                       firstDrawWhere([=](int n) { return n / kRandomMax > innerThreshold; }),
                       depth,
                       false,
                       ofColor()};
    if (!colorTakesDraws(valence)) {
        step.fixedColor = sphereColor(step, 255, gardenRandom());  // draws nothing
        step.colorFixed = true;
    }

    const auto firstNew = static_cast<uint32_t>(nodes.size());
    const auto firstRecord = static_cast<uint32_t>(branchRecord.size());
    const size_t events = walk_.size();
    const bool shared = events >= sharedStepMinEvents_;
    ofRandomStream& random = gardenRandom();
    StepCursor first{random, firstNew, firstRecord, 0, nullptr, nullptr, firstNew};
    StepCursor plan = first;
    StepCursor second = first;  // where the build's second part starts
    size_t split = events;      // its first event; events when the build is not split
    bool roomLeft = true;
    if (!shared) {
        roomLeft = planEvents(step, 0, events, plan);
    } else {
        // Room for about what the last step added per event, its pages brought in before the
        // build: the build then takes no page faults.
        const auto expected = std::min(
            static_cast<size_t>(static_cast<float>(events) * branchesPerEvent_ * 1.125f) + 64,
            maxBranches + 1 - firstNew);
        spareWalk_.clear();
        const std::pair<void*, size_t> rooms[] = {
            nodes.roomFor(expected), treeMesh.roomFor(expected), branchRecord.roomFor(expected),
            spareWalk_.roomFor(events + expected)};
        // Both threads bring the pages in, the worker from the start and this thread once its
        // plan is made: pages left to the build would cost it more, fault by fault.
        std::atomic<size_t> claimed{0};
        const auto populateRooms = [&] { populateTogether(rooms, claimed); };
        StepWorker::shared().runBeside(
            [&] {
                split = planInStretches(step, plan, second, roomLeft);
                populateRooms();
            },
            populateRooms);
    }
    random = plan.random;
    branchesPerEvent_ = static_cast<float>(plan.node - firstNew) / static_cast<float>(events);

    // The next walk: a sprouted leaf becomes its new leaves followed by itself as an inner
    // node, an inner node's extra branch comes just before it. Its storage is the last
    // step's, kept: no fresh pages to fault in.
    ofGrowArray<WalkStep> next;
    next.swap(spareWalk_);
    next.clear();
    first.nextWalk = second.nextWalk = next.extend(plan.walk);
    nodes.extend(plan.node - firstNew);
    first.spheresFrom = second.spheresFrom = treeMesh.extend(plan.node - firstNew);
    branchRecord.extend(plan.record - firstRecord);

    // A step that fills the tree stops where the plan stopped, in either stretch: the build
    // makes the same decisions. The tree never grows again, so its walk is not needed.
    if (split == events) {
        takeEvents<true>(step, 0, events, first);
    } else {
        StepWorker::shared().runBeside([&] { takeEvents<true>(step, 0, split, first); },
                                       [&] { takeEvents<true>(step, split, events, second); });
    }
    if (roomLeft) {
        walk_.swap(next);
    }
    spareWalk_.swap(next);
    tallyNewBranches(step, firstNew, firstRecord);
}

size_t Tree::planInStretches(const GrowthContext& step, StepCursor& plan, StepCursor& second,
                             bool& roomLeft) {
    // The build splits at one of these marks, where the plan stood at an eighth, a quarter
    // ... of the events; the second part starts from its copy of the plan's cursor.
    const size_t events = walk_.size();
    const uint32_t firstNew = plan.firstNew;
    std::vector<StepCursor> marks;
    marks.reserve(kPlanMarks);
    roomLeft = true;
    while (marks.size() < kPlanMarks && roomLeft) {
        const size_t stretch = marks.size();
        marks.push_back(plan);
        roomLeft = planEvents(step, stretch * events / kPlanMarks,
                              (stretch + 1) * events / kPlanMarks, plan);
    }
    // Half the work on each side: an event and a new branch cost about the same. Every
    // stretch before a mark fitted (the last one planned may have filled the tree), so the
    // first part never fills the tree.
    const auto workAt = [&](size_t mark, const StepCursor& at) {
        return mark * events / kPlanMarks + (at.node - firstNew);
    };
    const size_t total = workAt(marks.size(), plan);
    const auto gap = [&](size_t mark) {
        const size_t twice = 2 * workAt(mark, marks[mark]);
        return twice > total ? twice - total : total - twice;
    };
    size_t best = 0;
    for (size_t mark = 1; mark < marks.size(); ++mark) {
        if (best == 0 || gap(mark) < gap(best)) {
            best = mark;
        }
    }
    if (best == 0) {
        return events;
    }
    second = marks[best];
    return best * events / kPlanMarks;
}

bool Tree::planEvents(const GrowthContext& step, size_t first, size_t end, StepCursor& at) {
    // Most events are decided from the generator's batch, read in place: no test per draw.
    // An event near the end of a batch, or where the tree may fill up, goes the plain way.
    constexpr int kMostDraws = 1 + 2 * (1 + 3 + 3 + kColorDraws);     // a leaf that forks
    const int branchDraws = 1 + (step.colorFixed ? 0 : kColorDraws);  // placing, colour
    // A leaf's branch also draws its angles; one from an inner node always spreads.
    const int leafBranchDraws = branchDraws + 3;
    const int innerBranchDraws = branchDraws + 3;
    // Where a leaf's branch spreads, by depth: never above the root, always beyond 10.
    int64_t spreadBelow[13];
    spreadBelow[0] = 0;
    std::copy(std::begin(kSpread.below), std::end(kSpread.below), spreadBelow + 1);
    spreadBelow[12] = static_cast<int64_t>(kRandomMax) + 1;
    const auto spreadBound = [&](int depth) { return spreadBelow[std::clamp(depth, -1, 11) + 1]; };

    uint32_t node = at.node, record = at.record;
    size_t walk = at.walk;
    // The draws are read through a pointer of their own, so the position is not stored and
    // read back between events.
    const uint32_t* draws = drawsAhead(at.random);
    const uint32_t* drawsEnd = draws + drawsLeft(at.random);
    const auto handBack = [&] {
        takeDraws(at.random, static_cast<int>(draws - drawsAhead(at.random)));
        at.node = node;
        at.record = record;
        at.walk = walk;
    };
    for (size_t i = first; i < end; ++i) {
        const WalkStep event = walk_[i];
        if (drawsEnd - draws < kMostDraws || node + 1 > maxBranches) {
            handBack();
            if (!takeEvents<false>(step, i, i + 1, at)) {
                return false;
            }
            node = at.node;
            record = at.record;
            walk = at.walk;
            draws = drawsAhead(at.random);
            drawsEnd = draws + drawsLeft(at.random);
            continue;
        }
        // Both kinds are worked out and one is kept, each from draws at fixed places (the
        // second branch's spread draw comes after three more when the first spreads): the
        // kind and the decisions follow the draws, and a mispredicted branch or a load
        // waiting for another costs more than the arithmetic.
        const int depth = step.depth + static_cast<int>(event.depth());
        const int64_t bound = spreadBound(depth);
        const auto value = [&](int index) {
            return static_cast<int64_t>(drawnValue(draws[index]));
        };
        const int64_t decider = value(0);
        const int one = 1 + leafBranchDraws + (value(1) < bound ? 3 : 0);
        const int64_t secondSpreadDraw =
            one == 1 + leafBranchDraws ? value(1 + leafBranchDraws) : value(4 + leafBranchDraws);
        const int two = one + leafBranchDraws + (secondSpreadDraw < bound ? 3 : 0);
        const bool forks = decider >= step.forkFrom;
        const bool adds = decider >= step.innerFrom && depth > kInnerBranchMinDepth;
        const bool inner = event.inner();
        const uint32_t added = inner ? (adds ? 1 : 0) : (forks ? 2 : 1);
        node += added;
        record += inner ? 0 : added;
        walk += added + 1;
        draws += inner ? 1 + (adds ? innerBranchDraws : 0) : (forks ? two : one);
    }
    handBack();
    return true;
}

template <bool kBuild>
bool Tree::takeEvents(const GrowthContext& step, size_t first, size_t end, StepCursor& at) {
    constexpr size_t kLookAhead = 16;
    for (size_t i = first; i < end; ++i) {
        const WalkStep event = walk_[i];
        if constexpr (kBuild) {
            if (i + kLookAhead < end && walk_[i + kLookAhead].node > 0) {
                __builtin_prefetch(&treeMesh[walk_[i + kLookAhead].node - 1]);
            }
        }
        const int depth = step.depth + static_cast<int>(event.depth());
        const uint32_t firstChild = at.node;
        if (event.inner()) {
            // The draw is made for every inner node, whatever its depth.
            const int draw = randomInt(at.random);
            if (draw >= step.innerFrom && depth > kInnerBranchMinDepth) {
                if (at.node > maxBranches) {
                    return false;
                }
                addBranch<kBuild>(step, at, event.node, depth, false);
            }
        } else {
            const int count = randomInt(at.random) >= step.forkFrom ? 2 : 1;
            for (int c = 0; c < count; ++c) {
                if (at.node > maxBranches) {
                    return false;
                }
                addBranch<kBuild>(step, at, event.node, depth, true);
            }
        }
        if constexpr (kBuild) {
            for (uint32_t child = firstChild; child < at.node; ++child) {
                at.nextWalk[at.walk++] = WalkStep{child, event.depth() + 1};
            }
            at.nextWalk[at.walk++] = WalkStep{event.node, event.depth() | WalkStep::kInner};
        } else {
            at.walk += at.node - firstChild + 1;
        }
    }
    return true;
}

template <bool kBuild>
void Tree::addBranch(const GrowthContext& step, StepCursor& at, uint32_t parent, int depth,
                     bool fromLeaf) {
    const bool spreads = kSpread.spreads(depth, randomInt(at.random));
    if constexpr (!kBuild) {
        skipDraws(at.random,
                  (spreads ? 3 : 0) + (fromLeaf ? 3 : 0) + (step.colorFixed ? 0 : kColorDraws));
    } else {
        // The draws in their order: where it spreads to, its angles, its colour.
        BranchDraws draws{};
        for (int i = 0; spreads && i < 3; ++i) {
            draws.spread[i] = randomInt(at.random);
        }
        for (int i = 0; fromLeaf && i < 3; ++i) {
            draws.turn[i] = randomInt(at.random);
        }
        const ofColor color = sphereColor(step, fromLeaf ? 200 : 255, at.random);
        const ScaledDraws scaled = scale(draws);
        const ofVec3f from = getNodePosition(parent);
        ofVec3f p = straightAbove(from);
        if (spreads) {
            // Low engagement spreads wide and low, high engagement tall and narrow.
            const double sideFactor = 0.7 + static_cast<double>((1 - step.engagement) * 2);
            const double upFactor = 0.7 + static_cast<double>(step.engagement * 2);
            const auto tx = static_cast<float>(scaled.spread[0] - 1.0);
            p.x = static_cast<float>(from.x + static_cast<double>(tx * 8) * sideFactor);
            const auto ty = static_cast<float>(scaled.spread[1] * 5.0);
            p.y = static_cast<float>(from.y + static_cast<double>(ty) * upFactor);
            const auto tz = static_cast<float>(scaled.spread[2]);
            p.z = static_cast<float>(from.z + static_cast<double>((tz - 1) * 8) * sideFactor);
        }
        ofVec3f angles;
        if (fromLeaf) {
            angles = ofVec3f(static_cast<float>(scaled.turn[0]), static_cast<float>(scaled.turn[1]),
                             static_cast<float>(scaled.turn[2]));
        }
        nodes[at.node] = BranchNode{angles, parent};
        at.spheresFrom[at.node - at.firstNew] = ofSphereInstance{p, color.packed()};
        if (fromLeaf) {
            branchRecord[at.record] = at.node;
        }
    }
    at.record += fromLeaf ? 1 : 0;
    ++at.node;
}

void Tree::tallyNewBranches(const GrowthContext& step, uint32_t firstNew, uint32_t firstRecord) {
    if (diagnostics_ == nullptr) {
        tallyQuietly(step, firstNew, firstRecord);
        return;
    }
    // A branch sprouted from a leaf is in the record: it prints before its height and sums
    // count. A branch added at an inner node counts in the sums first and never in the
    // height. The voice takes the last printed shape, as updateSoundAttributes after each
    // branch would leave it.
    uint32_t record = firstRecord;
    SoundShape last{};
    const ConsoleLines::Batch batch(diagnostics_);
    for (uint32_t node = firstNew; node < nodes.size(); ++node) {
        const bool fromLeaf = record < branchRecord.size() && branchRecord[record] == node;
        if (fromLeaf) {
            ++record;
            last = SoundShape{static_cast<int>(record), maxHeight, valenceSum, excitementSum};
            printBranchLines(last);
            const float y = treeMesh[node - 1].centre.y;
            if (y > maxHeight) {
                maxHeight = y;
            }
            valenceSum += step.valence;
            excitementSum += step.excitement;
        } else {
            valenceSum += step.valence;
            excitementSum += step.excitement;
            last = SoundShape{static_cast<int>(record), maxHeight, valenceSum, excitementSum};
            printBranchLines(last);
        }
    }
    if (firstNew < nodes.size()) {
        voice.setSoundParams(last.soundParams());
    }
}

void Tree::tallyQuietly(const GrowthContext& step, uint32_t firstNew, uint32_t firstRecord) {
    // The same outcome as the loop above without its lines: the height is a maximum, which
    // the order does not change, and every new branch adds the scores to the sums once.
    const auto end = static_cast<uint32_t>(nodes.size());
    if (firstNew == end) {
        return;
    }
    const auto records = static_cast<uint32_t>(branchRecord.size());
    const bool lastFromLeaf = records > firstRecord && branchRecord[records - 1] == end - 1;
    for (uint32_t r = firstRecord; r < records - (lastFromLeaf ? 1 : 0); ++r) {
        const float y = treeMesh[branchRecord[r] - 1].centre.y;
        if (y > maxHeight) {
            maxHeight = y;
        }
    }
    for (uint32_t node = firstNew; node < end - 1; ++node) {
        valenceSum += step.valence;
        excitementSum += step.excitement;
    }
    // The voice takes the shape the last branch would have printed.
    SoundShape last{static_cast<int>(records), maxHeight, valenceSum, excitementSum};
    if (lastFromLeaf) {
        maxHeight = std::max(maxHeight, treeMesh[end - 2].centre.y);
    } else {
        last.valenceSum += step.valence;
        last.excitementSum += step.excitement;
    }
    valenceSum += step.valence;
    excitementSum += step.excitement;
    voice.setSoundParams(last.soundParams());
}

ofColor Tree::sphereColor(const GrowthContext& step, int alpha, ofRandomStream& random) const {
    if (step.colorFixed) {
        ofColor c = step.fixedColor;
        c.a = static_cast<unsigned char>(alpha);
        return c;
    }
    const ofVec3f c = colorFor(step.valence, random);
    return ofColor::fromFloats(c.x * 255, c.y * 255, c.z * 255, static_cast<float>(alpha));
}
