// The frame as drawn so far, read back before it is shown: what a screenshot saves.
#pragma once

#include <vector>

// 8-bit RGB rows, top to bottom, of the whole window (help text and all). Call after the
// frame's drawing and before its swap. False when the backend has no pixels to give (the
// headless renderers, or a failed read).
bool ofGrabScreenRgb(std::vector<unsigned char>& rgb, int& width, int& height);
