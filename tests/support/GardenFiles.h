// Gardens for the garden file's tests: trees grown by real growth steps under several moods,
// a scratch directory, and whole files as bytes.
#pragma once

#include <stk/Stk.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GardenFile.h"
#include "GardenSnapshot.h"
#include "RandomDraw.h"
#include "Tree.h"

namespace garden_test {

struct Mood {
    float valence, excitement, engagement;
};

// Every kind of branch the file stores: yellow (colours repeat), grey and red (colours drawn),
// tall and wide, with inner branches (low engagement lets deep inner nodes add branches).
inline const Mood kMoods[] = {
    {0.8f, 0.6f, 0.2f}, {0.1f, 0.9f, 0.5f}, {0.6f, 0.3f, 0.9f}, {0.4f, 0.2f, 0.05f}};

inline std::unique_ptr<Tree> grownTree(const ofVec3f& at, const Mood& mood, int steps) {
    auto tree = std::make_unique<Tree>(at, mood.excitement);
    for (int i = 0; i < steps; ++i) {
        tree->newBranches(mood.valence, mood.excitement, mood.engagement, 0, tree.get());
    }
    return tree;
}

// A garden of one tree per mood, `steps` growth steps each, seeded for repeatability.
inline GardenSnapshot grownGarden(unsigned seed, int steps) {
    ofSeedRandom(seed);
    GardenSnapshot garden;
    garden.camera.position = ofVec3f(1.5f, 10, 48);
    garden.camera.xAxis = ofVec3f(1, 0, 0);
    garden.camera.yAxis = ofVec3f(0, 1, 0);
    garden.camera.zAxis = ofVec3f(0, 0, 1);
    garden.excitement = 0.25f;
    garden.engagement = 0.5f;
    garden.valence = 0.75f;
    float x = -30;
    for (const Mood& mood : kMoods) {
        garden.trees.push_back(grownTree(ofVec3f(x, 0, -10), mood, steps)->snapshot());
        x += 20;
    }
    garden.random = ofGetRandomStream().state();
    return garden;
}

inline std::vector<uint8_t> encoded(const GardenSnapshot& garden) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!garden_file::encode(garden, bytes, error)) {
        std::abort();
    }
    return bytes;
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory under TMPDIR, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/garden-file-XXXXXX";
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~ScratchDir() {
        if (!path_.empty()) {
            const std::string command = "rm -rf '" + path_ + "'";
            (void)std::system(command.c_str());
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace garden_test
