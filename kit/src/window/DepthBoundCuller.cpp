#include "DepthBoundCuller.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "ofSimd.h"
#if OF_SIMD_X86
#include <xmmintrin.h>
#endif

namespace {
// Spare floats after the last cell, so that four can always be loaded at once.
constexpr size_t kLoadSpare = 3;

// The number of the lowest sphere marked in `bits`, the marks of word `word`.
uint32_t lowestMarked(uint32_t word, uint64_t bits) {
    return word * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
}
}  // namespace

// What every sphere of one cull() shares: the model-view's top rows and the view's mappings.
struct DepthBoundCuller::Frame {
    float m[3][4];
    float modelRadius, r, r2;
    const float* toWindow;
    const float* toRay;
    const float* rect;
    float depth0, depth1, eyeNear;
    bool nearCrossing;

    ofVec3f toEye(const ofVec3f& p, float& w) const {
        w = -(m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3], 0};
    }
    // Window depth of eye distance w, pushed out by a hair either way: the GPU's own sums
    // round differently.
    float nearDepth(float w) const { return depth0 + depth1 / (w * (1.f - 1e-4f)); }
    float farDepth(float w) const { return depth0 + depth1 / (w * (1.f + 1e-4f)); }
};

void DepthBoundCuller::cleared(const ofRectangle& viewport, int cell) {
    // A power of two, so that a division by it is a product, exactly.
    cell_ = 1;
    while (cell_ * 2 <= cell) {
        cell_ *= 2;
    }
    cellsPerPixel_ = 1.f / static_cast<float>(cell_);
    columns_ = static_cast<int>(std::ceil((viewport.x + viewport.width) / cell_));
    rows_ = static_cast<int>(std::ceil((viewport.y + viewport.height) / cell_));
    valid_ = columns_ > 0 && rows_ > 0;
    cells_.assign(valid_ ? static_cast<size_t>(columns_) * rows_ + kLoadSpare : 0, 1.f);
    state_ = 0;
    advance(static_cast<uint64_t>(columns_) << 32 | static_cast<uint32_t>(rows_));
    advance(static_cast<uint64_t>(cell_));
}

void DepthBoundCuller::advance(uint64_t what) {
    // splitmix64 of the pair: any change of input scatters the name.
    uint64_t z = state_ ^ (what + 0x9e3779b97f4a7c15ull + (state_ << 6) + (state_ >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    state_ = z ^ (z >> 31);
}

void DepthBoundCuller::savePatch(Patch& to) const {
    to.columns = columns_;
    to.rows = rows_;
    std::copy(std::begin(lowered_), std::end(lowered_), std::begin(to.box));
    to.cells.clear();
    for (int row = lowered_[2]; row <= lowered_[3]; ++row) {
        const float* line = &cells_[static_cast<size_t>(row) * columns_];
        to.cells.insert(to.cells.end(), line + lowered_[0], line + lowered_[1] + 1);
    }
}

void DepthBoundCuller::restorePatch(const Patch& from) {
    if (from.columns != columns_ || from.rows != rows_ || from.box[1] < from.box[0]) {
        return;  // nothing lowered, or another window or cell size (state() keeps that away)
    }
    const size_t across = static_cast<size_t>(from.box[1] - from.box[0] + 1);
    const float* source = from.cells.data();
    for (int row = from.box[2]; row <= from.box[3]; ++row, source += across) {
        std::copy(source, source + across,
                  &cells_[static_cast<size_t>(row) * columns_ + from.box[0]]);
    }
}

void DepthBoundCuller::cellsOf(float lowX, float highX, float lowY, float highY,
                               int cells[4]) const {
    cells[0] = std::max(static_cast<int>((lowX - 0.5f) * cellsPerPixel_), 0);
    cells[1] = std::min(static_cast<int>((highX + 0.5f) * cellsPerPixel_), columns_ - 1);
    cells[2] = std::max(static_cast<int>((lowY - 0.5f) * cellsPerPixel_), 0);
    cells[3] = std::min(static_cast<int>((highY + 0.5f) * cellsPerPixel_), rows_ - 1);
}

bool DepthBoundCuller::covered(const int cells[4], float depth) const {
#if OF_SIMD_X86
    // Four cells a compare; lanes past the row's last cell are masked off.
    const __m128 wanted = _mm_set1_ps(depth);
    const int width = cells[1] - cells[0] + 1;
    for (int row = cells[2]; row <= cells[3]; ++row) {
        const float* p = &cells_[static_cast<size_t>(row) * columns_ + cells[0]];
        for (int left = width; left > 0; left -= 4, p += 4) {
            int farther = _mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(p), wanted));
            if (left < 4) {
                farther &= (1 << left) - 1;
            }
            if (farther != 0) {
                return false;
            }
        }
    }
#else
    for (int row = cells[2]; row <= cells[3]; ++row) {
        const float* line = &cells_[static_cast<size_t>(row) * columns_];
        for (int col = cells[0]; col <= cells[1]; ++col) {
            if (line[col] > depth) {
                return false;
            }
        }
    }
#endif
    return true;
}

