// Buffering in front of decodeFrame; consumed bytes are compacted away lazily.
#include "edk/frame_stream.h"

namespace edk::wire {

// Gathers received bytes and cuts frames off the front by advancing start_, so a frame split
// across reads is finished by a later feed.
void FrameStream::feed(const std::uint8_t* data, std::size_t size) {
    if (broken_ || size == 0) {
        return;
    }
    // Done once per feed, not per frame, so the leftover bytes move only once.
    if (start_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

DecodeResult FrameStream::next() {
    // A default result is Incomplete, so Broken is reported just once.
    if (broken_) {
        return {};
    }
    DecodeResult r = decodeFrame(buffer_.data() + start_, buffer_.size() - start_);
    switch (r.status) {
        case DecodeStatus::Complete:
        case DecodeStatus::Dropped:
            start_ += r.consumed;
            break;
        case DecodeStatus::Broken:
            broken_ = true;
            buffer_.clear();
            buffer_.shrink_to_fit();
            start_ = 0;
            break;
        case DecodeStatus::Incomplete:
            break;
    }
    return r;
}

}  // namespace edk::wire
