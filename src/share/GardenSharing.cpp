// A station of a shared garden: presses out, entries in, snapshots and digests.
#include "GardenSharing.h"

#include <memory>
#include <utility>

#include "GardenDigest.h"
#include "StoredSnapshotTake.h"
#include "testApp.h"

// link_ is built from settings_.address, so settings_ has to stay declared before link_ in the
// class: members are initialised in that order.
GardenSharing::GardenSharing(testApp& app, SharingSettings settings, std::ostream& notes)
    : app_(app),
      settings_(std::move(settings)),
      notes_(notes),
      link_(settings_.address),
      applier_(app) {
    app_.routeEditsTo(this);
}

// The route is taken back first, so that the app cannot send a press to an object that is going
// away; then the link's threads are joined.
GardenSharing::~GardenSharing() {
    app_.routeEditsTo(nullptr);
    link_.stop();
}

// Both timers begin now, so the first digest comes one full digestInterval later and not in the
// first frame.
void GardenSharing::start() {
    started_ = true;
    applier_.start();
    lastSnapshot_ = lastDigest_ = Clock::now();
    link_.start();
}

bool GardenSharing::mayPublish() {
    if (settings_.viewOnly) {
        notes_ << "garden: share: this station only views the garden (--share-view-only): the "
                  "press is not published\n";
        return false;
    }
    if (!link_.connected()) {
        notes_ << "garden: share: not connected to the broker: the press is dropped, not kept "
                  "(the garden changes only from the shared stream, and a press published "
                  "later would land long after the visitor made it)\n";
        return false;
    }
    return true;
}

void GardenSharing::plantPressed(const ofVec3f& groundPoint, const AffectScores& scores) {
    if (!mayPublish()) {
        return;
    }
    ShareEvent event;
    event.kind = ShareEvent::Kind::plant;
    event.station = settings_.station;
    event.x = groundPoint.x;
    event.y = groundPoint.y;
    event.z = groundPoint.z;
    event.excitement = scores.excitement;
    event.engagement = scores.engagement;
    event.valence = scores.valence;
    link_.publish(encodeShareEvent(event));
}

void GardenSharing::growPressed(size_t treeIndex, const AffectScores& scores) {
    // The index is checked before mayPublish, so a press on a tree the applier does not know ends
    // silently, without a note. The event carries the tree's id, not its index.
    if (treeIndex >= applier_.treeIds().size() || !mayPublish()) {
        return;
    }
    ShareEvent event;
    event.kind = ShareEvent::Kind::grow;
    event.station = settings_.station;
    event.tree = applier_.treeId(treeIndex);
    event.excitement = scores.excitement;
    event.engagement = scores.engagement;
    event.valence = scores.valence;
    link_.publish(encodeShareEvent(event));
}

void GardenSharing::removeReleased(size_t treeIndex) {
    if (treeIndex >= applier_.treeIds().size() || !mayPublish()) {
        return;
    }
    ShareEvent event;
    event.kind = ShareEvent::Kind::remove;
    event.station = settings_.station;
    event.tree = applier_.treeId(treeIndex);
    link_.publish(encodeShareEvent(event));
}

void GardenSharing::frameStarted() {
    if (!started_) {
        start();  // after setup, once the kit has seeded the garden's stream
    }
    step(Clock::now());
}