// The box of the bin's spheres (centres grown by the radius) seen from the eye: its window
// box, a pixel to spare, and its nearest eye distance (at a corner, as for any box).
DepthBoundCuller::BinState DepthBoundCuller::binState(const Frame& f,
                                                      const SphereBins::Bin& bin) const {
    BinState state;
    state.next = bin.first;
    const float g = f.modelRadius;
    const ofVec3f low = bin.low - ofVec3f(g, g, g), high = bin.high + ofVec3f(g, g, g);
    float lowX = 0, highX = 0, lowY = 0, highY = 0, nearestW = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const ofVec3f p(corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y,
                        corner & 4 ? high.z : low.z);
        float w = 0;
        const ofVec3f e = f.toEye(p, w);
        if (!(w > f.eyeNear)) {
            return state;  // reaches the near plane: sphere by sphere
        }
        const float x = e.x / w * f.toWindow[0] + f.toWindow[2];
        const float y = e.y / w * f.toWindow[1] + f.toWindow[3];
        if (corner == 0) {
            lowX = highX = x;
            lowY = highY = y;
            nearestW = w;
        }
        lowX = std::min(lowX, x);
        highX = std::max(highX, x);
        lowY = std::min(lowY, y);
        highY = std::max(highY, y);
        nearestW = std::min(nearestW, w);
    }
    lowX = std::max(lowX - 1.f, f.rect[0]);
    highX = std::min(highX + 1.f, f.rect[2]);
    lowY = std::max(lowY - 1.f, f.rect[1]);
    highY = std::min(highY + 1.f, f.rect[3]);
    if (!(lowX < highX && lowY < highY)) {
        state.kind = BinState::Off;
        return state;
    }
    state.boxed = true;
    cellsOf(lowX, highX, lowY, highY, state.cells);
    state.nearest = f.nearDepth(nearestW);
    return state;
}

bool DepthBoundCuller::setUp(Frame& f, const SphereView& view, const ofMatrix4x4& modelView,
                             bool nearCrossing) const {
    const float cell = static_cast<float>(cell_);
    const float* rect = view.viewportRect;
    // The bounds compare window depths, which must grow with distance.
    if (!valid_ || view.depth[1] >= 0.f || rect[0] < 0.f || rect[1] < 0.f ||
        rect[2] > static_cast<float>(columns_) * cell ||
        rect[3] > static_cast<float>(rows_) * cell) {
        return false;
    }
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            f.m[row][col] = modelView.at(row, col);
        }
    }
    f.modelRadius = view.radius;
    f.r = view.eyeRadius;
    f.r2 = f.r * f.r;
    f.toWindow = view.slopeToWindow;
    f.toRay = view.windowToRay;
    f.rect = rect;
    f.depth0 = view.depth[0];
    f.depth1 = view.depth[1];
    f.eyeNear = view.depth[2];
    f.nearCrossing = nearCrossing;
    return true;
}

void DepthBoundCuller::replay(const SphereBins& bins, const SphereView& view,
                              const ofMatrix4x4& modelView, const std::vector<uint32_t>& visible,
                              bool nearCrossing) {
    Frame f{};
    if (!setUp(f, view, modelView, nearCrossing)) {
        return;
    }
    for (uint32_t number : visible) {
        sphere(f, bins.centre(number), number, true);
    }
}

