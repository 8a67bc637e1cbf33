// PNG pictures written whole or not at all: the file appears under its name only once complete.
#pragma once

#include <string>

// Writes width x height 8-bit RGB pixels (rows top to bottom, no padding) to path as a PNG.
// The picture goes to a temporary file beside path, renamed over it when complete, so a reader
// never sees half a picture. Returns false with a one-line reason in *error (may be nullptr).
bool ofSavePng(const std::string& path, const unsigned char* rgb, int width, int height,
               std::string* error);
