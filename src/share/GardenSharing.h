// A station of a shared garden: the visitor's presses go out as events, and the garden changes
// only from the events read back, in stream order (SharedGardenApplier). Now and then it stores
// a snapshot for stations that join late and publishes a digest; when its digest differs from
// the majority's it says so on standard error and heals from the latest snapshot. Main thread,
// except the link's own threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <string>

#include "GardenEditRoute.h"
#include "RedisLink.h"
#include "ShareAddress.h"
#include "SharedGardenApplier.h"

class testApp;

struct SharingSettings {
    ShareAddress address;
    std::string station;    // this station's name in its events
    bool viewOnly = false;  // shows and sounds the garden, publishes nothing
    // A snapshot after this many events applied, or this long after the last while the
    // garden changed; a digest this often.
    uint64_t snapshotEvery = 500;
    std::chrono::milliseconds snapshotInterval{30000};
    std::chrono::milliseconds digestInterval{3000};
    // Entries applied per frame at most, the rest in the next frames.
    size_t entriesPerFrame = 256;
};

class GardenSharing : public GardenEditRoute {
public:
    using Clock = std::chrono::steady_clock;

    // Routes `app`'s presses here; notes go to `notes`. Starts at the first frame, or when
    // start() is called after app.setup().
    GardenSharing(testApp& app, SharingSettings settings, std::ostream& notes);
    ~GardenSharing() override;

    void start();

    void plantPressed(const ofVec3f& groundPoint, const AffectScores& scores) override;
    void growPressed(size_t treeIndex, const AffectScores& scores) override;
    void removeReleased(size_t treeIndex) override;
    void frameStarted() override;

    // Takes what arrived and applies it, and does what is due at `now`.
    void step(Clock::time_point now);
    void storeSnapshotNow();
    void publishDigestNow();

    // Called with each entry's position as it is applied (benchmarks measure the delay).
    void onApplied(std::function<void(const StreamId&)> observer) {
        appliedObserver_ = std::move(observer);
    }

    // Called with each entry and snapshot read from the broker, just before it is applied
    // (a session records them).
    void onTaken(std::function<void(const RedisLink::Arrival&)> observer) {
        takenObserver_ = std::move(observer);
    }

    const SharedGardenApplier& applier() const { return applier_; }
    RedisLink& link() { return link_; }
    uint64_t heals() const { return heals_; }

private:
    // False, after one line on the notes, when a press cannot go out.
    bool mayPublish();
    void takeSnapshot(RedisLink::SnapshotArrival& arrival);
    void takeVerdict(const RedisLink::DigestVerdict& verdict);

    testApp& app_;
    SharingSettings settings_;
    std::ostream& notes_;
    RedisLink link_;
    SharedGardenApplier applier_;
    std::deque<RedisLink::Arrival> arrivals_;
    uint64_t appliedAtSnapshot_ = 0;
    StreamId snapshotPosition_;
    Clock::time_point lastSnapshot_;
    Clock::time_point lastDigest_;
    uint64_t badReported_ = 0;
    uint64_t heals_ = 0;
    bool started_ = false;
    bool healing_ = false;  // outvoted, until the snapshot is taken
    std::function<void(const StreamId&)> appliedObserver_;
    std::function<void(const RedisLink::Arrival&)> takenObserver_;
};
