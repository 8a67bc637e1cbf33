/*
 * Turns a radius, two matrices and a viewport into the numbers sphere drawing reads, all inside
 * one constructor. The eye-unit radius, the frustum planes and the eye point are filled for any
 * view. The window mappings follow only for an upright perspective; otherwise the constructor
 * returns early and they keep the zeros of their declarations. The last steps settle whether
 * points may be used.
 */
#include "SphereView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Uniform scale of the model-view, so the radius is right in eye units.
float eyeScale(const ofMatrix4x4& m) {
    // The determinant of a uniform scale s is s cubed: a scale of 2 gives 8, and the cube root
    // gives 2 back. fabs keeps the result positive for a mirrored model-view.
    float det = m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
                m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
                m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
    return std::cbrt(std::fabs(det));
}
}  // namespace

SphereView::SphereView(float modelRadius, const ofMatrix4x4& modelView,
                       const ofMatrix4x4& projection, const ofRectangle& viewport,
                       float maxPointSize, bool pointsWanted) {
    const float scale = eyeScale(modelView);
    radius = modelRadius;
    eyeRadius = radius * scale;
    perspective = projection.at(3, 2) != 0.f;
    const ofMatrix4x4 mvp = projection * modelView;
    // Inside the frustum -w <= x <= w, and likewise for y and z, so row 3 plus or minus row 0, 1
    // or 2 gives each plane: i = 3 takes row 1 with sign -1, which is w - y, the top.
    for (int i = 0; i < 6; ++i) {
        const int row = i / 2;
        const float sign = i % 2 == 0 ? 1.f : -1.f;
        float* plane = planes[i];
        for (int col = 0; col < 4; ++col) {
            plane[col] = mvp.at(3, col) + sign * mvp.at(row, col);
        }
        // A unit normal makes the plane's value a distance in model units, comparable with the
        // radius; a zero normal is left undivided.
        float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        for (int col = 0; col < 4 && length > 0.f; ++col) {
            plane[col] /= length;
        }
    }
    eye = modelView.getInverse().transformPoint({0, 0, 0});

    // An upright perspective, scaled so the last row is 0 0 -1 0.
    const float k = -projection.at(3, 2);
    const auto p = [&](int row, int col) { return projection.at(row, col) / k; };
    upright = k > 0.f && projection.at(3, 0) == 0.f && projection.at(3, 1) == 0.f &&
              projection.at(3, 3) == 0.f && projection.at(2, 0) == 0.f &&
              projection.at(2, 1) == 0.f && projection.at(0, 1) == 0.f &&
              projection.at(1, 0) == 0.f && scale > 0.f && viewport.width > 0 &&
              viewport.height > 0;
    if (!upright) {
        return;
    }
    // For the eye point (u, v, -1): ndc x = P00 u + P03 - P02, and so on.
    const float ax = 0.5f * viewport.width * p(0, 0);
    const float ay = 0.5f * viewport.height * p(1, 1);
    const float bx = viewport.x + 0.5f * viewport.width * (1.f + p(0, 3) - p(0, 2));
    const float by = viewport.y + 0.5f * viewport.height * (1.f + p(1, 3) - p(1, 2));
    // With near 1 and far 3, p(2, 2) is -2 and p(2, 3) is -3, so these give -3 / -3 = 1 and -3 /
    // -1 = 3.
    const float eyeNear = p(2, 3) / (p(2, 2) - 1.f);
    const float eyeFar = p(2, 3) / (p(2, 2) + 1.f);
    const float slope[4] = {ax, ay, bx, by};
    const float rect[4] = {viewport.x, viewport.y, viewport.x + viewport.width,
                           viewport.y + viewport.height};
    const float toNdc[4] = {2.f / viewport.width, 2.f / viewport.height,
                            -1.f - 2.f * viewport.x / viewport.width,
                            -1.f - 2.f * viewport.y / viewport.height};
    const float toRay[4] = {1.f / ax, 1.f / ay, -bx / ax, -by / ay};
    // Window depth for the default depth range (the renderer keeps it).
    const float windowDepth[4] = {0.5f * (1.f - p(2, 2)), 0.5f * p(2, 3), eyeNear, eyeFar};
    std::memcpy(slopeToWindow, slope, sizeof slope);
    std::memcpy(viewportRect, rect, sizeof rect);
    std::memcpy(windowToNdc, toNdc, sizeof toNdc);
    std::memcpy(windowToRay, toRay, sizeof toRay);
    std::memcpy(depth, windowDepth, sizeof windowDepth);
    nearDistance = eyeNear / scale;
    pixelsPerSlope = std::max(std::fabs(ax), std::fabs(ay));
    largestPoint = 0.9f * maxPointSize - 1.f;
    upright = eyeNear > 0.f && eyeFar > eyeNear;
    points = upright && pointsWanted && largestPoint > 1.f;
    quadDepth[0] = windowDepth[0];
    // gl_FragCoord.w is 1 over the unscaled clip w, which is k times the distance, so k is
    // multiplied back in.
    quadDepth[1] = windowDepth[1] * k;
}
