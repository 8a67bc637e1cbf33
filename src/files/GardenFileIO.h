// Garden files on disk: a garden read whole (its size bounded first) and decoded, or encoded
// and written so that a crash at any moment leaves either the old file or the new one, never
// half of one. The bytes themselves are GardenFile's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "GardenSnapshot.h"

// Reads and decodes the file; false with `error` set (one line, without the file's name).
bool readGardenFile(const std::string& path, GardenSnapshot& garden, std::string& error);

// Encodes `garden` and writes it to <path>.tmp, syncs that, renames it over `path` and syncs
// the directory, making the directory first if needed. With `keepBackup`, an existing `path`
// is first kept as <path>.bak (replacing that). False with `error` set (the garden is beyond
// the file's limits, or the disk's reason); `path` is then as it was.
bool writeGardenFile(const std::string& path, const GardenSnapshot& garden, bool keepBackup,
                     std::string& error);
// Its writing half, for bytes already encoded (garden_file::encode).
bool writeGardenFileBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                          bool keepBackup, std::string& error);

// True when both name one existing file.
bool sameExistingFile(const std::string& a, const std::string& b);
bool fileExists(const std::string& path);

// A garden's size as the notes on opening and saving it give it: "3 trees, 1 branch".
std::string gardenSize(size_t trees, size_t branches);
