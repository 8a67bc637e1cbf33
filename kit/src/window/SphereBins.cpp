#include "SphereBins.h"

#include <algorithm>
#include <utility>

namespace {
// 21 bits a coordinate, offset so negative cubes pack too; far beyond any scene. In float
// and integers, cheaper than a division and floor in double per coordinate when a million
// spheres are filed at once. Which cube a centre on a face joins does not matter, only that
// it is always the same.
uint64_t packCube(const ofVec3f& centre, float perEdge) {
    constexpr float kLowest = -float(1 << 20), kHighest = float((1 << 20) - 1);
    auto coordinate = [perEdge](float v) {
        float scaled = v * perEdge;
        if (!(scaled >= kLowest)) {  // NaN too
            scaled = kLowest;
        } else if (scaled > kHighest) {
            scaled = kHighest;
        }
        int64_t cube = static_cast<int64_t>(scaled);  // towards zero
        cube -= static_cast<float>(cube) > scaled ? 1 : 0;
        return static_cast<uint64_t>(cube + (1 << 20));
    };
    return coordinate(centre.x) << 42 | coordinate(centre.y) << 21 | coordinate(centre.z);
}

// Packed cubes use 63 bits, so this marks an empty slot.
constexpr uint64_t kNoCube = ~uint64_t{0};

size_t slotOf(uint64_t cube, size_t mask) {
    cube ^= cube >> 33;
    cube *= 0xff51afd7ed558ccdull;
    cube ^= cube >> 33;
    return static_cast<size_t>(cube) & mask;
}
}  // namespace

uint32_t SphereBins::binOf(uint64_t cube, const ofVec3f& centre, uint32_t number) {
    if ((bins_.size() + 1) * 2 > cubes_.size()) {
        growCubeTable();
    }
    const size_t mask = cubes_.size() - 1;
    for (size_t at = slotOf(cube, mask);; at = (at + 1) & mask) {
        if (cubes_[at] == cube) {
            return binOfCube_[at];
        }
        if (cubes_[at] == kNoCube) {
            cubes_[at] = cube;
            binOfCube_[at] = static_cast<uint32_t>(bins_.size());
            bins_.push_back(Bin{centre, centre, number, {}});
            return binOfCube_[at];
        }
    }
}

void SphereBins::growCubeTable() {
    std::vector<uint64_t> cubes(std::max<size_t>(64, cubes_.size() * 2), kNoCube);
    std::vector<uint32_t> binOfCube(cubes.size());
    const size_t mask = cubes.size() - 1;
    for (size_t i = 0; i < cubes_.size(); ++i) {
        if (cubes_[i] != kNoCube) {
            size_t at = slotOf(cubes_[i], mask);
            while (cubes[at] != kNoCube) {
                at = (at + 1) & mask;
            }
            cubes[at] = cubes_[i];
            binOfCube[at] = binOfCube_[i];
        }
    }
    cubes_ = std::move(cubes);
    binOfCube_ = std::move(binOfCube);
}

void SphereBins::add(const ofVec3f& centre, uint32_t setIndex) {
    const uint32_t number = static_cast<uint32_t>(setIndex_.size());
    setIndex_.push_back(setIndex);
    centres_.push_back(centre);
    if (number == 0) {
        low_ = high_ = centre;
    } else {
        low_ = {std::min(low_.x, centre.x), std::min(low_.y, centre.y), std::min(low_.z, centre.z)};
        high_ = {std::max(high_.x, centre.x), std::max(high_.y, centre.y),
                 std::max(high_.z, centre.z)};
    }
    // A tree's spheres come branch by branch, so most fall in the cube of the one before.
    const uint64_t cube = packCube(centre, perEdge_);
    if (bins_.empty() || cube != lastCube_) {
        lastBin_ = binOf(cube, centre, number);
        lastCube_ = cube;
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
    centres_.reserve(spheres);
}

void SphereBins::clear() {
    bins_.clear();
    cubes_.clear();
    binOfCube_.clear();
    setIndex_.clear();
    centres_.clear();
    low_ = high_ = {};
}
