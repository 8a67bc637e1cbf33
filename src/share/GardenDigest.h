// A 64-bit digest of the shared garden: every tree's name and arrays (nodes, spheres, record,
// sums, sequence, sound) and the random stream, but not the station's camera or scores. Two
// stations that applied the same events agree on it; floating point that differs between
// builds or processors shows up as a different digest.
#pragma once

#include <cstdint>
#include <vector>

#include "GardenSnapshot.h"
#include "StreamId.h"

uint64_t gardenDigest(const GardenSnapshot& garden, const std::vector<StreamId>& treeIds);
