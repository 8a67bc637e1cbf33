// Hand-built frames for tests, independent of the encoder under test.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace headset_test {

using Bytes = std::vector<std::uint8_t>;

// Builds frames as byte vectors from small parts joined with +. Numbers become four big-endian
// bytes, frame puts a six-byte header before a payload, and the last two functions fill in
// payloads for types 1 and 2. Values are not checked, so tests can also build frames that break
// the protocol.
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline void append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

inline Bytes firstBytes(const Bytes& bytes, std::size_t count) {
    // count must not exceed the size, or the range would end past the vector.
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

inline Bytes u32(std::uint32_t v) {
    // Highest byte first: 0x01020304 becomes 1, 2, 3, 4.
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

inline Bytes f32(float f) {
    std::uint32_t bits = 0;
    // Copies the bit pattern, not the value: 0.5f gives 0x3f000000.
    std::memcpy(&bits, &f, sizeof bits);
    return u32(bits);
}

// A frame with an honest length field unless `length` overrides it.
inline Bytes frame(std::uint8_t type, const Bytes& payload, int length = -1,
                   std::uint8_t version = 1) {
    const auto size = static_cast<std::uint16_t>(length >= 0 ? length : int(payload.size()));
    return Bytes{'A',
                 'G',
                 version,
                 type,
                 static_cast<std::uint8_t>(size >> 8),
                 static_cast<std::uint8_t>(size)} +
           payload;
}

inline Bytes userAdded(std::uint32_t user) {
    return frame(1, u32(user));
}

inline Bytes stateUpdate(float excitement, float engagement, float valence,
                         std::uint32_t user = 0) {
    // Four fields of four bytes make 16, so the whole frame is 22 bytes.
    return frame(2, u32(user) + f32(excitement) + f32(engagement) + f32(valence));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace headset_test
