// Owns one connection to an engine and the thread that turns its bytes into queued events.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "event_queue.h"
#include "log_sink.h"

namespace edk {

class ConnectionReader {
public:
    // Takes ownership of fd. queue and log must outlive the reader.
    ConnectionReader(int fd, std::string peer, EventQueue& queue, const LogSink& log);
    ~ConnectionReader();  // wakes and joins the thread, closes the socket

    ConnectionReader(const ConnectionReader&) = delete;
    ConnectionReader& operator=(const ConnectionReader&) = delete;

    // False once the peer closed, broke the protocol or the socket failed.
    bool running() const { return running_.load(); }

private:
    void run();
    void readLoop();
    void reportDropped(const std::string& problem);

    const int fd_;
    const int wakeFd_;
    const std::string peer_;
    EventQueue& queue_;
    const LogSink& log_;
    std::atomic<bool> running_{true};
    int droppedLogged_ = 0;
    bool overflowLogged_ = false;
    std::thread thread_;
};

}  // namespace edk
