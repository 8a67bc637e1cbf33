/*
 * Turns a garden snapshot into the bytes of a garden file and back. The file is a short header,
 * one garden section and then a section per tree, each framed by a tag, a length and a CRC.
 * Encoding checks every tree first, sizes the buffer for the worst case and writes through an
 * unchecked cursor; decoding reads through a cursor that checks each step and throws, and the
 * exception becomes an error text at the outer call. The two tree routines must keep the same
 * field order and flag meanings, since the file carries no field names.
 */
#include "GardenFile.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include "BranchNode.h"
#include "SoundParams.h"

namespace garden_file {

const uint8_t kMagic[kMagicSize] = {0x89, 'A', 'G', 'F', '\r', '\n', 0x1A, '\n'};

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "values are copied as they lie in memory: the file is little-endian");

constexpr size_t kHeaderSize = kMagicSize + 4;  // magic, version, flags
constexpr size_t kSectionFrame = 4 + 4 + 4;     // tag, length, CRC
constexpr char kGardenTag[4] = {'G', 'R', 'D', 'N'};
constexpr char kTreeTag[4] = {'T', 'R', 'E', 'E'};
// Camera position and three axes, the three scores, the generator's position and state words, and
// the tree count. The size is fixed, and decode accepts no other.
constexpr size_t kGardenPayload = 12 * 4 + 3 * 4 + 4 + ofRandomStream::kStateWords * 4 + 4;
// Nine floats, one byte for each sequence step and the 64-bit sound parameters. The node count
// that follows varies in length and is not included.
constexpr size_t kTreeFixed = 9 * 4 + TreeVoice::kSequenceLength + 8;
// The smallest tree is a root alone, whose node count takes one byte. decode uses this to bound
// the number of trees a file can hold.
constexpr size_t kMinTreeSection = kSectionFrame + kTreeFixed + 1;

// Per node after the root: one varint (parent distance << 4 | flags), then the parts the
// flags do not rule out.
enum NodeFlags : uint32_t {
    kRecorded = 1,    // in the branch record
    kRotated = 2,     // a rotation follows (else all three angles are +0)
    kStraightUp = 4,  // no centre follows: it is the parent's, one unit up
    kSameColour = 8,  // no colour follows: it is the previous sphere's
};
// The flags fill the low four bits of the varint; a fifth flag would run into the parent distance.
constexpr uint32_t kFlagBits = 4;
// Longest varint, centre, colour and rotation: 33 bytes when no flag leaves anything out.
constexpr size_t kMaxNodeBytes = 5 + 12 + 4 + 12;

