// OpenGL's bottom-first rows turned into a picture's top-first rows.
#include <gtest/gtest.h>

#include <vector>

#include "PixelRows.h"

TEST(PixelRows, RowsAreReversedAndEachRowKeptWhole) {
    const struct {
        size_t rows;
        // Rows are three bytes wide: with three rows, 4 5 6 stays in the middle while the outer
        // rows swap.
        std::vector<unsigned char> before, after;
    } cases[] = {
        {0, {}, {}},
        {1, {1, 2, 3}, {1, 2, 3}},
        {2, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
        {3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {7, 8, 9, 4, 5, 6, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> pixels = c.before;
        // With zero rows the vector is empty and data() may be null, so flipRows must accept that.
        flipRows(pixels.data(), 3, c.rows);
        EXPECT_EQ(pixels, c.after) << c.rows << " rows";
    }
}
