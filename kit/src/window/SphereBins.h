// The spheres of a GPU copy grouped by where they lie: a grid of cubes in model units, each
// with the box of its centres and its spheres' numbers in the copy, in order. Sets only
// grow, so a new sphere joins its cube and nothing else changes. Lets the drawer decide
// for a whole cube at once what it would otherwise decide sphere by sphere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ofVec3f.h"

class SphereBins {
public:
    struct Bin {
        ofVec3f low, high;              // box of the centres
        uint32_t first = 0;             // members.front(), without a look into the list
        std::vector<uint32_t> members;  // numbers in the copy, ascending
    };

    // `edge`: the cubes' side, model units.
    explicit SphereBins(float edge) : perEdge_(1.f / edge) {}

    // The copy's next sphere (number size()): its centre and its index in the set.
    void add(const ofVec3f& centre, uint32_t setIndex);
    // Room for `spheres` in all, so adding them moves nothing.
    void reserve(size_t spheres);
    void clear();

    size_t size() const { return setIndex_.size(); }
    const std::vector<Bin>& bins() const { return bins_; }
    uint32_t setIndex(uint32_t number) const { return setIndex_[number]; }
    // Kept beside the numbers: a cull reads a scattered few of them, and looking each up
    // through its set index would cost two cache misses, one after the other.
    const ofVec3f& centre(uint32_t number) const { return centres_[number]; }
    // All centres: the box of every bin.
    const ofVec3f& low() const { return low_; }
    const ofVec3f& high() const { return high_; }

private:
    // The bin of a cube, made if new (its first member `number`).
    uint32_t binOf(uint64_t cube, const ofVec3f& centre, uint32_t number);
    void growCubeTable();

    float perEdge_;  // cubes per model unit
    std::vector<Bin> bins_;
    // Packed cube coordinates to bin: open addressing, a power of two at most half full. A
    // node-based map cost an integer division per node looked at.
    std::vector<uint64_t> cubes_;
    std::vector<uint32_t> binOfCube_;
    std::vector<uint32_t> setIndex_;  // by number in the copy
    std::vector<ofVec3f> centres_;    // by number in the copy
    ofVec3f low_, high_;
    uint64_t lastCube_ = 0;  // the cube of the last sphere added, and its bin
    uint32_t lastBin_ = 0;
};
