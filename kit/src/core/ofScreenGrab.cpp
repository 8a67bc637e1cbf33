/*
 * Passes the request for RGB pixels on to the current renderer.
 */
#include "ofScreenGrab.h"

#include "ofBaseRenderer.h"

bool ofGrabScreenRgb(std::vector<unsigned char>& rgb, int& width, int& height) {
    return ofGetRenderer().readPixelsRgb(rgb, width, height);
}
