// A loopback-only TCP listener.
#pragma once

#include <cstdint>
#include <string>

namespace emulator {

struct ListenResult {
    int fd = -1;             // non-blocking, close-on-exec; -1 on failure
    std::uint16_t port = 0;  // the bound port, also when 0 was asked for
    std::string error;       // e.g. "cannot listen on 127.0.0.1:1726: Address already in use"
};

ListenResult listenOnLoopback(std::uint16_t port);

}  // namespace emulator
