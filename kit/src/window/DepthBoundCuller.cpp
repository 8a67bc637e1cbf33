#include "DepthBoundCuller.h"

#include <algorithm>
#include <cmath>

void DepthBoundCuller::cleared(const ofRectangle& viewport) {
    columns_ = static_cast<int>(std::ceil((viewport.x + viewport.width) / kCell));
    rows_ = static_cast<int>(std::ceil((viewport.y + viewport.height) / kCell));
    valid_ = columns_ > 0 && rows_ > 0;
    cells_.assign(valid_ ? static_cast<size_t>(columns_) * rows_ : 0, 1.f);
}

bool DepthBoundCuller::cull(const std::vector<uint64_t>* repeats, const ofSphereInstances& spheres,
                            const SphereView& view, const ofMatrix4x4& modelView) {
    visible_.clear();
    hidden_ = 0;
    const float cell = kCell;
    const float* rect = view.viewportRect;
    // The bounds compare window depths, which must grow with distance.
    if (!valid_ || view.depth[1] >= 0.f || rect[0] < 0.f || rect[1] < 0.f ||
        rect[2] > static_cast<float>(columns_) * cell ||
        rect[3] > static_cast<float>(rows_) * cell) {
        return false;
    }
    float m[3][4];
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            m[row][col] = modelView.at(row, col);
        }
    }
    const float r = view.eyeRadius;
    const float r2 = r * r;
    const float* toWindow = view.slopeToWindow;
    const float* toRay = view.windowToRay;
    const float depth0 = view.depth[0], depth1 = view.depth[1];
    const float eyeNear = view.depth[2];
    const int columns = columns_;
    float* cells = cells_.data();
    // Window depth of eye distance w, pushed out by a hair either way: the GPU's own sums
    // round differently.
    auto nearDepth = [&](float w) { return depth0 + depth1 / (w * (1.f - 1e-4f)); };
    auto farDepth = [&](float w) { return depth0 + depth1 / (w * (1.f + 1e-4f)); };
    std::vector<uint8_t>& hits = cornerHits_;

    const ofSphereInstance* s = spheres.data();
    uint32_t index = 0;
    for (size_t i = 0, n = spheres.size(); i < n; ++i) {
        if (repeats != nullptr && ((*repeats)[i / 64] >> (i % 64) & 1) != 0) {
            continue;
        }
        const uint32_t self = index++;
        const ofVec3f& p = s[i].centre;
        const float cx = m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3];
        const float cy = m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3];
        const float w = -(m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
        if (!(w - r > eyeNear)) {
            continue;  // wholly outside the view (the drawer's path check saw to that)
        }
        // The outline's window box, as the point shader finds it, within the viewport.
        const float wr = w * w - r2;
        const float midX = cx * w / wr, midY = cy * w / wr;
        const float halfX = std::sqrt(r2 * (cx * cx + wr)) / wr;
        const float halfY = std::sqrt(r2 * (cy * cy + wr)) / wr;
        const float ax = (midX - halfX) * toWindow[0] + toWindow[2];
        const float bx = (midX + halfX) * toWindow[0] + toWindow[2];
        const float ay = (midY - halfY) * toWindow[1] + toWindow[3];
        const float by = (midY + halfY) * toWindow[1] + toWindow[3];
        const float lowX = std::max(std::min(ax, bx), rect[0]);
        const float highX = std::min(std::max(ax, bx), rect[2]);
        const float lowY = std::max(std::min(ay, by), rect[1]);
        const float highY = std::min(std::max(ay, by), rect[3]);
        if (!(lowX < highX && lowY < highY)) {
            continue;
        }

        // Hidden when every cell it touches (half a pixel to spare) already holds depths
        // no farther than its nearest point.
        const int c0 = static_cast<int>((lowX - 0.5f) / cell);
        const int c1 = std::min(static_cast<int>((highX + 0.5f) / cell), columns - 1);
        const int r0 = static_cast<int>((lowY - 0.5f) / cell);
        const int r1 = std::min(static_cast<int>((highY + 0.5f) / cell), rows_ - 1);
        const float nearest = nearDepth(w - r);
        bool covered = true;
        for (int row = std::max(r0, 0); row <= r1 && covered; ++row) {
            for (int col = std::max(c0, 0); col <= c1 && covered; ++col) {
                covered = cells[row * columns + col] <= nearest;
            }
        }
        if (covered) {
            ++hidden_;
            continue;
        }
        visible_.push_back(self);

        // Cells wholly inside the outline now hold at most the depth of its far side.
        const int in0 = static_cast<int>(std::ceil(lowX / cell));
        const int in1 = static_cast<int>(highX / cell);  // one past the last
        const int inRow0 = static_cast<int>(std::ceil(lowY / cell));
        const int inRow1 = static_cast<int>(highY / cell);
        if (in1 <= in0 || inRow1 <= inRow0) {
            continue;
        }
        // Window point (x, y) sees the sphere, with margin, where b^2 - a q > a * margin.
        const float q = cx * cx + cy * cy + w * w - r2;
        const float margin = 0.02f * r2 + 1e-5f * (q + r2);
        const int across = in1 - in0 + 1;
        hits.resize(static_cast<size_t>(across) * (inRow1 - inRow0 + 1));
        for (int row = inRow0; row <= inRow1; ++row) {
            const float dy = static_cast<float>(row) * cell * toRay[1] + toRay[3];
            for (int col = in0; col <= in1; ++col) {
                const float dx = static_cast<float>(col) * cell * toRay[0] + toRay[2];
                const float a = 1.f + dx * dx + dy * dy;
                const float b = dx * cx + dy * cy + w;
                hits[static_cast<size_t>(row - inRow0) * across + (col - in0)] =
                    b * b - a * q > a * margin ? 1 : 0;
            }
        }
        const float farthest = farDepth(w + r);
        for (int row = inRow0; row < inRow1; ++row) {
            const uint8_t* top = &hits[static_cast<size_t>(row - inRow0) * across];
            const uint8_t* bottom = top + across;
            for (int col = in0; col < in1; ++col) {
                const int k = col - in0;
                if ((top[k] & top[k + 1] & bottom[k] & bottom[k + 1]) != 0) {
                    float& bound = cells[row * columns + col];
                    bound = std::min(bound, farthest);
                }
            }
        }
    }
    return visible_.size() < index;
}
