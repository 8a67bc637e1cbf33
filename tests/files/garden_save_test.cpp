// When the garden is saved, where the previous save goes, and that a save killed at any
// moment leaves a whole garden behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GardenFileIO.h"
#include "GardenFiles.h"
#include "GardenSaver.h"
#include "HeadlessWorld.h"
#include "ScriptedConsole.h"
#include "testApp.h"

using namespace garden_test;

namespace {

class GardenSaving : public ::testing::Test {
protected:
    // A session: optionally plants `plant` trees, then ends as the run loop ends it.
    std::string session(const GardenFileSettings& files, int plant,
                        const std::function<void(testApp&)>& more = nullptr) {
        ScriptedConsole console("3\n");
        std::ostringstream printed;
        std::ostringstream notes;
        {
            testApp app(console.file(), printed, files, notes);
            app.setup();
            for (int i = 0; i < plant; ++i) {
                plantAt(app, 100 + 400 * i, 420);  // far apart: each press plants
            }
            if (more) {
                more(app);
            }
            app.exit();
        }
        return notes.str();
    }

    static void plantAt(testApp& app, int x, int y) {
        HeadlessWorld::pointAt(x, y);
        app.update();
        const size_t before = app.trees.size();
        app.keyPressed(' ');
        EXPECT_EQ(app.trees.size(), before + 1);
    }

    static size_t treesIn(const std::string& path) {
        GardenSnapshot garden;
        std::string error;
        EXPECT_TRUE(readGardenFile(path, garden, error)) << path << ": " << error;
        return garden.trees.size();
    }

    HeadlessWorld world_{5};
    ScratchDir dir_;
};

}  // namespace

TEST_F(GardenSaving, AnUnchangedGardenIsNeverSaved) {
    const std::string path = dir_.file("data/affect-garden/garden.agf");
    // Empty and untouched: no file, not even a directory made.
    EXPECT_EQ(session({"", path}, 0), "");
    EXPECT_FALSE(fileExists(dir_.file("data")));

    EXPECT_NE(session({"", path}, 2)
                  .find("garden: saved the garden to " + path + " (2 trees, 2 branches)"),
              std::string::npos);
    const std::vector<uint8_t> yesterday = fileBytes(path);

    // Starting empty again says where the last garden is, and an unchanged session keeps it.
    const std::string notes = session({"", path}, 0, [](testApp& app) {
        app.keyPressed('w');  // looking around is not a change
    });
    EXPECT_EQ(notes, "garden: starting with an empty garden; the last one stays in " + path +
                         " (garden --open " + path + ")\n");
    EXPECT_EQ(fileBytes(path), yesterday);
    EXPECT_FALSE(fileExists(path + ".bak"));

    // Opened and closed unchanged: the file stays as it was.
    session({path, path}, 0);
    EXPECT_EQ(fileBytes(path), yesterday);
    EXPECT_FALSE(fileExists(path + ".bak"));
}

TEST_F(GardenSaving, TheFileFoundBeforeTheFirstSaveIsKeptAsBackup) {
    const std::string path = dir_.file("garden.agf");
    session({"", path}, 1);
    const std::vector<uint8_t> yesterday = fileBytes(path);
    ASSERT_FALSE(yesterday.empty());

    // A new empty garden planted with three trees, saved twice in the session: the backup
    // is the garden the session began with, not the session's own first save.
    session({"", path}, 3, [&](testApp& app) {
        app.saveGardenIfChanged(testApp::Clock::now() + testApp::kAutosaveInterval, false);
        app.finishSaving();
        plantAt(app, 300, 520);
    });
    EXPECT_EQ(treesIn(path), 4u);
    EXPECT_EQ(fileBytes(path + ".bak"), yesterday);
    EXPECT_FALSE(fileExists(path + ".tmp"));

    // Opened, grown, saved: the garden it was is the backup now.
    const std::vector<uint8_t> before = fileBytes(path);
    session({path, path}, 0, [](testApp& app) { plantAt(app, 512, 700); });
    EXPECT_EQ(treesIn(path), 5u);
    EXPECT_EQ(fileBytes(path + ".bak"), before);
}

