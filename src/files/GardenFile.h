// The garden file: a garden snapshot as compact, versioned, little-endian bytes and back.
// The layout is in docs/garden-file.md. Encoding is deterministic: the same garden always
// gives the same bytes. Decoding takes untrusted bytes: every count is bounded before
// anything is allocated, and a bad file gives one line saying what is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "GardenSnapshot.h"

namespace garden_file {

constexpr uint16_t kVersion = 1;
constexpr size_t kMagicSize = 8;
extern const uint8_t kMagic[kMagicSize];

// Beyond these a file is refused (and a garden not saved): they keep what a hostile file
// can make the program allocate near what a real garden of that size would take.
constexpr size_t kMaxTrees = 65536;
constexpr size_t kMaxNodesPerTree = (size_t{1} << 21) + 1;  // Tree::kMaxBranches and the root
constexpr size_t kMaxGardenBranches = size_t{1} << 26;
constexpr size_t kMaxFileBytes = size_t{1} << 31;

// "" when the snapshot can be written and rebuilt into a tree, else what is wrong.
std::string checkTree(const TreeSnapshot& tree);

// The file's bytes; false with `error` set when the garden is beyond the limits above or a
// tree snapshot is not valid.
bool encode(const GardenSnapshot& garden, std::vector<uint8_t>& bytes, std::string& error);

// Reads a whole file's bytes; false with `error` set (one line, no file name) when they are
// not a garden this version can open. `garden` is complete only on success.
bool decode(const uint8_t* data, size_t size, GardenSnapshot& garden, std::string& error);

}  // namespace garden_file
