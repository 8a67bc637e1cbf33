// The C functions of edk.h, as thin wrappers over the process engine.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "edk/edk.h"
#include "engine.h"

namespace {

// A tag at the start of each buffer catches an event handle passed where a state is expected.
constexpr std::uint32_t kEventTag = 0x45564e54;  // "EVNT"
// Must differ from kEventTag, or asEvent and asState could not tell the two buffers apart.
constexpr std::uint32_t kStateTag = 0x53544154;  // "STAT"

// The tag must stay the first member here and in StateBuffer, since it is read before the buffer's
// real kind is known. A new buffer has an unknown type and no state.
struct EventBuffer {
    std::uint32_t tag = kEventTag;
    edk::EngineEvent event;
};

struct StateBuffer {
    std::uint32_t tag = kStateTag;
    edk::wire::Scores scores;
};

// The API has no release calls, so buffers stay owned here and are freed at exit.
class BufferStore {
public:
    // Each buffer has its own allocation, so the returned pointer stays valid when the vector
    // grows. The mutex guards the vectors, not the contents of the buffers.
    EventBuffer* newEvent() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_.emplace_back(std::make_unique<EventBuffer>()).get();
    }
    StateBuffer* newState() {
        std::lock_guard<std::mutex> lock(mutex_);
        return states_.emplace_back(std::make_unique<StateBuffer>()).get();
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<EventBuffer>> events_;
    std::vector<std::unique_ptr<StateBuffer>> states_;
};

// Built on the first call, which C++ makes safe across threads, and destroyed at exit, when all
// handles become invalid.
BufferStore& buffers() {
    static BufferStore store;
    return store;
}

// Null and a state handle both give nullptr. The handle must still point to a live buffer, because
// the tag is read through it.
EventBuffer* asEvent(EmoEngineEventHandle handle) {
    auto* buffer = static_cast<EventBuffer*>(handle);
    return buffer != nullptr && buffer->tag == kEventTag ? buffer : nullptr;
}

StateBuffer* asState(EmoStateHandle handle) {
    auto* buffer = static_cast<StateBuffer*>(handle);
    return buffer != nullptr && buffer->tag == kStateTag ? buffer : nullptr;
}

}  // namespace

extern "C" {

EmoEngineEventHandle EE_EmoEngineEventCreate(void) {
    return buffers().newEvent();
}

EmoStateHandle EE_EmoStateCreate(void) {
    return buffers().newState();
}

// The ID is ignored. The port is looked up on each call, so a changed environment variable takes
// effect at the next connect.
int EE_EngineConnect(const char* /*developerId*/) {
    edk::Engine& engine = edk::processEngine();
    return engine.connect("127.0.0.1", edk::localEnginePort(edk::logToStderr));
}

int EE_EngineRemoteConnect(const char* address, unsigned short port) {
    // Building a std::string from a null pointer is undefined, so null must be caught here.
    if (address == nullptr) {
        return EDK_INVALID_PARAMETER;
    }
    return edk::processEngine().connect(address, port);
}

int EE_EngineGetNextEvent(EmoEngineEventHandle e) {
    EventBuffer* buffer = asEvent(e);
    if (buffer == nullptr) {
        return EDK_INVALID_PARAMETER;
    }
    // With no event waiting the buffer is left untouched, and the getters go on reporting the
    // event fetched before.
    return edk::processEngine().nextEvent(buffer->event) ? EDK_OK : EDK_NO_EVENT;
}

int EE_EmoEngineEventGetType(EmoEngineEventHandle e) {
    const EventBuffer* buffer = asEvent(e);
    return buffer != nullptr ? buffer->event.type : EE_UnknownEvent;
}

int EE_EmoEngineEventGetUserId(EmoEngineEventHandle e, unsigned int* userId) {
    const EventBuffer* buffer = asEvent(e);
    if (buffer == nullptr || userId == nullptr) {
        return EDK_INVALID_PARAMETER;
    }
    *userId = buffer->event.userId;
    return EDK_OK;
}

// Copies the scores, so the state handle keeps them after the event handle is reused for the next
// event.
int EE_EmoEngineEventGetEmoState(EmoEngineEventHandle e, EmoStateHandle s) {
    const EventBuffer* event = asEvent(e);
    StateBuffer* state = asState(s);
    if (event == nullptr || state == nullptr) {
        return EDK_INVALID_PARAMETER;
    }
    if (!event->event.hasState) {
        return EDK_NO_STATE;
    }
    state->scores = event->event.scores;
    return EDK_OK;
}

// A bad handle reads as 0, the same as a real score of 0; this and the other two score getters
// have no error result.
float ES_AffectivGetExcitementShortTermScore(EmoStateHandle s) {
    const StateBuffer* state = asState(s);
    return state != nullptr ? state->scores.excitement : 0.0f;
}

float ES_AffectivGetEngagementBoredomScore(EmoStateHandle s) {
    const StateBuffer* state = asState(s);
    return state != nullptr ? state->scores.engagement : 0.0f;
}

float ES_AffectivGetValenceScore(EmoStateHandle s) {
    const StateBuffer* state = asState(s);
    return state != nullptr ? state->scores.valence : 0.0f;
}

}  // extern "C"
