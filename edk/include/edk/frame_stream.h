// Splits a byte stream from an untrusted peer into decoded frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "edk/wire_codec.h"

namespace edk::wire {

class FrameStream {
public:
    // Buffers bytes; ignored once the stream is broken.
    void feed(const std::uint8_t* data, std::size_t size);

    // The next Complete, Dropped or Broken result, or Incomplete when all buffered frames are
    // used up. After Broken the stream stays broken and holds no bytes.
    DecodeResult next();

    bool broken() const { return broken_; }
    std::size_t buffered() const { return buffer_.size() - start_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    bool broken_ = false;
};

}  // namespace edk::wire