// A bare write cursor that does no bounds check: the buffer must already be large enough, which
// encode ensures with its upper bound.
class Writer {
public:
    explicit Writer(uint8_t* at) : at_(at) {}
    uint8_t* at() const { return at_; }
    void bytes(const void* data, size_t size) {
        std::memcpy(at_, data, size);
        at_ += size;
    }
    void u16(uint16_t v) { bytes(&v, 2); }
    void u32(uint32_t v) { bytes(&v, 4); }
    void u64(uint64_t v) { bytes(&v, 8); }
    void f32(float v) { bytes(&v, 4); }
    void vec(const ofVec3f& v) {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
    // Seven bits a byte, lowest first, with the high bit set on all but the last. 300 becomes 0xAC
    // 0x02: its low seven bits are 0x2C, plus 0x80, and 2 is left over.
    void varint(uint32_t v) {
        while (v >= 0x80) {
            *at_++ = static_cast<uint8_t>(v | 0x80);
            v >>= 7;
        }
        *at_++ = static_cast<uint8_t>(v);
    }

private:
    uint8_t* at_;
};

// Carries a refusal out of any depth of decoding; decode catches it and returns its text as the
// error.
struct Bad : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A read cursor over one stretch of the file. It compares each read with the bytes left before
// copying, and puts `where_` in front of its messages so they name the section at fault.
class Reader {
public:
    Reader(const uint8_t* at, const uint8_t* end, std::string where)
        : at_(at), end_(end), where_(std::move(where)) {}
    size_t left() const { return static_cast<size_t>(end_ - at_); }
    [[noreturn]] void fail(const std::string& what) const { throw Bad(where_ + what); }
    void bytes(void* out, size_t size) {
        if (left() < size) {
            fail("ends early");
        }
        std::memcpy(out, at_, size);
        at_ += size;
    }
    template <typename T>
    T value() {
        // Copied rather than read through a cast pointer, because fields in the file have no
        // alignment.
        T v;
        bytes(&v, sizeof v);
        return v;
    }
    uint16_t u16() { return value<uint16_t>(); }
    uint32_t u32() { return value<uint32_t>(); }
    uint64_t u64() { return value<uint64_t>(); }
    float f32() { return value<float>(); }
    ofVec3f vec() {
        ofVec3f v;
        v.x = f32();
        v.y = f32();
        v.z = f32();
        return v;
    }
    uint32_t varint() {
        uint32_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (at_ == end_) {
                fail("ends early");
            }
            const uint8_t byte = *at_++;
            // Four bytes have given 28 bits, so the fifth may add only four. A larger value would
            // overflow 32 bits or announce a sixth byte.
            if (shift == 28 && byte > 0x0F) {
                fail("has a number beyond 32 bits");
            }
            v |= static_cast<uint32_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                return v;
            }
        }
        fail("has a number beyond 32 bits");
    }

private:
    const uint8_t* at_;
    const uint8_t* end_;
    std::string where_;
};

