// Files that are not gardens, or broken ones: each gets one line naming the file and what is
// wrong, the garden starts empty, and the file is left exactly as it was, even when the
// garden would have been saved to it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "GardenFileIO.h"
#include "GardenFiles.h"
#include "HeadlessWorld.h"
#include "ScriptedConsole.h"
#include "testApp.h"

using namespace garden_test;

namespace {

using Bytes = std::vector<uint8_t>;

// A file taken apart into its header and sections, to change one part and put it together
// again with true lengths and checksums.
struct Sections {
    // The first 12 bytes, carried over unchanged. The cases below rely on the version being at
    // byte 8 and the flags at byte 10.
    Bytes header;
    // Index 0 is the garden section and index n is tree n, the numbering the expected messages use
    // too. Lengths and checksums are not kept, since join works them out from the payloads.
    std::vector<std::pair<std::string, Bytes>> sections;  // tag, payload

    // Walks the sections from byte 12: a 4-byte tag, a 4-byte length, the payload, then a 4-byte
    // checksum. The lengths are taken as they stand, without a bounds check, so this needs a
    // well-formed file. The cases therefore take the good file apart first and do their damage
    // afterwards.
    explicit Sections(const Bytes& file) : header(file.begin(), file.begin() + 12) {
        size_t at = 12;
        while (at < file.size()) {
            uint32_t length;
            std::memcpy(&length, &file[at + 4], 4);
            sections.emplace_back(std::string(file.begin() + static_cast<long>(at),
                                              file.begin() + static_cast<long>(at) + 4),
                                  Bytes(file.begin() + static_cast<long>(at) + 8,
                                        file.begin() + static_cast<long>(at + 8 + length)));
            // Steps over tag and length, the payload, and the checksum, which is not verified
            // here.
            at += 8 + length + 4;
        }
    }
    Bytes join() const {
        Bytes file = header;
        for (const auto& [tag, payload] : sections) {
            const size_t start = file.size();
            file.insert(file.end(), tag.begin(), tag.end());
            const auto length = static_cast<uint32_t>(payload.size());
            file.insert(file.end(), reinterpret_cast<const uint8_t*>(&length),
                        reinterpret_cast<const uint8_t*>(&length) + 4);
            file.insert(file.end(), payload.begin(), payload.end());
            // The checksum covers tag, length and payload, so it is computed when those are in
            // place and before its own bytes are appended. An edited section thus passes the
            // checksum test, and the reader gets as far as the check the case is about.
            const auto crc = static_cast<uint32_t>(crc32_z(0, &file[start], file.size() - start));
            file.insert(file.end(), reinterpret_cast<const uint8_t*>(&crc),
                        reinterpret_cast<const uint8_t*>(&crc) + 4);
        }
        return file;
    }
    // Where a section starts in the joined file.
    size_t offsetOf(size_t index) const {
        // The sum of the earlier sections, each its payload plus 12 bytes of tag, length and
        // checksum. With the 708-byte garden payload, offsetOf(1) is 12 + 720 = 732. The result
        // points at the tag, so the length is 4 bytes on and the payload 8 bytes on.
        size_t at = 12;
        for (size_t i = 0; i < index; ++i) {
            at += 12 + sections[i].second.size();
        }
        return at;
    }
};

// Tree payloads: 52 fixed bytes, then the node count as a varint, then the nodes.
constexpr size_t kTreeNodeCount = 52;
// These two are offsets into the garden section's payload of 708 bytes. The tree count is its last
// four bytes, 704 to 707.
constexpr size_t kGardenTreeCount = 704;
constexpr size_t kGardenRandomNext = 60;

// Overwrites four bytes in place, in the machine's own byte order. The vector is not grown, so at
// + 4 must lie within it.
void putU32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(&b[at], &v, 4);
}

// Replaces the node count (and the varint it was) with `count` written as `varint` bytes.
void setNodeCount(Bytes& tree, const Bytes& varint) {
    // A varint byte with its top bit set is followed by another, so end stops on the last byte of
    // the old count. A count of 300 is stored as AC 02: end goes from 52 to 53, and both bytes are
    // erased.
    size_t end = kTreeNodeCount;
    while (tree[end] & 0x80) {
        ++end;
    }
    tree.erase(tree.begin() + kTreeNodeCount, tree.begin() + static_cast<long>(end) + 1);
    tree.insert(tree.begin() + kTreeNodeCount, varint.begin(), varint.end());
}

// Skips the varint count to reach the first stored node, which the error messages call node 1. The
// offset depends on how many bytes the count takes, so it is searched for and not a constant.
size_t firstNodeAt(const Bytes& tree) {
    size_t at = kTreeNodeCount;
    while (tree[at] & 0x80) {
        ++at;
    }
    return at + 1;
}

