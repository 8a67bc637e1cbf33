/*
 * Encodes each score as one OSC float message and sends it as a UDP datagram over a socket held
 * for the object's lifetime.
 */
#include "ScoreSender.h"

#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "OscScoreMessage.h"
#include "SoundTap.h"

ScoreSender::ScoreSender(int port) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (socket_ < 0) {
        throw std::runtime_error("cannot open a UDP socket");
    }
    to_.sin_family = AF_INET;
    to_.sin_port = htons(static_cast<uint16_t>(port));
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
}

ScoreSender::~ScoreSender() {
    ::close(socket_);
}

int64_t ScoreSender::send(const std::string& name, float value) {
    const std::vector<uint8_t> packet = oscFloatMessage("/garden/" + name, value);
    // Read after encoding and before sendto, so a delay counted from here includes the send call
    // but not building the packet.
    const int64_t sentAt = monotonicNs();
    if (::sendto(socket_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to_),
                 sizeof to_) < 0) {
        throw std::runtime_error("cannot send to the OSC port");
    }
    return sentAt;
}

// Three separate datagrams, so a receiver can act on one before the next arrives.
void ScoreSender::sendAll(float excitement, float engagement, float valence) {
    send("excitement", excitement);
    send("engagement", engagement);
    send("valence", valence);
}
