/*
 * Turns the text of an OSC target into a host, a port and a loopback flag. The text is split at
 * its last colon, the port is checked digit by digit, and a host, when given, is looked up to see
 * whether it stays on this machine. The result is built in a local and copied out at the end, so a
 * failed parse leaves the caller's destination as it was.
 */
#include "OscDestination.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>

namespace rig {

namespace {
bool isLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr) != 0;
    }
    return false;
}
}  // namespace

bool parseOscDestination(const std::string& text, OscDestination& destination, std::string& error) {
    const size_t colon = text.rfind(':');
    const std::string host = colon == std::string::npos ? "" : text.substr(0, colon);
    const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
    // At most five digits keeps the sum below at 99999 or less, so it cannot overflow; the range
    // check then refuses 0 and 65536 upwards.
    if (port.empty() || port.size() > 5) {
        error = "needs a port from 1 to 65535, as host:port";
        return false;
    }
    int number = 0;
    for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            error = "needs a port from 1 to 65535, as host:port";
            return false;
        }
        number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 65535) {
        error = "needs a port from 1 to 65535, as host:port";
        return false;
    }
    OscDestination d;
    d.port = number;
    if (!host.empty()) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
            error = "no address found for host \"" + host + "\"";
            return false;
        }
        d.host = host;
        for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
            // Starts true, so one address off this machine clears it for good, whatever the order
            // of the results.
            d.loopback = d.loopback && isLoopback(a->ai_addr);
        }
        freeaddrinfo(found);
    }
    destination = d;
    return true;
}

}  // namespace rig
