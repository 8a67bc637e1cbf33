// A scripted headset library for tests: connection results, queued events, a call log.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "edk/edk.h"

struct FakeEdk {
    struct Event {
        int type;
        unsigned user;
        float excitement, engagement, valence;
    };
    static FakeEdk& get();
    void reset() { *this = FakeEdk(); }

    int engineConnectResult = 0;
    int remoteConnectResult = 0;
    std::deque<Event> pending;
    std::vector<std::string> calls;
    std::string lastAddress;
    unsigned lastPort = 0;

    Event current{};
    float state[3] = {0, 0, 0};
};
