/*
 * Builds eight lookup tables at compile time, then runs the checksum through them eight bytes at a
 * time, finishing any remainder bytewise with the first table.
 */
#include "Crc32.h"

#include <array>

namespace {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

// tables[k][b]: the CRC of byte b followed by k zero bytes, so eight bytes fold in at once.
constexpr Tables makeTables() {
    Tables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        for (int bit = 0; bit < 8; ++bit) {
            // One bit of division per step: the low bit leaves, and if it was set the polynomial
            // is folded in.
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        t[0][b] = c;
    }
    for (uint32_t b = 0; b < 256; ++b) {
        for (size_t k = 1; k < 8; ++k) {
            // Appends one more zero byte to the CRC in the table before, which is why the tables
            // are filled in order of k.
            t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
        }
    }
    return t;
}

constexpr Tables kTables = makeTables();

}  // namespace

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc) {
    // The inversion here undoes the one at the return, so a result passed back in as `crc`
    // continues the same checksum.
    uint32_t c = ~crc;
    for (; size >= 8; data += 8, size -= 8) {
        // The bytes are put together by shifts, so the host's byte order does not matter. The
        // first byte has seven after it in the round, hence table 7.
        const uint32_t lo = c ^ (uint32_t{data[0]} | uint32_t{data[1]} << 8 |
                                 uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24);
        c = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
            kTables[4][lo >> 24] ^ kTables[3][data[4]] ^ kTables[2][data[5]] ^ kTables[1][data[6]] ^
            kTables[0][data[7]];
    }
    for (; size > 0; ++data, --size) {
        c = kTables[0][(c ^ *data) & 0xFF] ^ (c >> 8);
    }
    return ~c;
}
