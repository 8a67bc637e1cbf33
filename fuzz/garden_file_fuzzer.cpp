// libFuzzer target: arbitrary bytes as a garden file, as they come and with their checksums
// made right. Decoding either refuses them with a reason or gives a garden whose trees can be
// rebuilt, saved again and opened again to the same bytes.
#include <stk/Stk.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GardenFile.h"
#include "Tree.h"
#include "ofSoundStream.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::vector<uint8_t> encodeOrDie(const GardenSnapshot& garden) {
    std::vector<uint8_t> bytes;
    std::string error;
    check(garden_file::encode(garden, bytes, error));
    check(error.empty());
    return bytes;
}

// The input with every whole section's checksum made right, so that mutations reach the
// fields behind the checksums.
std::vector<uint8_t> withTrueChecksums(const std::uint8_t* data, std::size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::size_t at = 12;
    while (at + 8 <= size) {
        uint32_t length;
        std::memcpy(&length, &bytes[at + 4], 4);
        if (length > size - at - 8 || size - at - 8 - length < 4) {
            break;
        }
        const auto crc = static_cast<uint32_t>(crc32_z(0, &bytes[at], 8 + std::size_t{length}));
        std::memcpy(&bytes[at + 8 + length], &crc, 4);
        at += 12 + std::size_t{length};
    }
    return bytes;
}

void checkDecoding(const std::uint8_t* data, std::size_t size) {
    GardenSnapshot garden;
    std::string error;
    if (!garden_file::decode(data, size, garden, error)) {
        check(!error.empty() && error.find('\n') == std::string::npos);
        check(garden.trees.empty());
        return;
    }
    check(error.empty());
    // A file may say with bytes what the writer says with a flag: the first re-encoding is the
    // writer's own, and from there it is stable.
    const std::vector<uint8_t> bytes = encodeOrDie(garden);
    check(bytes.size() <= size);
    GardenSnapshot again;
    check(garden_file::decode(bytes.data(), bytes.size(), again, error));
    check(encodeOrDie(again) == bytes);

    // Every tree it accepts can be rebuilt (its growth walk too) and gives itself back.
    GardenSnapshot rebuilt = garden;
    rebuilt.trees.clear();
    for (const TreeSnapshot& snapshot : garden.trees) {
        check(garden_file::checkTree(snapshot).empty());
        Tree tree(snapshot);
        rebuilt.trees.push_back(tree.snapshot());
    }
    check(encodeOrDie(rebuilt) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    checkDecoding(data, size);
    const std::vector<uint8_t> fixed = withTrueChecksums(data, size);
    checkDecoding(fixed.data(), fixed.size());
    return 0;
}
