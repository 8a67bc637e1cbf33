// A real redis-server for a test: on a free loopback port, its append-only file (fsync'd at
// every write) in a temporary folder, killed (-9 when asked) and started again on the same
// folder and port.
#pragma once

#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

class RedisServer {
public:
    RedisServer() {
        char folder[] = "/tmp/share-redis-XXXXXX";
        dir_ = mkdtemp(folder) != nullptr ? folder : "";
        port_ = freePort();
        start();
    }
    ~RedisServer() {
        stop(SIGTERM);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& name) const {
        return "redis://127.0.0.1:" + std::to_string(port_) + "/" + name;
    }

    // Starts the server and returns once it answers PING (false after 10 s).
    bool start() {
        const std::string port = std::to_string(port_);
        pid_ = fork();
        if (pid_ == 0) {
            execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1",
                   "--dir", dir_.c_str(), "--appendonly", "yes", "--appendfsync", "always",
                   "--save", "", "--daemonize", "no", "--logfile", "redis.log",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (answers()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Ends the server with `signal` (SIGKILL: a crash) and reaps it.
    void stop(int signal) {
        if (pid_ > 0) {
            kill(pid_, signal);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    void pause() { kill(pid_, SIGSTOP); }
    void resume() { kill(pid_, SIGCONT); }

    // One command on a fresh connection; the reply as text (integers too), "" on failure.
    std::string command(const std::vector<std::string>& args) const {
        redisContext* context = redisConnect("127.0.0.1", port_);
        std::string result;
        if (context != nullptr && context->err == 0) {
            std::vector<const char*> argv;
            std::vector<size_t> lengths;
            for (const std::string& arg : args) {
                argv.push_back(arg.data());
                lengths.push_back(arg.size());
            }
            auto* reply = static_cast<redisReply*>(redisCommandArgv(
                context, static_cast<int>(argv.size()), argv.data(), lengths.data()));
            if (reply != nullptr) {
                if (reply->type == REDIS_REPLY_INTEGER) {
                    result = std::to_string(reply->integer);
                } else if (reply->str != nullptr) {
                    result.assign(reply->str, reply->len);
                }
                freeReplyObject(reply);
            }
        }
        if (context != nullptr) {
            redisFree(context);
        }
        return result;
    }

private:
    bool answers() const { return command({"PING"}) == "PONG"; }

    static int freePort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);
        return ntohs(address.sin_port);
    }

    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};
