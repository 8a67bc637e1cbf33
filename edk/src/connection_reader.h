// Owns the connection to an engine and the thread that turns its bytes into queued events; when
// asked to, the thread dials the address until it answers and again after losing it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "event_queue.h"
#include "log_sink.h"

namespace edk {

// Where to dial again after the connection is lost.
struct RedialTarget {
    std::string host;
    std::uint16_t port = 0;
};

class ConnectionReader {
public:
    // Takes ownership of fd. queue and log must outlive the reader. With a redial target a lost
    // connection, or fd -1 (a first dial that failed), is dialled in the background, with waits
    // growing from 100 ms to 2 s; fd -1 without one gives a reader that never runs.
    ConnectionReader(int fd, std::string peer, EventQueue& queue, const LogSink& log,
                     std::optional<RedialTarget> redial = std::nullopt);
    ~ConnectionReader();  // wakes and joins the thread, closes the socket

    ConnectionReader(const ConnectionReader&) = delete;
    ConnectionReader& operator=(const ConnectionReader&) = delete;

    // False while there is no connection: the peer closed, broke the protocol or the socket
    // failed (and, when redialling, until the next dial succeeds).
    bool running() const { return running_.load(); }

private:
    enum class LoopEnd { Woken, Lost };
    void run();
    LoopEnd readLoop();
    // Waits and dials until connected (true) or woken for shutdown (false).
    bool redial();
    void reportDropped(const std::string& problem);

    int fd_;
    const int wakeFd_;
    const std::optional<RedialTarget> redial_;
    const std::string peer_;
    EventQueue& queue_;
    const LogSink& log_;
    std::atomic<bool> running_;
    bool everConnected_;
    int droppedLogged_ = 0;
    bool overflowLogged_ = false;
    std::thread thread_;
};

}  // namespace edk
