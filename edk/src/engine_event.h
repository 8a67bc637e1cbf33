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

}  // namespace edk