// Compares bits, not values: -0 differs from +0, and a NaN equals the same NaN. A value is left
// out of the file only if decoding rebuilds it exactly.
bool sameBits(const ofVec3f& a, const ofVec3f& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The root has no sphere, so node i's centre is in `spheres[i - 1]` and the root's is the tree's
// position.
ofVec3f nodeCentre(const TreeSnapshot& tree, uint32_t index) {
    return index == 0 ? tree.position : tree.spheres[index - 1].centre;
}

bool validSequenceStep(int step) {
    return step == TreeVoice::kRest || (step >= 0 && step < 8);
}

bool validSoundParams(uint64_t word) {
    // A word is in range if it survives unpacking and packing unchanged.
    return SoundParams::unpack(word).pack() == word;
}

std::string tooMany(size_t count, const char* what, size_t limit) {
    return std::to_string(count) + " " + what + ", more than the " + std::to_string(limit) +
           " allowed";
}

// zlib's CRC-32 (PNG's too) of a section's tag, length and payload.
uint32_t sectionCrc(const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(crc32_z(0, data, size));
}

// Frames a section written from `start` (where its tag goes) to `end`.
void closeSection(uint8_t* start, uint8_t* end, const char (&tag)[4]) {
    // The stored length counts the payload alone; the 8 bytes taken off are the tag and the length
    // itself.
    const auto length = static_cast<uint32_t>(end - start - 8);
    std::memcpy(start, tag, 4);
    std::memcpy(start + 4, &length, 4);
    // Tag and length must be in place by now, because the checksum covers them too. The CRC lands
    // at `end`, and the caller steps over it.
    const uint32_t crc = sectionCrc(start, static_cast<size_t>(end - start));
    std::memcpy(end, &crc, 4);
}

// Expects a tree that checkTree has passed: there is a root, each parent comes earlier and each
// later node has a sphere.
void encodeTree(const TreeSnapshot& tree, Writer& out) {
    out.vec(tree.position);
    out.vec(tree.rotation);
    out.f32(tree.maxHeight);
    out.f32(tree.valenceSum);
    out.f32(tree.excitementSum);
    for (int step : tree.sequence) {
        out.bytes(&step, 1);  // -1 to 7: the low byte, two's complement
    }
    out.u64(tree.soundParams);
    const auto count = static_cast<uint32_t>(tree.nodes.size());
    out.varint(count);
    // A cursor into `branchRecord`. The record is strictly ascending, so one pass beside the nodes
    // finds each entry.
    size_t record = 0;
    for (uint32_t i = 1; i < count; ++i) {
        const BranchNode& node = tree.nodes[i];
        const ofSphereInstance& sphere = tree.spheres[i - 1];
        uint32_t flags = 0;
        if (record < tree.branchRecord.size() && tree.branchRecord[record] == i) {
            flags |= kRecorded;
            ++record;
        }
        if (!sameBits(node.rotation, ofVec3f())) {
            flags |= kRotated;
        }
        // decodeTree makes the same straightAbove call on the same parent centre, so a match here
        // can be left out without loss.
        if (sameBits(sphere.centre, straightAbove(nodeCentre(tree, node.parent)))) {
            flags |= kStraightUp;
        }
        // Node 1 has no sphere before it, so its colour is always written.
        if (i > 1 && sphere.rgba == tree.spheres[i - 2].rgba) {
            flags |= kSameColour;
        }
        // Node 5 with parent 3, straight up and in the same colour, gives 2 << 4 | 12 = 44: the
        // whole node in one byte.
        out.varint((i - node.parent) << kFlagBits | flags);
        if ((flags & kStraightUp) == 0) {
            out.vec(sphere.centre);
        }
        if ((flags & kSameColour) == 0) {
            out.u32(sphere.rgba);
        }
        if ((flags & kRotated) != 0) {
            out.vec(node.rotation);
        }
    }
}

// Rebuilds one tree from its payload and throws through the reader at the first bad value.
// `gardenBranches` is the running total over all trees, so the garden's limit holds across
// sections.
void decodeTree(Reader& in, TreeSnapshot& tree, size_t& gardenBranches) {
    tree.position = in.vec();
    tree.rotation = in.vec();
    tree.maxHeight = in.f32();
    tree.valenceSum = in.f32();
    tree.excitementSum = in.f32();
    for (int& step : tree.sequence) {
        // Signed, so that the byte 0xFF widens to -1.
        int8_t byte;
        in.bytes(&byte, 1);
        step = byte;
        if (!validSequenceStep(step)) {
            in.fail("has a note sequence step of " + std::to_string(step) + " (-1 to 7 allowed)");
        }
    }
    tree.soundParams = in.u64();
    if (!validSoundParams(tree.soundParams)) {
        in.fail("has sound parameters out of range");
    }
    const uint32_t count = in.varint();
    if (count == 0) {
        in.fail("has no root");
    }
    if (count > kMaxNodesPerTree) {
        in.fail("has " + tooMany(count, "nodes", kMaxNodesPerTree));
    }
    // Every node takes at least a byte: a count the section cannot hold is refused before
    // anything is allocated for it.
    if (count - 1 > in.left()) {
        in.fail("claims " + std::to_string(count) + " nodes in " + std::to_string(in.left()) +
                " bytes");
    }
    // The root is not counted as a branch. The total is checked before the vectors below are
    // sized.
    gardenBranches += count - 1;
    if (gardenBranches > kMaxGardenBranches) {
        in.fail("takes the garden to " + tooMany(gardenBranches, "branches", kMaxGardenBranches));
    }
    tree.nodes.resize(count);
    // Nothing is stored for the root; it is a default node.
    tree.nodes[0] = BranchNode{};
    tree.spheres.resize(count - 1);
    tree.branchRecord.clear();
    for (uint32_t i = 1; i < count; ++i) {
        const uint32_t head = in.varint();
        const uint32_t distance = head >> kFlagBits;
        // Zero would make the node its own parent, and more than i would reach back past the root.
        // For node 3, distances 1 to 3 are valid, and 3 names the root.
        if (distance == 0 || distance > i) {
            in.fail("node " + std::to_string(i) + " has a parent " + std::to_string(distance) +
                    " nodes back, not an earlier node");
        }
        BranchNode& node = tree.nodes[i];
        node.parent = i - distance;
        ofSphereInstance& sphere = tree.spheres[i - 1];
        // The parent comes earlier, so its centre is already decoded. Centre, colour and rotation
        // are read in the order encodeTree writes them.
        sphere.centre =
            (head & kStraightUp) != 0 ? straightAbove(nodeCentre(tree, node.parent)) : in.vec();
        if ((head & kSameColour) != 0) {
            if (i == 1) {
                in.fail("node 1 repeats the colour of a sphere before the first");
            }
            sphere.rgba = tree.spheres[i - 2].rgba;
        } else {
            sphere.rgba = in.u32();
        }
        node.rotation = (head & kRotated) != 0 ? in.vec() : ofVec3f();
        // Nodes are visited in ascending order, so the rebuilt record is ascending as checkTree
        // demands.
        if ((head & kRecorded) != 0) {
            tree.branchRecord.push_back(i);
        }
    }
    // A payload must be used up exactly; leftover bytes mean the nodes and the section's length
    // disagree.
    if (in.left() != 0) {
        in.fail("has " + std::to_string(in.left()) + " bytes after its last node");
    }
}

std::string sectionName(size_t index) {
    return index == 0 ? std::string("the garden section") : "tree section " + std::to_string(index);
}

// The next section's payload, its frame checked; `tag` must match.
Reader openSection(const uint8_t*& at, const uint8_t* end, size_t index, const char (&tag)[4]) {
    const std::string name = sectionName(index);
    const auto left = static_cast<size_t>(end - at);
    // Tag and length take 8 bytes. The subtractions of 8 from `left` below rely on this check.
    if (left < 8) {
        throw Bad("the file ends before " + name);
    }
    if (std::memcmp(at, tag, 4) != 0) {
        std::string found;
        for (int i = 0; i < 4; ++i) {
            const auto c = static_cast<char>(at[i]);
            // Unprintable bytes are shown as '?', so a damaged tag cannot put control characters
            // in the message.
            found += (c >= ' ' && c <= '~') ? c : '?';
        }
        throw Bad(name + " has the tag \"" + found + "\", not \"" + std::string(tag, 4) + "\"");
    }
    uint32_t length;
    std::memcpy(&length, at + 4, 4);
    // Compared by subtraction so that a huge length cannot wrap a sum. Four bytes must remain for
    // the CRC: with 100 bytes left, 92 follow the length field, so a payload of 88 fits and 89
    // does not.
    if (length > left - 8 || left - 8 - length < 4) {
        throw Bad(name + " claims " + std::to_string(length) + " bytes but only " +
                  std::to_string(left - 8) + " remain (the file is truncated)");
    }
    uint32_t stored;
    std::memcpy(&stored, at + 8 + length, 4);
    // Checked before any payload is parsed, so random damage is reported as damage and not as some
    // odd value.
    if (sectionCrc(at, 8 + size_t{length}) != stored) {
        throw Bad(name + " fails its checksum (the file is damaged)");
    }
    Reader payload(at + 8, at + 8 + length, name + " ");
    // Moves the caller's position past the CRC to the next tag; on a throw it stays put.
    at += 8 + size_t{length} + 4;
    return payload;
}

}  // namespace

