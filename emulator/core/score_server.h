// Serves the current scores to every connected client: user added on connect, then state
// updates at a steady rate. Runs on its own thread, independent of any front end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "score_board.h"

namespace emulator {

struct ServerConfig {
    std::uint16_t port = 1726;                // 0 picks a free port
    std::optional<std::uint16_t> enginePort;  // the local-engine listener, if wanted
    double rateHz = 10.0;
    std::uint32_t userId = 0;
    std::function<void(const std::string&)> log;  // defaults to stderr
};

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

private:
    struct Client;
    ScoreServer(const ServerConfig& config, const ScoreBoard& board);

    void run();
    void acceptFrom(int listenFd);
    void sendToAll(const std::vector<std::uint8_t>& frame);
    bool flush(Client& client);
    void log(const std::string& line) const;

    ServerConfig config_;
    const ScoreBoard& board_;
    std::vector<int> listenFds_;
    std::uint16_t port_ = 0;
    std::optional<std::uint16_t> enginePort_;
    int wakeFd_ = -1;
    std::vector<Client> clients_;
    std::atomic<std::size_t> clientCount_{0};
    std::thread thread_;
};

}  // namespace emulator
