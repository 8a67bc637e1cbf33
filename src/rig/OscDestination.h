// Where --osc-out sends: "host:port", ":port" or "port" (loopback), checked before use.
#pragma once

#include <string>

namespace rig {

struct OscDestination {
    std::string host = "127.0.0.1";
    int port = 0;
    bool loopback = true;  // whether every address the host names is on this machine
};

// false with the reason in `error` for a bad port or a host that does not resolve.
bool parseOscDestination(const std::string& text, OscDestination& destination, std::string& error);

}  // namespace rig
