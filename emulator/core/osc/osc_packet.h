// OSC packets from the network taken apart into messages of numbers; liblo checks each message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace emulator {

// One argument: its type tag and, for numeric tags (f d i h), its value; NaN otherwise.
struct OscArgument {
    char tag = 0;
    double value = 0.0;
};

struct OscMessage {
    std::string address;
    std::vector<OscArgument> arguments;
};

// f, d, i and h: the tags whose arguments carry a number.
bool isOscNumberTag(char tag);

// Larger packets are dropped unread; a Muse-style stream sends well under 200 bytes a message.
constexpr std::size_t kMaxOscPacketBytes = 8192;
// Bundles may nest, but a packet yields at most this many messages; deeper nesting is refused.
constexpr std::size_t kMaxOscMessagesPerPacket = 64;
constexpr int kMaxOscBundleDepth = 4;

struct OscPacketProblems {
    std::size_t oversized = 0;  // packets
    std::size_t malformed = 0;  // messages or bundle elements liblo or the bundle walk refused
    std::size_t excess = 0;     // messages past the per-packet limit, or nested too deep
};

// Appends the packet's messages to out, in order. Never reads outside data..data+size.
void decodeOscPacket(const std::uint8_t* data, std::size_t size, std::vector<OscMessage>& out,
                     OscPacketProblems& problems);

}  // namespace emulator
