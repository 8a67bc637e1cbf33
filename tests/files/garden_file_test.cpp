// A garden saved and opened again is the same garden: the same bytes when saved again, the
// same picture, the same voices, and it grows on exactly as the original would have (also
// with its growth walk worked out ahead, on the thread that read it).
#include <gtest/gtest.h>
#include <stk/Stk.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleLines.h"
#include "GardenFileIO.h"
#include "GardenFiles.h"
#include "HeadlessWorld.h"
#include "ScriptedConsole.h"
#include "TreeSoundOut.h"
#include "TreeTestAccess.h"
#include "ofRecordingRenderer.h"
#include "testApp.h"

using namespace garden_test;

namespace {

// Each tree is put alone into an otherwise default garden, so any difference in the bytes comes
// from the trees. The growth walks are compared as well, because later growth depends on them and
// equal bytes alone would not show that they agree.
bool sameTree(const Tree& a, const Tree& b) {
    const TreeSnapshot sa = a.snapshot();
    const TreeSnapshot sb = b.snapshot();
    GardenSnapshot ga;
    GardenSnapshot gb;
    ga.trees.push_back(sa);
    gb.trees.push_back(sb);
    return encoded(ga) == encoded(gb) && TreeTestAccess::walk(a) == TreeTestAccess::walk(b);
}

// One application with its console, lines and notes; headless, menu answered "3".
struct App {
    explicit App(GardenFileSettings files) : app(console.file(), printed, std::move(files), notes) {
        app.setup();
    }
    // Members are built in the order declared here, whatever the constructor's list says. The
    // application is given the console, printed and notes, so it has to stay last: it is then
    // built after them and destroyed before them.
    ScriptedConsole console{"3\n"};
    std::ostringstream printed;
    std::ostringstream notes;
    testApp app;

    // The pointer is set through a static function and the application takes it up in update, so
    // the two calls belong together.
    void pointAt(int x, int y) {
        HeadlessWorld::pointAt(x, y);
        app.update();
    }
    std::string notesText() {
        // Comes before the read, so that the text includes what finishing a save has to say.
        app.finishSaving();
        return notes.str();
    }
};

// Exact comparison, field by field and in order, with no tolerance for rounding. Equal sizes are
// checked first, which keeps b[i] within range.
bool sameCalls(const std::vector<ofRecordingRenderer::Call>& a,
               const std::vector<ofRecordingRenderer::Call>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || !(a[i].color == b[i].color) || a[i].text != b[i].text ||
            a[i].points != b[i].points || a[i].where != b[i].where || a[i].count != b[i].count) {
            return false;
        }
    }
    return true;
}

class GardenRoundTrip : public ::testing::Test {
protected:
    // Plants three trees with the keys under different moods and grows them; looks around.
    static void plantAndGrow(App& a) {
        const struct {
            int x, y;
            Mood mood;
            int grows;
        } plantings[] = {
            {100, 420, kMoods[0], 30}, {900, 420, kMoods[1], 16}, {512, 700, kMoods[3], 60}};
        for (const auto& p : plantings) {
            a.app.valence = p.mood.valence;
            a.app.excitement = p.mood.excitement;
            a.app.engagement = 1.f;  // every space grows (the chance is the engagement)
            a.pointAt(p.x, p.y);
            a.app.keyPressed(' ');
            // The first pointing aims at the empty spot to plant on; this one, at the same place,
            // selects the tree now standing there, so that the key presses below grow it.
            a.pointAt(p.x, p.y);
            // A failed ASSERT leaves only this helper, and the caller carries on with its own
            // checks. It also requires the function to return void.
            ASSERT_NE(a.app.selectedTree, -1);
            a.app.engagement = p.mood.engagement;
            for (int i = 0; i < p.grows; ++i) {
                a.app.keyPressed(' ');
            }
        }
        // Moves the view away from its starting state. The second session never presses these
        // keys, so its frame can only match if the view came back from the file.
        a.app.keyPressed('w');
        a.app.keyPressed(OF_KEY_LEFT);
        a.pointAt(400, 650);
    }
    HeadlessWorld world_{99};
    ScratchDir dir_;
};

}  // namespace

