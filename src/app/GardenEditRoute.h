// Where a shared garden's presses go: instead of planting, growing or removing at once, the
// key handlers hand the press to the route, which changes the garden later through testApp's
// apply calls (plantTree, growTreeByChance, removeTree) in the order every station agrees on.
#pragma once

#include <cstddef>

#include "ofVec3f.h"

// The visitor's three scores at the moment of a press.
struct AffectScores {
    float excitement = 0;
    float engagement = 0;
    float valence = 0;
};

class GardenEditRoute {
public:
    virtual ~GardenEditRoute() = default;
    // Main thread, from the key handlers.
    virtual void plantPressed(const ofVec3f& groundPoint, const AffectScores& scores) = 0;
    virtual void growPressed(size_t treeIndex, const AffectScores& scores) = 0;
    virtual void removeReleased(size_t treeIndex) = 0;
    // Main thread, first thing in every update: the route applies what it has received.
    virtual void frameStarted() = 0;
};