// Returns the first broken rule as text, or an empty string for a tree that can be written. These
// are the conditions encodeTree relies on when it indexes without checks.
std::string checkTree(const TreeSnapshot& tree) {
    const size_t count = tree.nodes.size();
    if (count == 0) {
        return "a tree has no root";
    }
    if (count > kMaxNodesPerTree) {
        return "a tree has " + tooMany(count, "nodes", kMaxNodesPerTree);
    }
    if (tree.spheres.size() != count - 1) {
        return "a tree's spheres and nodes disagree";
    }
    if (tree.nodes[0].parent != BranchNode::kNone || !sameBits(tree.nodes[0].rotation, ofVec3f())) {
        return "a tree's root is not a root";
    }
    for (size_t i = 1; i < count; ++i) {
        // Parents before children makes the parent distance at least 1 and lets decoding work in a
        // single pass.
        if (tree.nodes[i].parent >= i) {
            return "a tree's node " + std::to_string(i) + " does not follow its parent";
        }
    }
    for (size_t r = 0; r < tree.branchRecord.size(); ++r) {
        const uint32_t node = tree.branchRecord[r];
        // Strictly ascending also rules out duplicates; encodeTree's single cursor would miss
        // entries out of order.
        if (node == 0 || node >= count || (r > 0 && node <= tree.branchRecord[r - 1])) {
            return "a tree's branch record is not ascending node indices";
        }
    }
    for (int step : tree.sequence) {
        if (!validSequenceStep(step)) {
            return "a tree's note sequence has a step of " + std::to_string(step);
        }
    }
    if (!validSoundParams(tree.soundParams)) {
        return "a tree's sound parameters are out of range";
    }
    return {};
}

