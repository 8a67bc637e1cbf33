// Bundles are walked here (liblo has no public bundle reader); each message goes through
// lo_message_deserialise, which validates the address, the type tags and the argument sizes.
#include "osc_packet.h"

#include <lo/lo.h>

#include <cstring>
#include <limits>

namespace emulator {
namespace {

constexpr char kBundleTag[] = "#bundle";        // 8 bytes with its terminating zero
constexpr std::size_t kBundleHeaderBytes = 16;  // tag and time tag

std::uint32_t readBigEndian32(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
           (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
}

bool isBundle(const std::uint8_t* data, std::size_t size) {
    return size >= sizeof kBundleTag && std::memcmp(data, kBundleTag, sizeof kBundleTag) == 0;
}

template <typename T>
double readAs(const void* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return static_cast<double>(value);
}

// liblo's argument pointers point into its packed buffer and need not be aligned for lo_arg,
// so each value is copied out by its own size.
double numberOf(char tag, const void* at) {
    switch (tag) {
        case LO_FLOAT:
            return readAs<float>(at);
        case LO_DOUBLE:
            return readAs<double>(at);
        case LO_INT32:
            return readAs<std::int32_t>(at);
        case LO_INT64:
            return readAs<std::int64_t>(at);
        default:
            return std::numeric_limits<double>::quiet_NaN();
    }
}

void decodeMessage(const std::uint8_t* data, std::size_t size, std::vector<OscMessage>& out,
                   OscPacketProblems& problems) {
    // Both calls only read the buffer; liblo's signatures predate const.
    void* bytes = const_cast<std::uint8_t*>(data);
    const char* path = size >= 4 ? lo_get_path(bytes, static_cast<ssize_t>(size)) : nullptr;
    int result = 0;
    lo_message message = path != nullptr ? lo_message_deserialise(bytes, size, &result) : nullptr;
    if (message == nullptr) {
        ++problems.malformed;
        return;
    }
    OscMessage decoded;
    decoded.address = path;
    const char* tags = lo_message_get_types(message);
    lo_arg** argv = lo_message_get_argv(message);
    const int count = lo_message_get_argc(message);
    for (int i = 0; i < count; ++i) {
        decoded.arguments.push_back({tags[i], numberOf(tags[i], argv[i])});
    }
    lo_message_free(message);
    out.push_back(std::move(decoded));
}

void decodeElement(const std::uint8_t* data, std::size_t size, int depth,
                   std::vector<OscMessage>& out, std::size_t firstMessage,
                   OscPacketProblems& problems) {
    if (!isBundle(data, size)) {
        if (out.size() - firstMessage >= kMaxOscMessagesPerPacket) {
            ++problems.excess;
        } else {
            decodeMessage(data, size, out, problems);
        }
        return;
    }
    if (depth >= kMaxOscBundleDepth) {
        ++problems.excess;
        return;
    }
    if (size < kBundleHeaderBytes) {
        ++problems.malformed;
        return;
    }
    std::size_t at = kBundleHeaderBytes;
    while (at < size) {
        if (size - at < 4) {
            ++problems.malformed;
            return;
        }
        const std::uint32_t length = readBigEndian32(data + at);
        at += 4;
        if (length == 0 || length % 4 != 0 || length > size - at) {
            ++problems.malformed;  // the rest of the bundle cannot be framed
            return;
        }
        decodeElement(data + at, length, depth + 1, out, firstMessage, problems);
        at += length;
    }
}

}  // namespace

bool isOscNumberTag(char tag) {
    return tag == LO_FLOAT || tag == LO_DOUBLE || tag == LO_INT32 || tag == LO_INT64;
}

void decodeOscPacket(const std::uint8_t* data, std::size_t size, std::vector<OscMessage>& out,
                     OscPacketProblems& problems) {
    if (size > kMaxOscPacketBytes) {
        ++problems.oversized;
        return;
    }
    if (size == 0 || size % 4 != 0) {
        ++problems.malformed;
        return;
    }
    decodeElement(data, size, 0, out, out.size(), problems);
}

}  // namespace emulator
