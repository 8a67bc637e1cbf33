// Finds, on the CPU, the spheres of a set that cannot pass the depth test: those behind the
// nearest depth already drawn in every cell (4x4 or 2x2 pixels) they cover. It keeps an
// upper bound of the depth buffer per cell from the last clear on; other drawing only
// lowers the depth buffer, so the bound stays one. Conservative: the picture is exact.
// Whole bins of spheres are left out at once when their box is off the window or behind
// the bound, checked again at each of a few points of the set (the bound only falls): the
// outcome is the same as looking at every sphere, at a cost that follows what shows.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "SphereBins.h"
#include "SphereView.h"

class DepthBoundCuller {
public:
    // Small enough that spheres a dozen pixels across, as a big garden's are when it is
    // seen whole, cover whole cells and so hide what lies behind them.
    static constexpr int kCoarseCell = 4;
    // A big garden seen whole shades a quarter to a third fewer fragments with these, for
    // four times the cells to test and lower: worth it for a view culled once, then recalled.
    static constexpr int kFineCell = 2;

    // The depth buffer was cleared to 1 over at least `viewport` (GL window pixels); the
    // bound is kept in cells of `cell` pixels square (rounded down to a power of two) until
    // the next clear.
    void cleared(const ofRectangle& viewport, int cell = kCoarseCell);

    // Looks at the spheres of a GPU copy, `bins`, in their order in the copy. Keeps the
    // numbers of the ones that can show in visible() and records what they leave in the
    // depth buffer. False when all may show (or the bound cannot tell): then draw them all.
    // `nearCrossing`: spheres that reach the near plane are drawn too (as quads, which clip
    // them): kept as visible, leaving nothing in the bound.
    bool cull(const SphereBins& bins, const SphereView& view, const ofMatrix4x4& modelView,
              bool nearCrossing = false);
    const std::vector<uint32_t>& visible() const { return visible_; }

    // Records what the given spheres, found visible by an earlier cull() of the same copy,
    // view and state(), leave in the depth buffer: that cull()'s effect without its work.
    void replay(const SphereBins& bins, const SphereView& view, const ofMatrix4x4& modelView,
                const std::vector<uint32_t>& visible, bool nearCrossing = false);
    // The cells the last cull() lowered, as it left them: put back over the same state(),
    // they give that cull's effect in one copy, cheaper than a replay() of many spheres.
    struct Patch {
        int columns = 0, rows = 0;
        // First and last column, first and last row; none at first.
        int box[4] = {INT_MAX, -1, INT_MAX, -1};
        std::vector<float> cells;
    };
    void savePatch(Patch& to) const;
    void restorePatch(const Patch& from);
    // Names what the bound holds: equal after the same clear and the same cull() calls.
    uint64_t state() const { return state_; }
    // Folds what a cull() or replay() depended on into state().
    void advance(uint64_t what);
    // Spheres left out by the last cull() as hidden (those off the window are not counted,
    // unless their bin as a whole is hidden).
    uint64_t hidden() const { return hidden_; }

private:
    struct Frame;
    // Off: no sphere of the bin reaches the window. Hidden: all are behind the bound.
    struct BinState {
        enum Kind : uint8_t { Off, Look, Hidden } kind = Look;
        bool boxed = false;  // cells and nearest are known
        int cells[4] = {};
        float nearest = 0;
        uint32_t taken = 0;  // members already marked or left out
        uint32_t next = 0;   // the number of the first member not taken
    };

    // The cells (inclusive) a window box touches, half a pixel to spare.
    void cellsOf(float lowX, float highX, float lowY, float highY, int cells[4]) const;
    bool covered(const int cells[4], float depth) const;
    // Whether every cell holds depths no farther than the nearest the sphere (centre `eye`
    // in eye units, `w` in front of the eye) can reach within that cell.
    bool coveredCellByCell(const Frame& f, const ofVec3f& eye, float w, const int cells[4]) const;
    bool setUp(Frame& f, const SphereView& view, const ofMatrix4x4& modelView,
               bool nearCrossing) const;
    // Tests a sphere (unless known to be visible) and records what a visible one leaves.
    void sphere(const Frame& f, const ofVec3f& centre, uint32_t number, bool knownVisible);
    BinState binState(const Frame& f, const SphereBins::Bin& bin) const;

    bool valid_ = false;
    int cell_ = kCoarseCell;
    float cellsPerPixel_ = 1.f / kCoarseCell;  // exact: cell_ is a power of two
    int columns_ = 0, rows_ = 0;
    std::vector<float> cells_;  // window depth, 0 to 1
    std::vector<uint32_t> visible_;
    std::vector<float> cornerDepths_;  // window depth of the front surface; 2 where it misses
    std::vector<uint64_t> marks_;      // spheres to look at one by one
    std::vector<BinState> bins_;
    int lowered_[4] = {INT_MAX, -1, INT_MAX, -1};  // the box of cells the last cull() lowered
    uint64_t hidden_ = 0;
    uint64_t state_ = 0;
};
