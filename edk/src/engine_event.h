// What the C API hands out through event handles, and the kinds of events.
#pragma once

#include "edk/edk.h"
#include "edk/wire_codec.h"

namespace edk {

struct EngineEvent {
    int type = EE_UnknownEvent;
    unsigned int userId = 0;
    bool hasState = false;
    wire::Scores scores;  // valid when hasState
};

EngineEvent toEngineEvent(const wire::Message& message);

// A state update with the same user and scores as the last state let through is a repeat (a
// service's keep-alive) and carries nothing: left out, so that a change is never queued behind
// one. Any other event is let through, and the state after it too. One filter per connection.
class RepeatedStateFilter {
public:
    bool letsThrough(const EngineEvent& event);

private:
    bool haveState_ = false;
    EngineEvent lastState_;
};

}  // namespace edk
