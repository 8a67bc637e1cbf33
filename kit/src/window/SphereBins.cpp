#include "SphereBins.h"

#include <algorithm>
#include <cmath>

namespace {
// 21 bits a coordinate, offset so negative cubes pack too; far beyond any scene.
uint64_t packCube(float x, float y, float z, float edge) {
    auto coordinate = [edge](float v) {
        const double cube = std::floor(static_cast<double>(v) / edge) + (1 << 20);
        return static_cast<uint64_t>(std::clamp(cube, 0.0, double((1 << 21) - 1)));
    };
    return coordinate(x) << 42 | coordinate(y) << 21 | coordinate(z);
}
}  // namespace

void SphereBins::add(const ofVec3f& centre, uint32_t setIndex) {
    const uint32_t number = static_cast<uint32_t>(setIndex_.size());
    setIndex_.push_back(setIndex);
    if (number == 0) {
        low_ = high_ = centre;
    } else {
        low_ = {std::min(low_.x, centre.x), std::min(low_.y, centre.y), std::min(low_.z, centre.z)};
        high_ = {std::max(high_.x, centre.x), std::max(high_.y, centre.y),
                 std::max(high_.z, centre.z)};
    }
    // A tree's spheres come branch by branch, so most fall in the cube of the one before.
    const uint64_t cube = packCube(centre.x, centre.y, centre.z, edge_);
    if (bins_.empty() || cube != lastCube_) {
        const auto [at, fresh] = binOf_.try_emplace(cube, static_cast<uint32_t>(bins_.size()));
        if (fresh) {
            bins_.push_back(Bin{centre, centre, {}});
        }
        lastCube_ = cube;
        lastBin_ = at->second;
    }
    Bin& bin = bins_[lastBin_];
    bin.low = {std::min(bin.low.x, centre.x), std::min(bin.low.y, centre.y),
               std::min(bin.low.z, centre.z)};
    bin.high = {std::max(bin.high.x, centre.x), std::max(bin.high.y, centre.y),
                std::max(bin.high.z, centre.z)};
    bin.members.push_back(number);
}

void SphereBins::reserve(size_t spheres) {
    setIndex_.reserve(spheres);
}

void SphereBins::clear() {
    bins_.clear();
    binOf_.clear();
    setIndex_.clear();
    low_ = high_ = {};
}
