// Garden files on disk: read whole with their size bounded first, written so that a crash
// at any moment leaves either the old file or the new one, never half of one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GardenSnapshot.h"

// Reads and decodes the file; false with `error` set (one line, without the file's name).
bool readGardenFile(const std::string& path, GardenSnapshot& garden, std::string& error);

// Writes <path>.tmp, syncs it, then renames it over `path` and syncs the directory, making
// the directory first if needed. With `keepBackup`, an existing `path` is first kept as
// <path>.bak (replacing that). False with `error` set; `path` is then as it was.
bool writeGardenFile(const std::string& path, const std::vector<uint8_t>& bytes, bool keepBackup,
                     std::string& error);

// True when both name one existing file.
bool sameExistingFile(const std::string& a, const std::string& b);
bool fileExists(const std::string& path);