TEST_F(GardenRoundTrip, ReopenedGardenSavesTheSameBytesDrawsAndSingsTheSame) {
    const std::string saved = dir_.file("garden.agf");
    std::vector<ofRecordingRenderer::Call> firstFrame;
    std::vector<std::vector<ofSphereInstance>> firstSpheres;
    {
        // The first path is the file to open, here none, and the second the file to save to.
        App first(GardenFileSettings{"", saved});
        EXPECT_EQ(first.app.gardenFilePath(), saved);
        plantAndGrow(first);
        ASSERT_EQ(first.app.trees.size(), 3u);
        EXPECT_GT(first.app.snapshotGarden().branchCount(), 500u);
        firstFrame = world_.recordFrame(first.app);
        for (const Tree* tree : first.app.trees) {
            const ofSphereInstances& mesh = tree->getMesh();
            // Copied out, because the meshes belong to trees that are gone once this block ends.
            firstSpheres.emplace_back(mesh.data(), mesh.data() + mesh.size());
        }
        first.app.exit();
        EXPECT_NE(first.notesText().find("garden: saved the garden to " + saved + " (3 trees, "),
                  std::string::npos)
            << first.notesText();
    }
    const std::vector<uint8_t> bytes = fileBytes(saved);
    ASSERT_GT(bytes.size(), 1000u);

    // Saves under another name, so the check at the end can tell whether anything was written at
    // all.
    App second(GardenFileSettings{saved, dir_.file("again.agf")});
    EXPECT_NE(second.notesText().find("garden: opened " + saved + " (3 trees, "), std::string::npos)
        << second.notesText();
    EXPECT_EQ(second.printed.str().find("opened"), std::string::npos);  // nothing on stdout
    ASSERT_EQ(second.app.trees.size(), 3u);
    // Encoding the opened garden again must give the file's own bytes, so whatever the format
    // holds has survived decoding and the building of the live trees.
    EXPECT_EQ(encoded(second.app.snapshotGarden()), bytes);

    // The same pointer position as when the first frame was recorded, so that what is pointed at
    // cannot make the frames differ.
    second.pointAt(400, 650);
    const std::vector<ofRecordingRenderer::Call> secondFrame = world_.recordFrame(second.app);
    EXPECT_TRUE(sameCalls(firstFrame, secondFrame));
    // Two frames with no calls would also compare equal.
    EXPECT_GT(firstFrame.size(), 10u);
    for (size_t t = 0; t < 3; ++t) {
        const ofSphereInstances& mesh = second.app.trees[t]->getMesh();
        // Must hold before memcmp, which reads that many spheres from both sides. Comparing bytes
        // is stricter than comparing floats: 0.0 and -0.0 count as different.
        ASSERT_EQ(mesh.size(), firstSpheres[t].size());
        EXPECT_EQ(std::memcmp(mesh.data(), firstSpheres[t].data(),
                              mesh.size() * sizeof(ofSphereInstance)),
                  0);
    }

    // Opened and left unchanged: nothing is saved.
    second.app.exit();
    EXPECT_FALSE(fileExists(dir_.file("again.agf")));
}

TEST_F(GardenRoundTrip, ReopenedVoicesRenderTheSameSamples) {
    const GardenSnapshot garden = grownGarden(7, 12);
    GardenSnapshot reopened;
    std::string error;
    const std::vector<uint8_t> bytes = encoded(garden);
    ASSERT_TRUE(garden_file::decode(bytes.data(), bytes.size(), reopened, error)) << error;
    for (size_t t = 0; t < garden.trees.size(); ++t) {
        Tree original(garden.trees[t]);
        Tree again(reopened.trees[t]);
        EXPECT_EQ(again.getVoice().getSoundParams().pack(), garden.trees[t].soundParams);
        EXPECT_EQ(again.getVoice().getNoteSequence(), garden.trees[t].sequence);
        // The same seed for both voices, so that random parts of the sound cannot set them apart.
        TreeTestAccess::seedVoice(original, 5);
        TreeTestAccess::seedVoice(again, 5);
        stk::StkFrames a(256, 1);
        stk::StkFrames b(256, 1);
        double energy = 0;
        // 600 ticks of 256 frames make 153600 samples a tree. They are compared exactly, and the
        // ASSERT stops at the first that differs.
        for (int time = 0; time < 600; ++time) {
            soundOut(original, time, &a, ofVec3f());
            soundOut(again, time, &b, ofVec3f());
            for (unsigned i = 0; i < a.frames(); ++i) {
                ASSERT_EQ(a(i, 0), b(i, 0)) << "tree " << t << " tick " << time;
                energy += a(i, 0) * a(i, 0);
            }
        }
        // Silence on both sides would pass the comparison, so the tree has to have sounded.
        EXPECT_GT(energy, 0.0) << "tree " << t;
    }
}

