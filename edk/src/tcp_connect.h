// Opens a TCP connection with a bounded wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace edk {

struct ConnectResult {
    int fd = -1;                  // non-blocking, close-on-exec; -1 on failure
    std::string error;            // set on failure
    bool badDestination = false;  // the address or port itself is wrong: dialling again is futile
};

// host is a numeric IPv4/IPv6 address or "localhost"; no name lookups, they could stall.
ConnectResult connectTcp(const std::string& host, std::uint16_t port,
                         std::chrono::milliseconds timeout);

}  // namespace edk
