/*
 * Swaps rows pairwise from both ends towards the middle, without a second buffer; an odd middle
 * row stays.
 */
#include "PixelRows.h"

#include <algorithm>

void flipRows(unsigned char* pixels, size_t rowBytes, size_t rows) {
    for (size_t top = 0, bottom = rows; top + 1 < bottom; ++top) {
        --bottom;
        std::swap_ranges(pixels + top * rowBytes, pixels + (top + 1) * rowBytes,
                         pixels + bottom * rowBytes);
    }
}
