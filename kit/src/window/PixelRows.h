// Row order of pixel blocks: OpenGL reads bottom row first, pictures are stored top row first.
#pragma once

#include <cstddef>

// Reverses the order of `rows` rows of rowBytes bytes each, in place.
void flipRows(unsigned char* pixels, size_t rowBytes, size_t rows);
