// Ephemeral loopback ports for tests.
#include "loopback_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace headset_test {
namespace {

// Binds a TCP socket to loopback with port 0, so the kernel picks a free port, and reads the
// number back with getsockname. unusedLoopbackPort closes the socket and keeps only the number,
// while PortHolder listens on it and holds the descriptor until it is destroyed.
int bindEphemeral(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("cannot bind an ephemeral loopback port");
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

std::uint16_t unusedLoopbackPort() {
    std::uint16_t port = 0;
    ::close(bindEphemeral(port));
    // Nothing reserves the number after the close, so use it soon.
    return port;
}

PortHolder::PortHolder() {
    fd_ = bindEphemeral(port_);
    if (::listen(fd_, 4) != 0) {
        throw std::runtime_error("cannot listen on an ephemeral loopback port");
    }
}

PortHolder::~PortHolder() {
    ::close(fd_);
}

}  // namespace headset_test
