// libFuzzer target: arbitrary bytes from a peer through the frame decoder and the stream that
// reassembles frames from TCP-sized pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "edk/frame_stream.h"
#include "edk/wire_codec.h"

namespace {

using edk::wire::DecodeResult;
using edk::wire::DecodeStatus;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Decodes the whole buffer frame by frame and checks what every result promises.
std::vector<DecodeResult> decodeAll(const std::uint8_t* data, std::size_t size) {
    std::vector<DecodeResult> results;
    std::size_t at = 0;
    for (;;) {
        DecodeResult r = edk::wire::decodeFrame(data + at, size - at);
        if (r.status == DecodeStatus::Incomplete) {
            check(r.consumed == 0);
            break;
        }
        results.push_back(r);
        if (r.status == DecodeStatus::Broken) {
            check(r.consumed == 0 && !r.problem.empty());
            break;
        }
        check(r.consumed >= edk::wire::kHeaderSize && r.consumed <= edk::wire::kMaxFrameSize &&
              r.consumed <= size - at);
        if (r.status == DecodeStatus::Complete) {
            // Only valid scores get through, and a decoded frame re-encodes to the same bytes.
            check(edk::wire::scoresProblem(r.message.scores).empty());
            std::vector<std::uint8_t> again;
            edk::wire::encode(r.message, again);
            check(again == std::vector<std::uint8_t>(data + at, data + at + r.consumed));
        } else {
            check(!r.problem.empty());
        }
        at += r.consumed;
    }
    return results;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<DecodeResult> whole = decodeAll(data, size);

    // The same bytes in small pieces must give the same results in the same order.
    const std::size_t chunk = 1 + size % 13;
    edk::wire::FrameStream stream;
    std::size_t index = 0;
    for (std::size_t at = 0; at < size; at += chunk) {
        stream.feed(data + at, std::min(chunk, size - at));
        for (DecodeResult r = stream.next(); r.status != DecodeStatus::Incomplete;
             r = stream.next()) {
            check(index < whole.size());
            check(r.status == whole[index].status && r.consumed == whole[index].consumed &&
                  r.problem == whole[index].problem);
            ++index;
        }
        check(stream.buffered() < edk::wire::kMaxFrameSize);
    }
    check(index == whole.size());
    return 0;
}
