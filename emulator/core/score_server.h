// Serves the current scores to every connected client: user added on connect, then state
// updates as the scores change (or at a steady rate). Runs on its own thread, independent of any
// front end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "score_board.h"
#include "state_pacer.h"

namespace emulator {

struct ServerConfig {
    std::uint16_t port = 1726;                // 0 picks a free port
    std::optional<std::uint16_t> enginePort;  // the local-engine listener, if wanted
    double rateHz = 10.0;  // SendClock::Fixed: the clock; OnChange: the fewest states a second
    SendClock sendClock = SendClock::OnChange;
    double framePeriodSeconds = 1.0 / 60.0;  // OnChange: at most one state per period
    // Where the server reads the time; the steady clock when empty (tests pass their own).
    std::function<std::chrono::steady_clock::time_point()> clock;
    std::uint32_t userId = 0;
    std::function<void(const std::string&)> log;  // defaults to stderr
};

// From input arriving to the first state sent with it: the last delay, and the median and 99th
// percentile of the last kDelaySamples (all -1 before the first).
struct DeliveryDelay {
    double lastMs = -1.0;
    double medianMs = -1.0;
    double p99Ms = -1.0;
    std::size_t samples = 0;
};

// "to the garden in 12 ms (median 48, 99th percentile 98, of 37)", or "" before the first.
std::string describeDelay(const DeliveryDelay& delay);

// One server per board: a server sending on change is the board's change listener.
class ScoreServer {
public:
    // Binds the listeners and starts serving; nullptr with error set when a port cannot be used.
    static std::unique_ptr<ScoreServer> start(const ServerConfig& config, const ScoreBoard& board,
                                              std::string& error);
    ~ScoreServer();  // stops and closes every connection

    ScoreServer(const ScoreServer&) = delete;
    ScoreServer& operator=(const ScoreServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::optional<std::uint16_t> enginePort() const { return enginePort_; }
    std::size_t clientCount() const { return clientCount_.load(); }
    DeliveryDelay deliveryDelay() const;

    static constexpr std::size_t kDelaySamples = 256;
    // The shortest frame period accepted: states never go out faster than 1000 a second.
    static constexpr double kMinFramePeriodSeconds = 0.001;

private:
    struct Client;
    ScoreServer(const ServerConfig& config, const ScoreBoard& board);

    void run();
    void acceptFrom(int listenFd);
    void sendToAll(const std::vector<std::uint8_t>& frame);
    bool flush(Client& client);
    void log(const std::string& line) const;
    void noteSent(std::chrono::steady_clock::time_point sentAt);
    std::chrono::steady_clock::time_point now() const;
    void sendState(const Scores& scores);

    ServerConfig config_;
    const ScoreBoard& board_;
    std::vector<int> listenFds_;
    std::uint16_t port_ = 0;
    std::optional<std::uint16_t> enginePort_;
    int wakeFd_ = -1;
    int changeFd_ = -1;           // readable after the board changed
    bool watchingBoard_ = false;  // the board's one change listener is ours
    std::vector<Client> clients_;
    std::atomic<std::size_t> clientCount_{0};
    std::optional<Scores> lastSent_;  // server thread only
    std::thread thread_;

    // Server thread writes, any thread reads.
    mutable std::mutex delayMutex_;
    std::optional<std::chrono::steady_clock::time_point> measuredArrival_;
    std::vector<double> delaysMs_;  // a ring of kDelaySamples
    std::size_t delaysTaken_ = 0;
};

}  // namespace emulator