// One row of the table. The good file is passed as const and a damaged copy comes back, so the
// rows do not affect each other.
struct Case {
    const char* name;
    std::function<Bytes(const Bytes&)> make;
    // Compared as a prefix, so a message whose later figures depend on how large the trees grew
    // can stop short of them.
    const char* error;  // what the line says after "cannot open FILE: "
};

// For damage that has to get past the length and checksum tests: the change is made to the
// separated payloads or tags, and join then seals the result with true figures.
Bytes edited(const Bytes& good, const std::function<void(Sections&)>& change) {
    Sections s(good);
    change(s);
    return s.join();
}

// Rows that alter the bytes directly leave the stored checksums as they were; rows that go through
// edited get new ones. A new row has to pick the way that lets the reader reach the check it
// names. The rows assume a good file with four trees.
const Case kCases[] = {
    {"empty", [](const Bytes&) { return Bytes(); }, "the file is empty"},
    {"wrong magic",
     [](const Bytes& g) {
         Bytes b = g;
         b[1] = 'X';
         return b;
     },
     "not a garden file"},
    {"text", [](const Bytes&) { return Bytes{'h', 'e', 'l', 'l', 'o', '\n'}; },
     "not a garden file"},
    {"newer version",
     [](const Bytes& g) {
         Bytes b = g;
         b[8] = 2;
         return b;
     },
     "written by a newer garden (file version 2, this garden opens version 1)"},
    {"unknown header flags",
     [](const Bytes& g) {
         Bytes b = g;
         b[10] = 1;
         return b;
     },
     "the header has unknown flags 1"},
    {"truncated in the header", [](const Bytes& g) { return Bytes(g.begin(), g.begin() + 10); },
     "the header ends early"},
    {"truncated before the garden section",
     [](const Bytes& g) { return Bytes(g.begin(), g.begin() + 15); },
     "the file ends before the garden section"},
    {"truncated in the garden section",
     [](const Bytes& g) { return Bytes(g.begin(), g.begin() + 300); },
     "the garden section claims 708 bytes but only 280 remain (the file is truncated)"},
    {"truncated in tree section 2",
     [](const Bytes& g) {
         // Cuts 100 bytes into section 2, counted from its tag. The byte counts in the message
         // vary with the tree, so only its start is expected.
         Sections s(g);
         return Bytes(g.begin(), g.begin() + static_cast<long>(s.offsetOf(2) + 100));
     },
     "tree section 2 claims"},
    {"truncated before the last checksum",
     [](const Bytes& g) { return Bytes(g.begin(), g.end() - 2); }, "tree section 4 claims"},
    {"a tree section missing",
     [](const Bytes& g) {
         // Cuts exactly where tree 4 would start, so each section still present is whole, but the
         // garden section goes on listing four trees.
         Sections s(g);
         return Bytes(g.begin(), g.begin() + static_cast<long>(s.offsetOf(4)));
     },
     "the file ends before tree section 4"},
    {"checksum off",
     [](const Bytes& g) {
         Sections s(g);
         Bytes b = g;
         // Offset 40 from the tag is byte 32 of the payload. One bit is flipped and the stored
         // checksum is left alone, so the two no longer agree.
         b[s.offsetOf(2) + 40] ^= 0x10;
         return b;
     },
     "tree section 2 fails its checksum (the file is damaged)"},
    {"1 GB claimed",
     [](const Bytes& g) {
         Sections s(g);
         Bytes b = g;
         // The length field is 4 bytes after the tag; 1u << 30 is the 1073741824 in the message.
         putU32(b, s.offsetOf(1) + 4, 1u << 30);
         return b;
     },
     "tree section 1 claims 1073741824 bytes but only"},
    {"wrong section tag",
     [](const Bytes& g) { return edited(g, [](Sections& s) { s.sections[3].first = "TRE\x01"; }); },
     "tree section 3 has the tag \"TRE?\", not \"TREE\""},
    {"bytes after the last tree",
     [](const Bytes& g) {
         // The sections themselves stay intact; the extra byte comes after the last tree's
         // checksum, outside them all.
         Bytes b = g;
         b.push_back(0);
         return b;
     },
     "1 bytes follow the last tree"},
    {"garden section of the wrong size",
     [](const Bytes& g) {
         return edited(g, [](Sections& s) { s.sections[0].second.push_back(0); });
     },
     "the garden section has 709 bytes, not 708"},
    {"random generator position out of range",
     [](const Bytes& g) {
         return edited(g,
                       [](Sections& s) { putU32(s.sections[0].second, kGardenRandomNext, 200); });
     },
     "the garden section has a random generator position of 200"},
    {"tree count over the limit",
     [](const Bytes& g) {
         // One more than the 65536 allowed. The next row stays below that limit, with 60000, so
         // that the comparison with the file's size is what refuses it.
         return edited(g,
                       [](Sections& s) { putU32(s.sections[0].second, kGardenTreeCount, 65537); });
     },
     "the garden section lists 65537 trees, more than the 65536 allowed"},
    {"tree count the file cannot hold",
     [](const Bytes& g) {
         return edited(g,
                       [](Sections& s) { putU32(s.sections[0].second, kGardenTreeCount, 60000); });
     },
     "the garden section lists 60000 trees, more than the"},
    {"node count beyond 32 bits",
     [](const Bytes& g) {
         // Varints carry seven bits a byte, lowest first. Four FF bytes give 28 one bits and 1F
         // adds five more, making 33 bits.
         return edited(g, [](Sections& s) {
             setNodeCount(s.sections[1].second, {0xFF, 0xFF, 0xFF, 0xFF, 0x1F});
         });
     },
     "tree section 1 has a number beyond 32 bits"},
    {"node count over the limit",
     [](const Bytes& g) {
         // As above, but 0F adds only four bits: 32 one bits, which is 4294967295. It fits in 32
         // bits and so reaches the check on the node limit.
         return edited(g, [](Sections& s) {
             setNodeCount(s.sections[1].second, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
         });
     },
     "tree section 1 has 4294967295 nodes, more than the 2097153 allowed"},
    {"node count the section cannot hold",
     [](const Bytes& g) {
         // 0x40 in the third byte stands for 64 << 14 = 1048576 nodes. That is under the limit of
         // 2097153, so the section's size has to be what gives it away.
         return edited(g, [](Sections& s) {
             setNodeCount(s.sections[2].second, {0x80, 0x80, 0x40});
         });
     },
     "tree section 2 claims 1048576 nodes in"},
    {"no root",
     [](const Bytes& g) {
         return edited(g, [](Sections& s) { setNodeCount(s.sections[1].second, {0}); });
     },
     "tree section 1 has no root"},
    {"parent at its own index",
     [](const Bytes& g) {
         return edited(g, [](Sections& s) {
             Bytes& tree = s.sections[1].second;
             // The high four bits of a node's first byte say how many nodes back its parent is.
             // Clearing them makes node 1 its own parent.
             tree[firstNodeAt(tree)] = static_cast<uint8_t>(tree[firstNodeAt(tree)] & 0x0F);
         });
     },
     "tree section 1 node 1 has a parent 0 nodes back, not an earlier node"},
    {"parent after its child",
     [](const Bytes& g) {
         return edited(g, [](Sections& s) {
             Bytes& tree = s.sections[1].second;
             // Two nodes back from node 1 would be before the root at index 0; for this node only
             // a distance of 1 is valid.
             tree[firstNodeAt(tree)] =
                 static_cast<uint8_t>(0x20 | (tree[firstNodeAt(tree)] & 0x0F));
         });
     },
     "tree section 1 node 1 has a parent 2 nodes back, not an earlier node"},
    {"first node repeats a colour",
     [](const Bytes& g) {
         return edited(g, [](Sections& s) {
             Bytes& tree = s.sections[1].second;
             // Bit 0x08 marks a node that reuses the colour of the sphere before it, and the first
             // node has none before it.
             tree[firstNodeAt(tree)] |= 0x08;
         });
     },
     "tree section 1 node 1 repeats the colour of a sphere before the first"},
    {"a node cut short",
     [](const Bytes& g) { return edited(g, [](Sections& s) { s.sections[2].second.pop_back(); }); },
     "tree section 2 ends early"},
    {"bytes after the last node",
     [](const Bytes& g) {
         return edited(g, [](Sections& s) { s.sections[2].second.push_back(0); });
     },
     "tree section 2 has 1 bytes after its last node"},
    {"note sequence step out of range",
     [](const Bytes& g) { return edited(g, [](Sections& s) { s.sections[1].second[38] = 9; }); },
     "tree section 1 has a note sequence step of 9 (-1 to 7 allowed)"},
    {"sound parameters out of range",
     [](const Bytes& g) {
         // Bytes 44 to 51, the last of the 52 fixed bytes before the node count, become zero.
         return edited(g, [](Sections& s) { std::memset(&s.sections[1].second[44], 0, 8); });
     },
     "tree section 1 has sound parameters out of range"},
};

// GoogleTest builds a new fixture for each test, so each has its own scratch directory. Within the
// table test the rows share one, and each row overwrites the same file.
class BadGardenFile : public ::testing::Test {
protected:
    HeadlessWorld world_;
    ScratchDir dir_;
};

}  // namespace

