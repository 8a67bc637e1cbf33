// Non-blocking connect plus poll, so an unresponsive address costs at most the timeout.
#include "tcp_connect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace edk {
namespace {

// Opens a TCP connection in steps: parse the numeric address, start a non-blocking connect, wait
// in poll, then ask the socket how it went. Failures go through fail, which closes the descriptor,
// or badDestination, which tells the caller that dialling again is futile. Both success paths go
// through connected, which refuses a socket joined to itself. On success the caller owns the
// descriptor.
ConnectResult fail(int fd, const std::string& what) {
    if (fd >= 0) {
        ::close(fd);
    }
    return {-1, what, false};
}

ConnectResult badDestination(const std::string& what) {
    return {-1, what, true};
}

// Dialling a free loopback port from the ephemeral range, the kernel can pick that same port
// as the source and join the socket to itself; a background dial would then read its own bytes.
bool connectedToItself(int fd) {
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localSize = sizeof local;
    socklen_t peerSize = sizeof peer;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
           ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0 &&
           localSize == peerSize && std::memcmp(&local, &peer, localSize) == 0;
}

ConnectResult connected(int fd) {
    if (connectedToItself(fd)) {
        return fail(fd, "connected to itself (nothing listens there)");
    }
    return {fd, {}, false};
}

}  // namespace

ConnectResult connectTcp(const std::string& host, std::uint16_t port,
                         std::chrono::milliseconds timeout) {
    sockaddr_storage address{};
    socklen_t addressSize = 0;
    // Maps to IPv4 only; the IPv6 loopback has to be given as ::1.
    const std::string numeric = host == "localhost" ? "127.0.0.1" : host;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET, numeric.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        addressSize = sizeof *v4;
    } else if (::inet_pton(AF_INET6, numeric.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        addressSize = sizeof *v6;
    } else {
        return badDestination("'" + host + "' is not a numeric IP address");
    }
    // Checked before the socket is created, so there is no descriptor to close.
    if (port == 0) {
        return badDestination("port 0 is not a valid destination");
    }

    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return fail(-1, std::string("socket: ") + std::strerror(errno));
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), addressSize) == 0) {
        return connected(fd);
    }
    // EINPROGRESS is the normal answer of a non-blocking connect; other errors are final for this
    // dial.
    if (errno != EINPROGRESS) {
        return fail(fd, std::strerror(errno));
    }
    pollfd waiting{fd, POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        return fail(fd, "timed out");
    }
    // POLLOUT says only that the attempt has ended. SO_ERROR tells whether it succeeded or, for
    // example, was refused.
    int error = 0;
    socklen_t errorSize = sizeof error;
    // If poll failed, getsockopt is skipped and errno still holds the poll error for the message.
    if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorSize) != 0) {
        return fail(fd, std::strerror(errno));
    }
    if (error != 0) {
        return fail(fd, std::strerror(error));
    }
    return connected(fd);
}

}  // namespace edk