// All trees and limits are checked before `bytes` is touched. Only the file size is tested after
// writing, so `bytes` is meant for use only when the result is true.
bool encode(const GardenSnapshot& garden, std::vector<uint8_t>& bytes, std::string& error) {
    if (garden.trees.size() > kMaxTrees) {
        error = "the garden has " + tooMany(garden.trees.size(), "trees", kMaxTrees);
        return false;
    }
    size_t bound = kHeaderSize + kSectionFrame + kGardenPayload;
    for (const TreeSnapshot& tree : garden.trees) {
        error = checkTree(tree);
        if (!error.empty()) {
            return false;
        }
        // The 5 is the longest node count varint; each sphere stands for one node after the root.
        bound += kSectionFrame + kTreeFixed + 5 + tree.spheres.size() * kMaxNodeBytes;
    }
    if (garden.branchCount() > kMaxGardenBranches) {
        error = "the garden has " + tooMany(garden.branchCount(), "branches", kMaxGardenBranches);
        return false;
    }
    // Sized once for the worst case: the writer holds raw pointers into the vector, which must not
    // reallocate while sections are written.
    bytes.resize(bound);
    Writer out(bytes.data());
    out.bytes(kMagic, kMagicSize);
    out.u16(kVersion);
    out.u16(0);  // flags: none defined

    uint8_t* section = out.at();
    // Leaves 8 bytes for the tag and length, which closeSection fills in once the payload's end is
    // known.
    out = Writer(section + 8);
    const CameraSnapshot& camera = garden.camera;
    out.vec(camera.position);
    out.vec(camera.xAxis);
    out.vec(camera.yAxis);
    out.vec(camera.zAxis);
    out.f32(garden.excitement);
    out.f32(garden.engagement);
    out.f32(garden.valence);
    out.u32(static_cast<uint32_t>(garden.random.next));
    out.bytes(garden.random.words, sizeof garden.random.words);
    out.u32(static_cast<uint32_t>(garden.trees.size()));
    closeSection(section, out.at(), kGardenTag);
    // Steps over the CRC that closeSection wrote at the end of the payload.
    out = Writer(out.at() + 4);

    for (const TreeSnapshot& tree : garden.trees) {
        section = out.at();
        out = Writer(section + 8);
        encodeTree(tree, out);
        closeSection(section, out.at(), kTreeTag);
        out = Writer(out.at() + 4);
    }
    // Cuts the buffer from the upper bound to what was written.
    bytes.resize(static_cast<size_t>(out.at() - bytes.data()));
    if (bytes.size() > kMaxFileBytes) {
        error = "the garden takes " + std::to_string(bytes.size()) + " bytes, more than the " +
                std::to_string(kMaxFileBytes) + " a file may hold";
        return false;
    }
    error.clear();
    return true;
}