TEST_F(GardenSaving, SavedEveryThirtySecondsWhileItChanges) {
    const std::string path = dir_.file("garden.agf");
    session({"", path}, 1, [&](testApp& app) {
        const testApp::Clock::time_point start = testApp::Clock::now();
        app.saveGardenIfChanged(start + std::chrono::seconds(29), false);
        app.finishSaving();
        EXPECT_FALSE(fileExists(path)) << "saved before 30 s";
        app.saveGardenIfChanged(start + std::chrono::seconds(31), false);
        app.finishSaving();
        EXPECT_EQ(treesIn(path), 1u);
        const std::vector<uint8_t> first = fileBytes(path);
        // Unchanged since: not written again, however long it waits.
        app.saveGardenIfChanged(start + std::chrono::seconds(120), false);
        app.finishSaving();
        EXPECT_EQ(fileBytes(path), first);
    });
}

TEST_F(GardenSaving, SavesFromAThreadOfTheirOwnAndNotesFailures) {
    const GardenSnapshot small = grownGarden(1, 4);
    std::ostringstream notes;
    {
        GardenSaver saver(dir_.file("a/b/garden.agf"), notes);
        for (int i = 0; i < 20; ++i) {
            saver.save(small);  // only the newest waiting one is written
        }
        saver.finish();
        EXPECT_GE(saver.written(), 1);
        EXPECT_EQ(saver.failed(), 0);
    }
    EXPECT_EQ(treesIn(dir_.file("a/b/garden.agf")), 4u);

    std::ostringstream failing;
    writeBytes(dir_.file("file"), {1});
    GardenSaver saver(dir_.file("file/garden.agf"), failing);
    saver.save(small);
    saver.finish();
    EXPECT_EQ(saver.failed(), 1);
    EXPECT_EQ(failing.str(), "garden: could not save the garden to " +
                                 dir_.file("file/garden.agf") + ": " + dir_.file("file") +
                                 " is not a directory\n");
}

// A save killed at random moments, again and again: what is left at the path is always a
// whole garden, the old one or the new one.
TEST_F(GardenSaving, KilledWhileSavingTheLastSaveIsWhole) {
    const std::string path = dir_.file("garden.agf");
    const std::vector<uint8_t> gardens[2] = {encoded(grownGarden(21, 15)),
                                             encoded(grownGarden(22, 15))};
    std::string error;
    ASSERT_TRUE(writeGardenFileBytes(path, gardens[0], false, error)) << error;
    std::mt19937 random(12345);
    int interrupted = 0;
    for (int round = 0; round < 12; ++round) {
        // The child says when its first save is done, so that a slow start (a sanitizer's
        // fork, a busy machine) does not take up the time before the kill.
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(started[0]);
            for (int i = 1;; ++i) {
                std::string childError;
                if (!writeGardenFileBytes(path, gardens[i % 2], true, childError)) {
                    _exit(3);
                }
                if (i == 1) {
                    const char one = 1;
                    if (write(started[1], &one, 1) != 1) {
                        _exit(4);
                    }
                    close(started[1]);
                }
            }
        }
        close(started[1]);
        char one = 0;
        ASSERT_EQ(read(started[0], &one, 1), 1) << "the writer failed by itself";
        close(started[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed by itself";
        interrupted += fileExists(path + ".tmp") ? 1 : 0;

        const std::vector<uint8_t> left = fileBytes(path);
        ASSERT_TRUE(left == gardens[0] || left == gardens[1]) << "round " << round;
        EXPECT_TRUE(treesIn(path) == 4u);
        const std::vector<uint8_t> backup = fileBytes(path + ".bak");
        EXPECT_TRUE(backup.empty() || backup == gardens[0] || backup == gardens[1]);
    }
    // Kills land in the middle of writing a file.
    EXPECT_GT(interrupted, 0);
    std::printf("%d of 12 kills left a temporary file (files of %zu and %zu bytes)\n", interrupted,
                gardens[0].size(), gardens[1].size());
}
