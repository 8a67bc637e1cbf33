// Ports for tests that run in parallel: never fixed numbers.
#pragma once

#include <cstdint>

namespace headset_test {

// A port nothing listens on right now (bound once to port 0, then released).
std::uint16_t unusedLoopbackPort();

// Keeps a listener on an ephemeral loopback port, to make that port "in use".
class PortHolder {
public:
    PortHolder();
    ~PortHolder();
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace headset_test