// The ray d = (x, y, -1) through a window point at angle t from the centre's direction meets
// the sphere (if at all) at distance D cos t - sqrt(r^2 - D^2 sin^2 t) from the eye, which
// grows with t, and at depth that distance / |d|. Over a cell, sin t >= (distance from the
// centre's slope point to the cell's, in slope units) / (|d| |d_centre|), since
// |d1 x d2| >= |p1 - p2| for rays through slope points p1, p2: a depth the cell's fragments
// cannot beat. A cell none of whose rays meets the sphere gets no fragment that passes.
bool DepthBoundCuller::coveredCellByCell(const Frame& f, const ofVec3f& eye, float w,
                                         const int cells[4]) const {
    const double r = f.r;
    const double px = eye.x / w, py = eye.y / w;  // the centre's slope point
    const double centreD =
        std::sqrt(static_cast<double>(eye.x) * eye.x + static_cast<double>(eye.y) * eye.y +
                  static_cast<double>(w) * w);
    const double centreSlope = centreD / w;  // |d_centre|
    const float globalNearest = f.nearDepth(w - f.r);
    const double cell = cell_;
    for (int row = cells[2]; row <= cells[3]; ++row) {
        const float* line = &cells_[static_cast<size_t>(row) * columns_];
        const double y0 = row * cell * f.toRay[1] + f.toRay[3];
        const double y1 = (row + 1) * cell * f.toRay[1] + f.toRay[3];
        const double lowY = std::min(y0, y1), highY = std::max(y0, y1);
        for (int col = cells[0]; col <= cells[1]; ++col) {
            if (line[col] <= globalNearest) {
                continue;
            }
            const double x0 = col * cell * f.toRay[0] + f.toRay[2];
            const double x1 = (col + 1) * cell * f.toRay[0] + f.toRay[2];
            const double lowX = std::min(x0, x1), highX = std::max(x0, x1);
            const double gapX = std::max({lowX - px, px - highX, 0.0});
            const double gapY = std::max({lowY - py, py - highY, 0.0});
            const double longest = std::sqrt(1.0 + std::max(lowX * lowX, highX * highX) +
                                             std::max(lowY * lowY, highY * highY));
            const double sine = std::sqrt(gapX * gapX + gapY * gapY) / (longest * centreSlope);
            double offAxis = centreD * sine;
            if (offAxis >= 1.01 * r) {
                continue;  // no ray of the cell meets the sphere, with room for rounding
            }
            offAxis = std::min(offAxis, r);
            const double distance = centreD * std::sqrt(std::max(0.0, 1.0 - sine * sine)) -
                                    std::sqrt(r * r - offAxis * offAxis);
            const double nearestW = std::max(distance / longest, static_cast<double>(w) - r);
            if (line[col] > f.nearDepth(static_cast<float>(nearestW))) {
                return false;
            }
        }
    }
    return true;
}

bool DepthBoundCuller::cull(const SphereBins& bins, const SphereView& view,
                            const ofMatrix4x4& modelView, bool nearCrossing) {
    visible_.clear();
    hidden_ = 0;
    const Patch none;
    std::copy(std::begin(none.box), std::end(none.box), std::begin(lowered_));
    Frame f{};
    if (!setUp(f, view, modelView, nearCrossing)) {
        return false;
    }
    bins_.clear();
    for (const SphereBins::Bin& bin : bins.bins()) {
        bins_.push_back(binState(f, bin));
    }
    const uint32_t count = static_cast<uint32_t>(bins.size());
    marks_.assign((count + 63) / 64, 0);
    // Stretches of the copy, each twice the last: a bin is checked against the bound as it
    // stands at the start of each, so later stretches gain from what earlier ones drew.
    for (uint32_t lo = 0; lo < count;) {
        const uint32_t hi = static_cast<uint32_t>(
            std::min<uint64_t>(count, std::max<uint64_t>(256, uint64_t{2} * lo)));
        for (size_t b = 0; b < bins_.size(); ++b) {
            BinState& state = bins_[b];
            // Each bin's members are taken in order, stretch after stretch, from where the
            // last stretch left off.
            if (state.kind != BinState::Look || state.next >= hi) {
                continue;
            }
            const std::vector<uint32_t>& members = bins.bins()[b].members;
            if (state.boxed && covered(state.cells, state.nearest)) {
                state.kind = BinState::Hidden;  // the bound only falls: for good
                hidden_ += members.size() - state.taken;
                continue;
            }
            size_t at = state.taken;
            for (; at < members.size() && members[at] < hi; ++at) {
                marks_[members[at] / 64] |= uint64_t{1} << (members[at] % 64);
            }
            state.taken = static_cast<uint32_t>(at);
            state.next = at < members.size() ? members[at] : UINT32_MAX;
        }
        const uint32_t endWord = (hi + 63) / 64;
        for (uint32_t word = lo / 64; word < endWord; ++word) {
            // The centres looked at are scattered over the copy: those of the next two words
            // are asked for now, so that their cache misses overlap this word's work.
            for (uint32_t ahead = word + 1; ahead < endWord && ahead <= word + 2; ++ahead) {
                for (uint64_t bits = marks_[ahead]; bits != 0; bits &= bits - 1) {
                    __builtin_prefetch(&bins.centre(lowestMarked(ahead, bits)));
                }
            }
            for (uint64_t bits = marks_[word]; bits != 0; bits &= bits - 1) {
                const uint32_t number = lowestMarked(word, bits);
                sphere(f, bins.centre(number), number, false);
            }
            marks_[word] = 0;
        }
        lo = hi;
    }
    return visible_.size() < count;
}

