// Maps decoded wire messages onto the event kinds the C API reports.
#include "engine_event.h"

namespace edk {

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

}  // namespace edk
