// Encoding and decoding of single headset protocol frames on byte buffers, no I/O.
// The layout is described in docs/headset-protocol.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace edk::wire {

constexpr std::uint8_t kMagic0 = 'A';
constexpr std::uint8_t kMagic1 = 'G';
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kMaxPayloadSize = 64;
constexpr std::size_t kMaxFrameSize = kHeaderSize + kMaxPayloadSize;
constexpr std::size_t kUserAddedPayloadSize = 4;
constexpr std::size_t kStateUpdatePayloadSize = 16;

enum class MessageType : std::uint8_t { UserAdded = 1, StateUpdate = 2 };

struct Scores {
    float excitement = 0.0f;
    float engagement = 0.0f;
    float valence = 0.0f;
};

struct Message {
    MessageType type = MessageType::UserAdded;
    std::uint32_t userId = 0;
    Scores scores;  // meaningful for StateUpdate only
};

// Empty when every score is finite and within 0..1, else a one-line reason.
std::string scoresProblem(const Scores& scores);

// Appends one frame. Writes the scores as given, so callers can also build hostile frames.
void encode(const Message& message, std::vector<std::uint8_t>& out);

enum class DecodeStatus {
    Complete,    // a valid message; drop `consumed` bytes
    Incomplete,  // need more bytes; nothing consumed
    Dropped,     // a well-framed but unacceptable frame; drop `consumed` bytes and go on
    Broken       // framing lost (bad magic, version or length): the stream cannot go on
};

struct DecodeResult {
    DecodeStatus status = DecodeStatus::Incomplete;
    std::size_t consumed = 0;
    Message message;      // Complete only
    std::string problem;  // Dropped and Broken: what was wrong
};

// Decodes the frame at the start of data. Rejects a bad header as soon as its bytes are there.
DecodeResult decodeFrame(const std::uint8_t* data, std::size_t size);

}  // namespace edk::wire
