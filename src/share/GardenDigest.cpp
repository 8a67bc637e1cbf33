// The garden's digest: a word-at-a-time mix over the arrays as they lie in memory (they hold
// no padding), so a garden of 10^6 branches is read once at memory speed.
#include "GardenDigest.h"

#include <cstring>

namespace {
class Digest {
public:
    // Mixes whole 8-byte words, then one last word made of the 0 to 7 bytes left, with their count
    // in the top byte. 19 bytes give two words and a tail of 3. The tail is mixed even when it is
    // empty, so an empty array still changes the state. A null pointer, which an empty vector may
    // return, counts as no bytes.
    void bytes(const void* data, size_t size) {
        if (data == nullptr) {
            size = 0;
        }
        const auto* p = static_cast<const unsigned char*>(data);
        while (size >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            mix(word);
            p += 8;
            size -= 8;
        }
        uint64_t tail = 0;
        if (size > 0) {
            std::memcpy(&tail, p, size);
        }
        mix(tail ^ (uint64_t{size} << 56));
    }
    // Reads the raw bytes of v, so T must hold no padding and no pointers; 0.0f and -0.0f digest
    // differently.
    template <typename T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
    uint64_t result() const {
        uint64_t x = state_;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        return x;
    }

private:
    void mix(uint64_t word) {
        state_ = (state_ ^ (word * 0x9e3779b97f4a7c15ull)) * 0xbf58476d1ce4e5b9ull;
        state_ ^= state_ >> 29;
    }
    uint64_t state_ = 0x6a09e667f3bcc908ull;
};
}  // namespace

uint64_t gardenDigest(const GardenSnapshot& garden, const std::vector<StreamId>& treeIds) {
    static_assert(sizeof(BranchNode) == 16 && sizeof(ofSphereInstance) == 16,
                  "the digest reads the arrays' bytes: they must hold no padding");
    Digest digest;
    digest.bytes(garden.random.words, sizeof garden.random.words);
    digest.value(garden.random.next);
    digest.value(garden.trees.size());
    for (size_t i = 0; i < garden.trees.size(); ++i) {
        const TreeSnapshot& tree = garden.trees[i];
        // treeIds runs parallel to the trees; a tree beyond its end is digested without a name.
        if (i < treeIds.size()) {
            digest.value(treeIds[i].ms);
            digest.value(treeIds[i].seq);
        }
        digest.value(tree.position);
        digest.value(tree.rotation);
        digest.value(tree.maxHeight);
        digest.value(tree.valenceSum);
        digest.value(tree.excitementSum);
        digest.bytes(tree.sequence.data(), sizeof(tree.sequence[0]) * tree.sequence.size());
        digest.value(tree.soundParams);
        // The count goes in before the nodes, so that the boundary between the nodes and the
        // arrays after them is part of the digest.
        digest.value(tree.nodes.size());
        digest.bytes(tree.nodes.data(), tree.nodes.size() * sizeof(BranchNode));
        digest.bytes(tree.spheres.data(), tree.spheres.size() * sizeof(ofSphereInstance));
        digest.bytes(tree.branchRecord.data(), tree.branchRecord.size() * sizeof(uint32_t));
    }
    return digest.result();
}