TEST_F(GardenRoundTrip, ReopenedTreeGrowsOnIdentically) {
    for (const Mood& mood : kMoods) {
        for (int steps : {0, 1, 5, 11}) {
            SCOPED_TRACE(::testing::Message()
                         << "valence " << mood.valence << ", " << steps << " steps");
            // Makes each combination repeatable; the seeds are 31, 32, 36 and 42 for the four step
            // counts.
            ofSeedRandom(31 + steps);
            std::unique_ptr<Tree> original = grownTree(ofVec3f(3, 0, -4), mood, steps);
            GardenSnapshot garden;
            garden.trees.push_back(original->snapshot());
            // Taken right after the growth, so the file holds the point in the random sequence
            // from which the original goes on.
            garden.random = ofGetRandomStream().state();
            const std::vector<uint8_t> bytes = encoded(garden);
            GardenSnapshot reopened;
            std::string error;
            ASSERT_TRUE(garden_file::decode(bytes.data(), bytes.size(), reopened, error)) << error;
            Tree again(reopened.trees[0]);
            ASSERT_TRUE(sameTree(*original, again));  // the walk rebuilt as growth left it
            // The walk worked out ahead, as a garden file read beside the menu has it.
            TreeSnapshot ahead = reopened.trees[0];
            // Works on a copy, leaving reopened.trees[0] without the prepared walk. The walk gets
            // one entry for each node.
            Tree::prepareWalk(ahead);
            ASSERT_EQ(ahead.walk.size(), ahead.nodes.size());
            Tree prepared(std::move(ahead));
            ASSERT_TRUE(sameTree(*original, prepared));

            // Both grow on from the same generator state, printing their lines.
            auto growOn = [&](Tree& tree, const ofRandomStream::State& random) {
                // All the trees share one generator, so it is set back before each run; otherwise
                // the second tree would go on where the first one stopped.
                ofGetRandomStream().restore(random);
                std::ostringstream out;
                {
                    ConsoleLines lines(out);
                    tree.setDiagnostics(&lines);
                    for (int i = 0; i < 4; ++i) {
                        tree.newBranches(mood.valence, mood.excitement, mood.engagement, 0, &tree);
                    }
                    // lines dies at the end of this block while the tree lives on, so the tree
                    // must let go of the pointer first.
                    tree.setDiagnostics(nullptr);
                    lines.drain();
                }
                // The next number drawn shows whether both runs left the generator in the same
                // state, which equal lines alone would not prove.
                return out.str() + " next " + std::to_string(randomInt());
            };
            const std::string originalLines = growOn(*original, garden.random);
            const std::string againLines = growOn(again, reopened.random);
            EXPECT_EQ(originalLines, againLines);
            // prepared grows inside this check, so the comparisons of whole trees below have to
            // come after it.
            EXPECT_EQ(originalLines, growOn(prepared, reopened.random));
            EXPECT_TRUE(sameTree(*original, prepared));
            EXPECT_GT(original->getNumNodes(), size_t{1});
            EXPECT_TRUE(sameTree(*original, again));
        }
    }
}

TEST_F(GardenRoundTrip, SameGardenSameBytesAndCompact) {
    const GardenSnapshot garden = grownGarden(11, 16);
    const std::vector<uint8_t> bytes = encoded(garden);
    // A second garden grown from the same arguments, to show that neither growing nor encoding
    // varies from run to run.
    EXPECT_EQ(encoded(grownGarden(11, 16)), bytes);
    GardenSnapshot reopened;
    std::string error;
    ASSERT_TRUE(garden_file::decode(bytes.data(), bytes.size(), reopened, error)) << error;
    EXPECT_EQ(encoded(reopened), bytes);
    const size_t branches = garden.branchCount();
    // With this many branches the fixed parts hardly count: header, garden section and the fixed
    // bytes of four trees come to about 1000 bytes, or 0.1 byte a branch.
    ASSERT_GT(branches, size_t{10000});
    const double perBranch = static_cast<double>(bytes.size()) / static_cast<double>(branches);
    EXPECT_LE(perBranch, 30.0);
    EXPECT_GE(perBranch, 10.0);
}

// Each section ends with the standard CRC-32 (zlib's and PNG's) of its tag, length and
// payload: the known check value pins the polynomial.
TEST(GardenFileChecksum, SectionsEndWithTheStandardCrc32) {
    const char kCheck[] = "123456789";
    // The length is 9, not the array's 10, to leave out the terminating zero.
    EXPECT_EQ(crc32_z(0, reinterpret_cast<const Bytef*>(kCheck), 9), 0xCBF43926u);

    const std::vector<uint8_t> bytes = encoded(grownGarden(3, 2));
    // Sections start after the magic and four more header bytes, the version and the flags.
    size_t at = garden_file::kMagicSize + 4;
    int sections = 0;
    // 12 bytes is the smallest section possible, one with an empty payload. A shorter remainder
    // ends the loop and is caught by the check on at below.
    while (at + 12 <= bytes.size()) {
        uint32_t length, stored;
        std::memcpy(&length, &bytes[at + 4], 4);
        // Keeps the reads of the checksum and payload inside the file if a length is wrong.
        ASSERT_LE(at + 12 + length, bytes.size());
        std::memcpy(&stored, &bytes[at + 8 + length], 4);
        EXPECT_EQ(stored, crc32_z(0, &bytes[at], 8 + size_t{length})) << "section " << sections;
        at += 12 + size_t{length};
        ++sections;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(sections, 5) << "the garden and its four trees";
}
