// Bitmap text: the built-in 8x13 font as one texture, each string as textured quads in
// window pixels.
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "ofColor.h"
#include "ofRectangle.h"

class TextDrawer {
public:
    TextDrawer();
    ~TextDrawer();
    TextDrawer(const TextDrawer&) = delete;
    TextDrawer& operator=(const TextDrawer&) = delete;

    // First line's baseline at window pixel (x, y); `viewport` is the GL viewport in use.
    void draw(const std::string& text, float x, float y, const ofFloatColor& color,
              const ofRectangle& viewport);

private:
    GLuint program_ = 0, texture_ = 0, vertexArray_ = 0, buffer_ = 0;
    GLint viewport_ = -1, color_ = -1, font_ = -1;
    std::vector<float> corners_;  // reused between calls
};
