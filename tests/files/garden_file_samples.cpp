// Writes a few real garden files, and some broken ones, into a directory: the garden file
// fuzzer's seed corpus. Usage: garden_file_samples DIRECTORY
#include <stk/Stk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GardenFiles.h"
#include "ofSoundStream.h"

using namespace garden_test;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    const std::string dir = argv[1];
    GardenSnapshot empty = grownGarden(1, 0);
    empty.trees.clear();
    GardenSnapshot one = grownGarden(2, 1);
    one.trees.resize(1);
    const std::vector<uint8_t> small = encoded(grownGarden(3, 4));
    writeBytes(dir + "/empty_garden", encoded(empty));
    writeBytes(dir + "/one_tree", encoded(one));
    writeBytes(dir + "/four_trees", small);
    writeBytes(dir + "/four_grown_trees", encoded(grownGarden(4, 7)));
    writeBytes(dir + "/truncated", std::vector<uint8_t>(small.begin(), small.end() - 40));
    std::vector<uint8_t> damaged = small;
    damaged[damaged.size() / 2] ^= 0x40;
    writeBytes(dir + "/damaged", damaged);
    return 0;
}
