// Binds 127.0.0.1 only: the emulator is never reachable from other machines.
#include "listen_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace emulator {

ListenResult listenOnLoopback(std::uint16_t port) {
    ListenResult result;
    const std::string where = "127.0.0.1:" + std::to_string(port);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        result.error = "cannot create a socket: " + std::string(std::strerror(errno));
        return result;
    }
    // Lets a restarted emulator reuse the port while old connections sit in TIME_WAIT; a live
    // listener on the port still makes bind fail.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        result.error = "cannot listen on " + where + ": " + std::strerror(errno);
        ::close(fd);
        return result;
    }
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    result.fd = fd;
    result.port = ntohs(address.sin_port);
    return result;
}

}  // namespace emulator
