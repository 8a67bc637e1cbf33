// Recording and replaying what a shared garden's station takes from the broker.
#include "SharedSession.h"

#include <fstream>

#include "StoredSnapshotTake.h"
#include "testApp.h"

namespace {

// Larger than any garden file the garden writes (65536 trees).
constexpr std::streamoff kMaxSnapshotFileBytes = 1L << 30;

// The kind is left at its default, which load() reads as an entry. The flag has two meanings by
// kind: too large for an entry, heal for a snapshot.
SessionSharedTake entryTake(const RedisLink::Entry& entry) {
    SessionSharedTake take;
    take.position = entry.id.text();
    take.flag = entry.tooLarge;
    take.fields = entry.fields;
    return take;
}

// The garden's bytes are left out here; recordSharedTakes() hands them to the recorder beside the
// take.
SessionSharedTake snapshotTake(const RedisLink::SnapshotArrival& arrival) {
    SessionSharedTake take;
    take.kind = SessionSharedTake::Kind::Snapshot;
    take.flag = arrival.heal;
    take.position = arrival.fields.position;
    take.trees = arrival.fields.trees;
    take.limits = arrival.fields.limits;
    return take;
}

bool readSnapshotFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    // Opened at the end, so that tellg() gives the size at once.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    // Checked before the resize, so an oversized file is refused without allocating room for it.
    if (size < 0 || size > kMaxSnapshotFileBytes) {
        error = size < 0 ? "cannot read " + path : path + " is too large";
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    // A read that comes up short sets the stream's fail state, so a file that shrank since it was
    // measured is an error too.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

}  // namespace

// An arrival without a snapshot must hold an entry, which is dereferenced unchecked here;
// recordSharedTakes() tests for one before calling.
SessionSharedTake sessionTakeOf(const RedisLink::Arrival& arrival) {
    return arrival.snapshot ? snapshotTake(*arrival.snapshot) : entryTake(*arrival.entry);
}

void recordSharedTakes(GardenSharing& sharing, SessionRecorder& recorder) {
    recorder.recordSharedTakes();
    // The handler keeps a reference to the recorder, which must therefore live as long as the
    // handler can be called.
    sharing.onTaken([&recorder](const RedisLink::Arrival& arrival) {
        if (arrival.snapshot) {
            recorder.sharedSnapshotTaken(sessionTakeOf(arrival), arrival.snapshot->fields.garden);
        } else if (arrival.entry) {
            recorder.sharedEntryTaken(sessionTakeOf(arrival));
        }
    });
}

// The application holds a plain pointer to this object from here until the destructor takes it
// back, so the application must outlive the replay.
SharedSessionReplay::SharedSessionReplay(testApp& app, std::ostream& notes)
    : app_(app), notes_(notes), applier_(app) {
    app_.routeEditsTo(this);
}

SharedSessionReplay::~SharedSessionReplay() {
    app_.routeEditsTo(nullptr);
}

// Turns the recorded takes back into arrivals, all files read and all entry positions parsed
// before the replay begins. On failure frames_ holds only what was converted up to then.
bool SharedSessionReplay::load(const Session& session, const std::string& sessionPath,
                               std::string& error) {
    // One list per recorded frame, empty ones included, so that an index in frames_ is the frame's
    // number in the session.
    frames_.assign(session.frames.size(), {});
    for (size_t i = 0; i < session.frames.size(); ++i) {
        for (const SessionSharedTake& take : session.frames[i].sharedTakes) {
            RedisLink::Arrival arrival;
            if (take.kind == SessionSharedTake::Kind::Snapshot) {
                RedisLink::SnapshotArrival snapshot;
                snapshot.heal = take.flag;
                snapshot.fields.position = take.position;
                snapshot.fields.trees = take.trees;
                snapshot.fields.limits = take.limits;
                const std::string path = sessionSnapshotPath(sessionPath, take.snapshotNumber);
                if (!readSnapshotFile(path, snapshot.fields.garden, error)) {
                    return false;
                }
                arrival.snapshot = std::move(snapshot);
            } else {
                const auto id = parseStreamId(take.position);
                if (!id) {
                    // Frames are counted from 1 in the message: index 0 is reported as frame 1.
                    error = "frame " + std::to_string(i + 1) +
                            ": a shared entry's position is not <ms>-<seq>";
                    return false;
                }
                arrival.entry = RedisLink::Entry{*id, take.fields, take.flag};
            }
            frames_[i].push_back(std::move(arrival));
        }
    }
    return true;
}

// Must run once per frame, in step with the recording: with three recorded frames, the first three
// calls apply frames 0, 1 and 2, and later calls change nothing.
void SharedSessionReplay::frameStarted() {
    if (next_ == 0) {
        applier_.start();  // as the station did at its first frame
    }
    if (next_ >= frames_.size()) {
        return;
    }
    // Kept in the recorded order, as a snapshot moves the applier's position and so decides which
    // of the entries after it are still new.
    for (const RedisLink::Arrival& arrival : frames_[next_]) {
        if (arrival.snapshot) {
            takeStoredSnapshot(applier_, arrival.snapshot->fields, arrival.snapshot->heal, notes_);
        } else if (arrival.entry) {
            applier_.apply(arrival.entry->id, arrival.entry->fields, arrival.entry->tooLarge);
        }
    }
    ++next_;
}
