// OSC packets for tests, built with liblo so that they are what real senders put on the wire.
#pragma once

#include <lo/lo.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace headset_test {

using OscBytes = std::vector<std::uint8_t>;

// Serialises and frees the message.
inline OscBytes oscSerialise(lo_message message, const std::string& path) {
    std::size_t size = 0;
    // Given a null buffer, liblo allocates one itself and reports its length through size; that
    // memory is the caller's to release.
    void* raw = lo_message_serialise(message, path.c_str(), nullptr, &size);
    const auto* bytes = static_cast<const std::uint8_t*>(raw);
    // The bytes are copied before raw is freed, because bytes points into the same memory. The
    // message is released here too, so a caller must not use its handle afterwards.
    OscBytes packet(bytes, bytes + size);
    std::free(raw);
    lo_message_free(message);
    return packet;
}

// An empty list gives a message with the path and no arguments.
inline OscBytes oscFloats(const std::string& path, const std::vector<float>& values) {
    lo_message message = lo_message_new();
    for (const float value : values) {
        lo_message_add_float(message, value);
    }
    return oscSerialise(message, path);
}

inline OscBytes oscInt(const std::string& path, int value) {
    lo_message message = lo_message_new();
    lo_message_add_int32(message, value);
    return oscSerialise(message, path);
}

inline OscBytes oscInts(const std::string& path, const std::vector<int>& values) {
    lo_message message = lo_message_new();
    for (const int value : values) {
        lo_message_add_int32(message, value);
    }
    return oscSerialise(message, path);
}

inline OscBytes oscFloatAndString(const std::string& path, float number, const std::string& text) {
    lo_message message = lo_message_new();
    lo_message_add_float(message, number);
    lo_message_add_string(message, text.c_str());
    return oscSerialise(message, path);
}

inline OscBytes oscString(const std::string& path, const std::string& value) {
    lo_message message = lo_message_new();
    lo_message_add_string(message, value.c_str());
    return oscSerialise(message, path);
}

// Works from the top byte down, so 20 is appended as 0, 0, 0, 20.
inline void appendBigEndian32(OscBytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A bundle holding the given elements (messages or bundles), time tag "immediately".
inline OscBytes oscBundle(const std::vector<OscBytes>& elements) {
    // Eight bytes of name with its closing zero, then a 64-bit time tag of value 1. With no
    // elements, these 16 bytes are the whole bundle.
    OscBytes bundle = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (const OscBytes& element : elements) {
        // OSC puts each element's length before its bytes, so a 20-byte message adds 24 bytes
        // here.
        appendBigEndian32(bundle, static_cast<std::uint32_t>(element.size()));
        bundle.insert(bundle.end(), element.begin(), element.end());
    }
    return bundle;
}

}  // namespace headset_test
