// A scripted engine for tests: listens on an ephemeral loopback port and sends whatever bytes a
// test hands it, well-formed or hostile.
#pragma once

#include <cstdint>
#include <vector>

namespace headset_test {

class FakeEnginePeer {
public:
    FakeEnginePeer();
    ~FakeEnginePeer();
    FakeEnginePeer(const FakeEnginePeer&) = delete;
    FakeEnginePeer& operator=(const FakeEnginePeer&) = delete;

    std::uint16_t port() const { return port_; }

    // Takes the pending connection; false if none arrives in time.
    bool acceptClient();
    // Blocking send of everything; false once the other side has gone.
    bool send(const std::vector<std::uint8_t>& bytes);
    void closeClient();

private:
    int listenFd_ = -1;
    int clientFd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace headset_test
