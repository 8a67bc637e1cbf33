// Axis-aligned rectangle in window pixels, top-left corner and size.
#pragma once

struct ofRectangle {
    float x = 0, y = 0, width = 0, height = 0;
    ofRectangle() = default;
    ofRectangle(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    float getWidth() const { return width; }
    float getHeight() const { return height; }
};
