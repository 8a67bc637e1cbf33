// Blocking sockets are fine here: the test thread plays the peer, the library under test reads
// on its own thread.
#include "fake_engine_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "wait_until.h"

namespace headset_test {

// Acts as a TCP server for one client at a time, driven step by step by the test. The constructor
// already listens, so a client given port() can connect before the test calls acceptClient; the
// connection waits in the queue. After that, send and closeClient work on the accepted socket.
// Leaving the port at 0 lets the kernel choose a free one, and getsockname reads it back.
FakeEnginePeer::FakeEnginePeer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listenFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 4) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("fake engine cannot listen");
    }
    port_ = ntohs(address.sin_port);
}

FakeEnginePeer::~FakeEnginePeer() {
    closeClient();
    ::close(listenFd_);
}

bool FakeEnginePeer::acceptClient() {
    pollfd waiting{listenFd_, POLLIN, 0};
    // poll takes its timeout as an int in milliseconds, so the 10 s become 10000.
    const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(kPatience);
    if (::poll(&waiting, 1, static_cast<int>(patience.count())) != 1) {
        return false;
    }
    clientFd_ = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    return clientFd_ >= 0;
}

bool FakeEnginePeer::send(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished client into an error return; without it SIGPIPE would end
        // the test program.
        const ssize_t sent =
            ::send(clientFd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

void FakeEnginePeer::closeClient() {
    if (clientFd_ >= 0) {
        ::close(clientFd_);
        // Lets the destructor call this again after a test has closed the client.
        clientFd_ = -1;
    }
}

}  // namespace headset_test
