// Sends the service its scores as OSC messages over UDP to 127.0.0.1 (the scores preset's
// /garden/excitement, /garden/engagement, /garden/valence).
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

class ScoreSender {
public:
    // Throws std::runtime_error when no socket can be opened.
    explicit ScoreSender(int port);
    ~ScoreSender();
    ScoreSender(const ScoreSender&) = delete;
    ScoreSender& operator=(const ScoreSender&) = delete;

    // Sends /garden/NAME VALUE; returns the monotonic time (ns) just before it went out.
    int64_t send(const std::string& name, float value);
    void sendAll(float excitement, float engagement, float valence);

private:
    int socket_ = -1;
    sockaddr_in to_{};
};
