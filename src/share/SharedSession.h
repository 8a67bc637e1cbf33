// Sessions of a shared garden's station: what it takes from the broker recorded frame by
// frame (with each stored snapshot's garden file beside the session), and a replay that
// applies the same takes at the same frames with no broker, so it regrows the same garden.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "GardenEditRoute.h"
#include "GardenSharing.h"
#include "SessionFormat.h"
#include "SessionRecorder.h"
#include "SharedGardenApplier.h"

class testApp;

// An arrival (an entry or a snapshot) as its session records it; a snapshot's garden file is
// kept apart.
SessionSharedTake sessionTakeOf(const RedisLink::Arrival& arrival);
// Every entry and snapshot `sharing` takes goes into `recorder`'s session.
void recordSharedTakes(GardenSharing& sharing, SessionRecorder& recorder);

// Routes the garden's edits while a shared session replays: presses change nothing (the
// recorded takes hold their outcome), and each frame applies that frame's takes.
class SharedSessionReplay : public GardenEditRoute {
public:
    SharedSessionReplay(testApp& app, std::ostream& notes);
    ~SharedSessionReplay() override;

    // Takes the takes of `session` (recorded at `sessionPath`), reading each snapshot's
    // garden file; false with a one-line reason when one is missing or not valid.
    bool load(const Session& session, const std::string& sessionPath, std::string& error);

    void plantPressed(const ofVec3f&, const AffectScores&) override {}
    void growPressed(size_t, const AffectScores&) override {}
    void removeReleased(size_t) override {}
    void frameStarted() override;

    const SharedGardenApplier& applier() const { return applier_; }

private:
    testApp& app_;
    std::ostream& notes_;
    SharedGardenApplier applier_;
    std::vector<std::vector<RedisLink::Arrival>> frames_;
    size_t next_ = 0;  // the frame to start next
};
