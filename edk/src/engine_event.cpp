// Maps decoded wire messages onto the event kinds the C API reports.
#include "engine_event.h"

namespace edk {

// Turns decoded messages into events and recognises states that merely repeat the last one;
// ConnectionReader runs both steps on a message before queueing it.
EngineEvent toEngineEvent(const wire::Message& message) {
    EngineEvent event;
    event.userId = message.userId;
    if (message.type == wire::MessageType::StateUpdate) {
        event.type = EE_EmoStateUpdated;
        event.hasState = true;
        event.scores = message.scores;
    } else {
        event.type = EE_UserAdded;
    }
    return event;
}

bool RepeatedStateFilter::letsThrough(const EngineEvent& event) {
    if (!event.hasState) {
        // Forgets the last state, so of state A, user added, state A, all three get through.
        haveState_ = false;
        return true;
    }
    // Exact comparison is enough, because equal bytes decode to equal floats.
    const bool repeat = haveState_ && event.userId == lastState_.userId &&
                        event.scores.excitement == lastState_.scores.excitement &&
                        event.scores.engagement == lastState_.scores.engagement &&
                        event.scores.valence == lastState_.scores.valence;
    haveState_ = true;
    lastState_ = event;
    return !repeat;
}

}  // namespace edk
