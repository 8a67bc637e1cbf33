// One OSC message carrying a single float (e.g. /garden/valence 0.9), encoded for a UDP packet.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline void appendOscString(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    // At least one NUL, padded to a multiple of four bytes.
    do {
        out.push_back(0);
    } while (out.size() % 4 != 0);
}

inline std::vector<uint8_t> oscFloatMessage(const std::string& address, float value) {
    std::vector<uint8_t> packet;
    appendOscString(packet, address);
    appendOscString(packet, ",f");
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 24; shift >= 0; shift -= 8) {  // big-endian, as OSC wants
        packet.push_back(static_cast<uint8_t>(bits >> shift));
    }
    return packet;
}