void GardenSharing::step(Clock::time_point now) {
    for (const std::string& line : link_.takeNotes()) {
        notes_ << line << "\n";
    }
    link_.takeArrivals(arrivals_);
    size_t taken = 0;
    // Snapshots and entries share one queue and one allowance. With the default of 256, 600
    // arrivals take three frames (256, 256, 88), and in the first two the function returns before
    // the snapshot and digest work below.
    while (!arrivals_.empty() && taken < settings_.entriesPerFrame) {
        RedisLink::Arrival arrival = std::move(arrivals_.front());
        arrivals_.pop_front();
        ++taken;
        if (takenObserver_) {
            takenObserver_(arrival);
        }
        if (arrival.snapshot) {
            takeSnapshot(*arrival.snapshot);
        } else if (arrival.entry) {
            const RedisLink::Entry& entry = *arrival.entry;
            const auto outcome = applier_.apply(entry.id, entry.fields, entry.tooLarge);
            // A bad entry is reported to this observer too; only one that was already here is left
            // out.
            if (appliedObserver_ && outcome != SharedGardenApplier::Outcome::alreadyHere) {
                appliedObserver_(entry.id);
            }
            if (outcome == SharedGardenApplier::Outcome::bad) {
                // One line per bad entry would let a hostile station flood the console.
                const uint64_t bad = applier_.counts().bad;
                // True when bad is a power of two, so 1000 bad entries give ten lines: at 1, 2, 4
                // and so on up to 512.
                if ((bad & (bad - 1)) == 0) {
                    notes_ << "garden: share: skipped a bad event at " << entry.id.text() << " ("
                           << applier_.lastError() << "); " << bad << " skipped so far\n";
                }
            }
        }
    }
    for (const RedisLink::DigestVerdict& verdict : link_.takeVerdicts()) {
        takeVerdict(verdict);
    }
    if (!arrivals_.empty()) {
        return;  // catching up: snapshots and digests wait
    }
    const uint64_t applied = applier_.counts().applied;
    const bool changed = snapshotPosition_ < applier_.position();
    // A view-only station publishes no events and stores no snapshots; its digest is checked.
    if (!settings_.viewOnly && !healing_ && changed &&
        (applied - appliedAtSnapshot_ >= settings_.snapshotEvery ||
         now - lastSnapshot_ >= settings_.snapshotInterval)) {
        storeSnapshotNow();
        lastSnapshot_ = now;
    }
    if (now - lastDigest_ >= settings_.digestInterval) {
        publishDigestNow();
        lastDigest_ = now;
    }
}

// The writer thread shares this copy, so it must not be changed once it is handed over. The marks
// move when the snapshot is queued, not when the broker has taken it.
void GardenSharing::storeSnapshotNow() {
    auto snapshot = std::make_shared<SharedSnapshot>(applier_.snapshot());
    snapshotPosition_ = snapshot->position;
    appliedAtSnapshot_ = applier_.counts().applied;
    link_.storeSnapshot(std::move(snapshot));
}

void GardenSharing::publishDigestNow() {
    // Position and digest are read from one snapshot, so they describe the same moment of the
    // garden.
    const SharedSnapshot snapshot = applier_.snapshot();
    link_.publishDigest(settings_.station, snapshot.position,
                        gardenDigest(snapshot.garden, snapshot.treeIds));
}

// A snapshot that is not taken leaves the marks and healing_ as they were. One that is taken is
// already at the broker, so the marks move up to it and it is not stored again.
void GardenSharing::takeSnapshot(RedisLink::SnapshotArrival& arrival) {
    if (!takeStoredSnapshot(applier_, arrival.fields, arrival.heal, notes_)) {
        return;
    }
    snapshotPosition_ = applier_.position();
    appliedAtSnapshot_ = applier_.counts().applied;
    healing_ = false;
}

// Digests compare only at equal positions, so a verdict that arrives after the garden has moved on
// is dropped. agreeing includes this station's own vote: 1 against 2 heals, while a tie such as 1
// against 1 changes nothing.
void GardenSharing::takeVerdict(const RedisLink::DigestVerdict& verdict) {
    if (verdict.position != applier_.position() || verdict.mostOther <= verdict.agreeing) {
        return;
    }
    ++heals_;
    healing_ = true;  // stores no snapshot of a garden the others disagree with
    notes_ << "garden: share: this garden differs from the majority at position "
           << verdict.position.text() << " (" << verdict.agreeing << " station(s) agree with it, "
           << verdict.mostOther << " with another garden); healing from the latest snapshot\n";
    link_.requestHeal();
}
