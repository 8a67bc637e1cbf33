/*
 * Stands in for the headset library's C functions, answering from the one FakeEdk object that
 * tests fill and inspect. A queued event becomes `current` when fetched, its type and user are
 * read from there, and EE_EmoEngineEventGetEmoState copies its scores into `state`, where the ES_
 * getters find them. Callers must keep that order, or they read the scores of an earlier event.
 * Calls other than the two Create functions are logged.
 */
#include "FakeEdk.h"

FakeEdk& FakeEdk::get() {
    static FakeEdk fake;
    return fake;
}

namespace {
// Only the addresses matter, as distinct non-null handles; the functions below ignore the handles
// passed to them.
int eventBuffer, stateBuffer;
FakeEdk& fake() {
    return FakeEdk::get();
}
}  // namespace

extern "C" {
EmoEngineEventHandle EE_EmoEngineEventCreate(void) {
    return &eventBuffer;
}
EmoStateHandle EE_EmoStateCreate(void) {
    return &stateBuffer;
}

int EE_EngineConnect(const char* name) {
    fake().calls.push_back(std::string("EngineConnect ") + name);
    return fake().engineConnectResult;
}

int EE_EngineRemoteConnect(const char* address, unsigned short port) {
    fake().calls.push_back("EngineRemoteConnect");
    fake().lastAddress = address;
    fake().lastPort = port;
    return fake().remoteConnectResult;
}

int EE_EngineGetNextEvent(EmoEngineEventHandle) {
    fake().calls.push_back("GetNextEvent");
    // With nothing queued, `current` keeps the last event fetched.
    if (fake().pending.empty()) {
        return EDK_NO_EVENT;
    }
    fake().current = fake().pending.front();
    fake().pending.pop_front();
    return EDK_OK;
}

int EE_EmoEngineEventGetType(EmoEngineEventHandle) {
    fake().calls.push_back("GetType");
    return fake().current.type;
}

int EE_EmoEngineEventGetUserId(EmoEngineEventHandle, unsigned int* user) {
    fake().calls.push_back("GetUserId");
    *user = fake().current.user;
    return EDK_OK;
}

int EE_EmoEngineEventGetEmoState(EmoEngineEventHandle, EmoStateHandle) {
    fake().calls.push_back("GetEmoState");
    fake().state[0] = fake().current.excitement;
    fake().state[1] = fake().current.engagement;
    fake().state[2] = fake().current.valence;
    return EDK_OK;
}

float ES_AffectivGetExcitementShortTermScore(EmoStateHandle) {
    fake().calls.push_back("Excitement");
    return fake().state[0];
}
float ES_AffectivGetEngagementBoredomScore(EmoStateHandle) {
    fake().calls.push_back("Engagement");
    return fake().state[1];
}
float ES_AffectivGetValenceScore(EmoStateHandle) {
    fake().calls.push_back("Valence");
    return fake().state[2];
}
}
