// The connection state behind the C API: at most one engine connection and its event queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "connection_reader.h"
#include "engine_event.h"
#include "event_queue.h"
#include "log_sink.h"

namespace edk {

constexpr std::size_t kDefaultQueueCapacity = 256;

class Engine {
public:
    // With redial, a connection that fails (unless the address itself is wrong) or is lost is
    // dialled again in the background until the next connect or disconnect; polling never waits
    // for it.
    explicit Engine(std::size_t queueCapacity = kDefaultQueueCapacity, LogSink log = logToStderr,
                    bool redial = false);
    ~Engine();

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Drops any previous connection and its pending events. Returns an EE_Result code: the
    // first dial's outcome.
    int connect(const std::string& host, std::uint16_t port);
    void disconnect();

    // Never blocks.
    bool nextEvent(EngineEvent& event) { return queue_.tryPop(event); }

    std::size_t pendingEvents() const { return queue_.size(); }
    // True while connected.
    bool readerRunning() const;

private:
    const LogSink log_;
    const bool redial_;
    EventQueue queue_;
    mutable std::mutex mutex_;
    std::unique_ptr<ConnectionReader> reader_;
};

// The engine the C functions use, redialling a failed or lost connection; torn down at exit.
Engine& processEngine();

// 3008 unless EDK_ENGINE_PORT names another port.
std::uint16_t localEnginePort(const LogSink& log);

}  // namespace edk
