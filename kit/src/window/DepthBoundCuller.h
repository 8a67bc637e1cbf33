// Finds, on the CPU, the spheres of a point-drawn set that cannot pass the depth test: those
// behind the nearest depth already drawn in every 8x8-pixel cell they cover. It keeps an
// upper bound of the depth buffer per cell from the last clear on; other drawing only
// lowers the depth buffer, so the bound stays one. Conservative: the picture is exact.
#pragma once

#include <cstdint>
#include <vector>

#include "SphereView.h"
#include "ofSphereInstances.h"

class DepthBoundCuller {
public:
    // The depth buffer was cleared to 1 over at least `viewport` (GL window pixels).
    void cleared(const ofRectangle& viewport);

    // Looks at the spheres not marked in `repeats` (a bit per sphere; nullptr: none are),
    // numbered in order among those. Keeps the numbers of the ones that can show in
    // visible() and records what they leave in the depth buffer. False when all may show
    // (or the bound cannot tell): then draw them all.
    bool cull(const std::vector<uint64_t>* repeats, const ofSphereInstances& spheres,
              const SphereView& view, const ofMatrix4x4& modelView);
    const std::vector<uint32_t>& visible() const { return visible_; }
    // Spheres left out by the last cull().
    uint64_t hidden() const { return hidden_; }

private:
    static constexpr int kCell = 8;
    bool valid_ = false;
    int columns_ = 0, rows_ = 0;
    std::vector<float> cells_;  // window depth, 0 to 1
    std::vector<uint32_t> visible_;
    std::vector<uint8_t> cornerHits_;
    uint64_t hidden_ = 0;
};
