// Sends the garden's OSC messages (liblo, UDP) from a thread of its own, so that a slow or
// missing receiver never holds up a frame or the audio thread: senders hand over a message
// and go on. Messages and their arguments: docs/osc-output.md.
#pragma once

#include <lo/lo.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "OscDestination.h"

namespace rig {

class OscOut {
public:
    explicit OscOut(const OscDestination& destination);
    ~OscOut();  // sends what was handed over, then ends the thread
    OscOut(const OscOut&) = delete;
    OscOut& operator=(const OscOut&) = delete;

    // Any thread: takes `message` over and queues it for `path` (a string literal). A queue of
    // kMaxQueued unsent messages drops the newest and counts it.
    void send(const char* path, lo_message message);
    static constexpr size_t kMaxQueued = 4096;

    uint64_t dropped() const;  // queue full, or refused by the network

private:
    struct Queued {
        const char* path;
        lo_message message;
    };
    void loop();

    lo_address address_ = nullptr;
    lo_server socket_ = nullptr;  // only its non-blocking UDP socket is used, to send from
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Queued> queue_;
    bool stopping_ = false;
    uint64_t dropped_ = 0;
    std::thread thread_;
};

}  // namespace rig
