// The fixed 8x13 bitmap font built into the program (see BitmapFont8x13.cpp for its source).
#pragma once

namespace bitmap_font {

constexpr int kWidth = 8;    // pixels per character, also the advance
constexpr int kHeight = 13;  // rows per glyph cell
constexpr int kAscent = 11;  // cell rows above the baseline
constexpr int kFirst = 32;   // ASCII range held
constexpr int kLast = 126;
constexpr float kLineHeight = 13.6f;

// One byte per row, top row first, most significant bit leftmost.
extern const unsigned char kGlyphs[kLast - kFirst + 1][kHeight];

}  // namespace bitmap_font