// Fills `garden` as it reads and, when the file is refused, resets it to an empty snapshot, so no
// half-read garden is left with a false result.
bool decode(const uint8_t* data, size_t size, GardenSnapshot& garden, std::string& error) {
    try {
        if (size == 0) {
            throw Bad("the file is empty");
        }
        if (size > kMaxFileBytes) {
            throw Bad("the file has " + std::to_string(size) + " bytes, more than the " +
                      std::to_string(kMaxFileBytes) + " allowed");
        }
        if (size < kMagicSize || std::memcmp(data, kMagic, kMagicSize) != 0) {
            throw Bad("not a garden file (its first bytes are not the garden file's)");
        }
        Reader header(data + kMagicSize, data + size, "the header ");
        const uint16_t version = header.u16();
        const uint16_t flags = header.u16();
        // Tested before the flags, so a file from a later version is reported as such and not as
        // having unknown flags.
        if (version > kVersion) {
            throw Bad("written by a newer garden (file version " + std::to_string(version) +
                      ", this garden opens version " + std::to_string(kVersion) + ")");
        }
        if (version == 0) {
            throw Bad("file version 0 is not a version");
        }
        if (flags != 0) {
            throw Bad("the header has unknown flags " + std::to_string(flags));
        }

        const uint8_t* at = data + kHeaderSize;
        const uint8_t* end = data + size;
        Reader in = openSection(at, end, 0, kGardenTag);
        // With the exact size settled here, the fixed reads below cannot run past the payload.
        if (in.left() != kGardenPayload) {
            in.fail("has " + std::to_string(in.left()) + " bytes, not " +
                    std::to_string(kGardenPayload));
        }
        CameraSnapshot& camera = garden.camera;
        camera.position = in.vec();
        camera.xAxis = in.vec();
        camera.yAxis = in.vec();
        camera.zAxis = in.vec();
        garden.excitement = in.f32();
        garden.engagement = in.f32();
        garden.valence = in.f32();
        const uint32_t next = in.u32();
        // A position beyond the state words becomes -1 instead of being cast, as a large unsigned
        // value might not fit an int. The message below still shows the number from the file.
        garden.random.next = next > ofRandomStream::kStateWords ? -1 : static_cast<int>(next);
        if (!ofRandomStream::isValid(garden.random)) {
            in.fail("has a random generator position of " + std::to_string(next));
        }
        in.bytes(garden.random.words, sizeof garden.random.words);
        const uint32_t treeCount = in.u32();
        if (treeCount > kMaxTrees) {
            in.fail("lists " + tooMany(treeCount, "trees", kMaxTrees));
        }
        // Refuses a count the remaining bytes cannot hold before the tree vector is sized by it.
        // The division avoids multiplying a count taken from the file.
        if (treeCount > static_cast<size_t>(end - at) / kMinTreeSection) {
            in.fail("lists " + std::to_string(treeCount) + " trees, more than the " +
                    std::to_string(end - at) + " bytes left can hold (the file is truncated)");
        }

        garden.trees.clear();
        garden.trees.resize(treeCount);
        size_t branches = 0;
        for (uint32_t t = 0; t < treeCount; ++t) {
            // Section 0 is the garden, so tree t is section t + 1 in messages. Each call moves
            // `at` on to the next section.
            Reader tree = openSection(at, end, t + 1, kTreeTag);
            decodeTree(tree, garden.trees[t], branches);
        }
        // The last tree must end exactly at the end of the file.
        if (at != end) {
            throw Bad(std::to_string(end - at) + " bytes follow the last tree");
        }
    } catch (const Bad& bad) {
        error = bad.what();
        garden = GardenSnapshot{};
        return false;
    }
    error.clear();
    return true;
}

}  // namespace garden_file
