// Connection management for the C API.
#include "engine.h"

#include <chrono>
#include <cstdlib>

#include "tcp_connect.h"

namespace edk {
namespace {

// Loopback refusals are immediate; this only bounds a peer that never answers.
constexpr std::chrono::milliseconds kConnectTimeout{500};

}  // namespace

Engine::Engine(std::size_t queueCapacity, LogSink log, bool redial)
    : log_(std::move(log)), redial_(redial), queue_(queueCapacity) {}

// Ends the reader thread while the queue and log it refers to still exist.
Engine::~Engine() {
    disconnect();
}

int Engine::connect(const std::string& host, std::uint16_t port) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Joins the old thread before the queue is cleared; in the other order it could still push an
    // event from the old connection.
    reader_.reset();
    queue_.clear();
    const std::string peer = host + ":" + std::to_string(port);
    ConnectResult connection = connectTcp(host, port, kConnectTimeout);
    if (connection.fd < 0) {
        log_("cannot connect to " + peer + ": " + connection.error);
    }
    std::optional<RedialTarget> target;
    if (redial_ && !connection.badDestination) {
        target = RedialTarget{host, port};
    }
    // After a failed first dial the reader gets fd -1 and starts by redialling, while this call
    // still returns EDK_CANNOT_CONNECT.
    if (connection.fd >= 0 || target) {
        reader_ = std::make_unique<ConnectionReader>(connection.fd, peer, queue_, log_, target);
    }
    return connection.fd >= 0 ? EDK_OK : EDK_CANNOT_CONNECT;
}

// Events already queued stay and can still be polled; only connect() clears them.
void Engine::disconnect() {
    std::lock_guard<std::mutex> lock(mutex_);
    reader_.reset();
}

bool Engine::readerRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reader_ && reader_->running();
}

Engine& processEngine() {
    static Engine engine(kDefaultQueueCapacity, logToStderr, true);
    return engine;
}

std::uint16_t localEnginePort(const LogSink& log) {
    const char* text = std::getenv("EDK_ENGINE_PORT");
    if (text == nullptr || *text == '\0') {
        return EDK_DEFAULT_ENGINE_PORT;
    }
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    // Trailing text fails the first test, as in "3008x". A number too large for long is clamped by
    // strtol and so fails the upper bound.
    if (*end != '\0' || port < 1 || port > 65535) {
        log(std::string("ignoring EDK_ENGINE_PORT='") + text + "': not a port number");
        return EDK_DEFAULT_ENGINE_PORT;
    }
    return static_cast<std::uint16_t>(port);
}

}  // namespace edk