TEST_F(BadGardenFile, TableOfBadFiles) {
    const Bytes good = encoded(grownGarden(3, 8));
    {
        GardenSnapshot garden;
        std::string error;
        ASSERT_TRUE(garden_file::decode(good.data(), good.size(), garden, error)) << error;
        // The rows name tree sections 1 to 4, so a good file with another number of trees would
        // make their offsets and messages wrong.
        ASSERT_EQ(garden.trees.size(), 4u);
    }
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("garden.agf");
        const Bytes bad = c.make(good);
        writeBytes(path, bad);
        std::ostringstream notes;
        {
            ScriptedConsole console("3\n");
            // The block ends the application before its notes are read; notes is declared outside
            // so that it outlives the application.
            std::ostringstream printed;
            // Opened from and saved to the same file: the bad file must survive the session.
            testApp app(console.file(), printed, GardenFileSettings{path, path}, notes);
            app.setup();
            EXPECT_TRUE(app.trees.empty());
            // A file that could not be opened for what is in it also loses its place as the file
            // to save to. A missing file keeps it, as a later test shows.
            EXPECT_EQ(app.gardenFilePath(), "");
            HeadlessWorld::pointAt(512, 700);
            app.update();
            // Without a change there might be nothing to save, and the unchanged file would prove
            // little.
            app.keyPressed(' ');  // the garden changes
            EXPECT_EQ(app.trees.size(), 1u);
            app.exit();
        }
        const std::string text = notes.str();
        // If there is no newline, npos + 1 wraps to 0 and first is empty, so the two checks on it
        // fail and print the whole text.
        const std::string first = text.substr(0, text.find('\n') + 1);
        EXPECT_EQ(first.rfind("garden: cannot open " + path + ": " + c.error, 0), 0u) << text;
        EXPECT_NE(first.find("; starting with an empty garden\n"), std::string::npos) << text;
        EXPECT_NE(text.find(path + " is left as it is"), std::string::npos) << text;
        EXPECT_EQ(text.find("saved the garden"), std::string::npos) << text;
        // Compared byte for byte with what was written; the next two checks make sure that no
        // backup or half-written copy was left beside it.
        EXPECT_EQ(fileBytes(path), bad);
        EXPECT_FALSE(fileExists(path + ".bak"));
        EXPECT_FALSE(fileExists(path + ".tmp"));
    }
}

