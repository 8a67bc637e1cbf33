// Frame encoding and decoding; every multi-byte field is big-endian.
#include "edk/wire_codec.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace edk::wire {
namespace {

// Writes and reads frames made of a six-byte header (two magic bytes, version, type, two-byte
// payload length) and a payload. encode appends the fields with the put helpers, and decodeFrame
// reads them back with the matching get helpers. A bad magic, version or length gives Broken, as
// the next frame's start is then unknown; a bad type or payload gives Dropped with the frame's
// size, so the caller can skip it. Scores travel as raw float bits, which this assertion makes
// possible.
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4,
              "the wire carries IEEE-754 binary32 scores");

// High byte first: 16 is written as 00 10.
void putU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// Copies the bit pattern, where a cast would convert the value: 1.0 becomes 3F 80 00 00.
void putF32(std::vector<std::uint8_t>& out, float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    putU32(out, bits);
}

std::uint16_t getU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t getU32(const std::uint8_t* p) {
    // Each byte is widened before shifting; as a plain int, a first byte of 0x80 or more would not
    // fit when shifted by 24.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Any bit pattern is accepted here, NaN and infinity included; scoresProblem rejects those
// afterwards.
float getF32(const std::uint8_t* p) {
    const std::uint32_t bits = getU32(p);
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::string scoreProblem(const char* name, float value) {
    char text[96];
    // Must come before the range test: NaN compares false with both bounds and would pass it.
    if (!std::isfinite(value)) {
        std::snprintf(text, sizeof text, "%s score %g is not finite", name, double{value});
        return text;
    }
    if (value < 0.0f || value > 1.0f) {
        std::snprintf(text, sizeof text, "%s score %g is outside 0..1", name, double{value});
        return text;
    }
    return {};
}

DecodeResult broken(std::string problem) {
    DecodeResult r;
    r.status = DecodeStatus::Broken;
    r.problem = std::move(problem);
    return r;
}

// consumed has to be the whole frame size, or the next decode would take the middle of this frame
// for a header.
DecodeResult dropped(std::size_t consumed, std::string problem) {
    DecodeResult r;
    r.status = DecodeStatus::Dropped;
    r.consumed = consumed;
    r.problem = std::move(problem);
    return r;
}

std::string payloadSizeProblem(const char* what, std::size_t got, std::size_t expected) {
    char text[96];
    std::snprintf(text, sizeof text, "%s payload is %zu bytes, expected %zu", what, got, expected);
    return text;
}

}  // namespace

// Reports the first bad score only, in the order excitement, engagement, valence.
std::string scoresProblem(const Scores& scores) {
    for (const auto& [name, value] :
         {std::pair{"excitement", scores.excitement}, std::pair{"engagement", scores.engagement},
          std::pair{"valence", scores.valence}}) {
        std::string problem = scoreProblem(name, value);
        if (!problem.empty()) {
            return problem;
        }
    }
    return {};
}

void encode(const Message& message, std::vector<std::uint8_t>& out) {
    const bool isState = message.type == MessageType::StateUpdate;
    out.push_back(kMagic0);
    out.push_back(kMagic1);
    out.push_back(kVersion);
    out.push_back(static_cast<std::uint8_t>(message.type));
    // The length excludes the header: 4 bytes for the user ID alone, or 4 + 3 * 4 = 16 with the
    // scores.
    putU16(out,
           static_cast<std::uint16_t>(isState ? kStateUpdatePayloadSize : kUserAddedPayloadSize));
    putU32(out, message.userId);
    if (isState) {
        putF32(out, message.scores.excitement);
        putF32(out, message.scores.engagement);
        putF32(out, message.scores.valence);
    }
}

// Checks size before each read, so with size 0 the pointer is not dereferenced and the result is
// Incomplete. A state update takes 6 + 16 = 22 bytes: 21 give Incomplete, 22 give Complete with
// consumed 22.
DecodeResult decodeFrame(const std::uint8_t* data, std::size_t size) {
    char text[96];
    // Check each header byte as soon as it arrives so garbage is rejected without waiting.
    const std::uint8_t magic[] = {kMagic0, kMagic1};
    for (std::size_t i = 0; i < 2 && i < size; ++i) {
        if (data[i] != magic[i]) {
            std::snprintf(text, sizeof text, "bad magic: byte %zu is 0x%02x, expected 0x%02x", i,
                          data[i], magic[i]);
            return broken(text);
        }
    }
    if (size > 2 && data[2] != kVersion) {
        std::snprintf(text, sizeof text, "unsupported protocol version %u (expected %u)",
                      unsigned{data[2]}, unsigned{kVersion});
        return broken(text);
    }
    if (size < kHeaderSize) {
        return {};
    }
    const std::size_t payloadSize = getU16(data + 4);
    // Tested before waiting for the payload, so a length of 65535 is refused from the header alone
    // instead of being buffered.
    if (payloadSize > kMaxPayloadSize) {
        std::snprintf(text, sizeof text, "payload length %zu exceeds the limit of %zu", payloadSize,
                      kMaxPayloadSize);
        return broken(text);
    }
    const std::size_t frameSize = kHeaderSize + payloadSize;
    if (size < frameSize) {
        return {};
    }

    const std::uint8_t* payload = data + kHeaderSize;
    DecodeResult r;
    r.consumed = frameSize;
    switch (data[3]) {
        case static_cast<std::uint8_t>(MessageType::UserAdded):
            if (payloadSize != kUserAddedPayloadSize) {
                return dropped(frameSize, payloadSizeProblem("user-added", payloadSize,
                                                             kUserAddedPayloadSize));
            }
            r.message.type = MessageType::UserAdded;
            r.message.userId = getU32(payload);
            break;
        case static_cast<std::uint8_t>(MessageType::StateUpdate): {
            // The length is within the limit, so the frame's end is known and a wrong size costs
            // only this frame.
            if (payloadSize != kStateUpdatePayloadSize) {
                return dropped(frameSize, payloadSizeProblem("state-update", payloadSize,
                                                             kStateUpdatePayloadSize));
            }
            r.message.type = MessageType::StateUpdate;
            r.message.userId = getU32(payload);
            // The offsets follow the 4-byte user ID and must match the order in which encode
            // writes the scores.
            r.message.scores = {getF32(payload + 4), getF32(payload + 8), getF32(payload + 12)};
            std::string problem = scoresProblem(r.message.scores);
            if (!problem.empty()) {
                return dropped(frameSize, "state update with " + problem);
            }
            break;
        }
        // An unknown type is skipped by its length and the stream goes on, which is why the type
        // is not checked with the header.
        default:
            std::snprintf(text, sizeof text, "unknown message type %u", unsigned{data[3]});
            return dropped(frameSize, text);
    }
    r.status = DecodeStatus::Complete;
    return r;
}

}  // namespace edk::wire
