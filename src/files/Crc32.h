// CRC-32 as zlib and PNG compute it (reflected polynomial 0xEDB88320), eight bytes a round.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC of `size` bytes following on from `crc` (0 to start).
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