void DepthBoundCuller::sphere(const Frame& f, const ofVec3f& p, uint32_t number,
                              bool knownVisible) {
    const float cell = static_cast<float>(cell_);
    const float r = f.r, r2 = f.r2;
    const float* toWindow = f.toWindow;
    const float* toRay = f.toRay;
    const float* rect = f.rect;
    float w = 0;
    const ofVec3f e = f.toEye(p, w);
    const float cx = e.x, cy = e.y;
    if (!(w - r > f.eyeNear)) {
        // Reaching the near plane: kept when quads show it (unless it lies wholly before
        // the plane), else wholly outside the view (the drawer's path check saw to that).
        if (f.nearCrossing && !knownVisible && !(w + r <= f.eyeNear)) {
            visible_.push_back(number);
        }
        return;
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
        return;
    }

    // Hidden when every cell it touches already holds depths no farther than its nearest
    // point.
    if (!knownVisible) {
        int touched[4];
        cellsOf(lowX, highX, lowY, highY, touched);
        if (covered(touched, f.nearDepth(w - r)) || coveredCellByCell(f, e, w, touched)) {
            ++hidden_;
            return;
        }
        visible_.push_back(number);
    }

    // Cells wholly inside the outline now hold at most the farthest depth of the front
    // surface over them: found at one of their corners, since the window points whose
    // front hit is nearer than any given depth form a convex region.
    const int in0 = static_cast<int>(std::ceil(lowX * cellsPerPixel_));
    const int in1 = static_cast<int>(highX * cellsPerPixel_);  // one past the last
    const int inRow0 = static_cast<int>(std::ceil(lowY * cellsPerPixel_));
    const int inRow1 = static_cast<int>(highY * cellsPerPixel_);
    if (in1 <= in0 || inRow1 <= inRow0) {
        return;
    }
    // Window point (x, y) sees the sphere, with margin, where b^2 - a q > a * margin; its
    // front hit is at eye distance q / (b + sqrt(b^2 - a q)), worked out in double: the
    // difference loses most of its digits near the outline.
    const double q = static_cast<double>(cx) * cx + static_cast<double>(cy) * cy +
                     static_cast<double>(w) * w - r2;
    const double margin = 0.02 * r2 + 1e-5 * (q + r2);
    const int across = in1 - in0 + 1;
    std::vector<float>& depths = cornerDepths_;
    depths.resize(static_cast<size_t>(across) * (inRow1 - inRow0 + 1));
    for (int row = inRow0; row <= inRow1; ++row) {
        const double dy = static_cast<float>(row) * cell * toRay[1] + toRay[3];
        for (int col = in0; col <= in1; ++col) {
            const double dx = static_cast<float>(col) * cell * toRay[0] + toRay[2];
            const double a = 1.0 + dx * dx + dy * dy;
            const double b = dx * cx + dy * cy + w;
            const double disc = b * b - a * q;
            float depth = 2.f;
            if (disc > a * margin) {
                // Pushed out ten times the usual hair: the GPU's single-precision root.
                const double hit = q / (b + std::sqrt(disc));
                depth = f.depth0 + f.depth1 / static_cast<float>(hit * (1.0 + 1e-3));
            }
            depths[static_cast<size_t>(row - inRow0) * across + (col - in0)] = depth;
        }
    }
    lowered_[0] = std::min(lowered_[0], in0);
    lowered_[1] = std::max(lowered_[1], in1 - 1);
    lowered_[2] = std::min(lowered_[2], inRow0);
    lowered_[3] = std::max(lowered_[3], inRow1 - 1);
    for (int row = inRow0; row < inRow1; ++row) {
        const float* top = &depths[static_cast<size_t>(row - inRow0) * across];
        const float* bottom = top + across;
        for (int col = in0; col < in1; ++col) {
            const int k = col - in0;
            const float farthest = std::max({top[k], top[k + 1], bottom[k], bottom[k + 1]});
            if (farthest <= 1.f) {
                float& bound = cells_[static_cast<size_t>(row) * columns_ + col];
                bound = std::min(bound, farthest);
            }
        }
    }
}