TEST_F(BadGardenFile, NotAFileMissingOrTooLarge) {
    GardenSnapshot garden;
    std::string error;
    EXPECT_FALSE(readGardenFile(dir_.path(), garden, error));
    EXPECT_EQ(error, "not a regular file");
    const std::string pipe = dir_.file("pipe");
    // Opening a pipe for reading normally blocks until something opens it for writing. No one does
    // here, so a reader that waited would hang the test.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(readGardenFile(pipe, garden, error));  // at once: no writer is waited for
    EXPECT_EQ(error, "not a regular file");
    EXPECT_FALSE(readGardenFile(dir_.file("none.agf"), garden, error));
    EXPECT_EQ(error, "No such file or directory");

    // Refused from its size alone: nothing is read or allocated for it.
    const std::string huge = dir_.file("huge.agf");
    writeBytes(huge, encoded(grownGarden(3, 2)));
    // truncate also lengthens a file: the valid garden grows to one byte over the limit, the added
    // part reading as zeros. The cast comes before the + 1 so that the sum is done in off_t.
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(garden_file::kMaxFileBytes) + 1), 0);
    EXPECT_FALSE(readGardenFile(huge, garden, error));
    EXPECT_EQ(error, "the file has 2147483649 bytes, more than the 2147483648 allowed");
}

TEST_F(BadGardenFile, AMissingFileIsNoReasonNotToSaveThere) {
    const std::string path = dir_.file("new.agf");
    std::ostringstream notes;
    {
        ScriptedConsole console("3\n");
        std::ostringstream printed;
        testApp app(console.file(), printed, GardenFileSettings{path, path}, notes);
        app.setup();
        // Unlike a damaged file, a missing one leaves nothing to protect, so the path stays the
        // place to save to.
        EXPECT_EQ(app.gardenFilePath(), path);
        HeadlessWorld::pointAt(512, 700);
        app.update();
        app.keyPressed(' ');
        app.exit();
    }
    EXPECT_NE(notes.str().find("garden: cannot open " + path + ": No such file or directory"),
              std::string::npos);
    GardenSnapshot garden;
    std::string error;
    // Reading the file back shows that the save on exit wrote a complete garden, holding the one
    // tree planted above.
    ASSERT_TRUE(readGardenFile(path, garden, error)) << error;
    EXPECT_EQ(garden.trees.size(), 1u);
}
