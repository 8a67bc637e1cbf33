// The garden file's keeper: opening on a thread of its own gives what opening in place gives;
// a screenshot goes beside the file saved to, else the one opened, else the default file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <stk/Stk.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "GardenFileKeeper.h"
#include "GardenFiles.h"

TEST(GardenFileKeeper, AScreenshotGoesBesideTheSavedElseTheOpenedElseTheDefaultFile) {
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string oldDataHome = old != nullptr ? old : "";
    setenv("XDG_DATA_HOME", "/data", 1);
    const struct {
        const char* openPath;
        const char* savePath;
        const char* beside;
    } cases[] = {
        {"", "/saved/g.agf", "/saved/g.agf"},
        {"/opened/g.agf", "/saved/g.agf", "/saved/g.agf"},
        {"/opened/g.agf", "", "/opened/g.agf"},
        {"", "", "/data/affect-garden/garden.agf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.openPath) + " | " + c.savePath);
        std::ostringstream notes;
        const GardenFileKeeper keeper(GardenFileSettings{c.openPath, c.savePath}, notes);
        EXPECT_EQ(keeper.fileToStandBeside(), c.beside);
        EXPECT_EQ(notes.str(), "");
    }
    if (old != nullptr) {
        setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

// A garden read on the opening thread is the garden read in place: the same result, the same
// trees to the byte, the same notes, the same file to save to; a bad file gets the same notes.
TEST(GardenFileKeeper, AGardenOpenedOnItsOwnThreadIsTheGardenOpenedInPlace) {
    using namespace garden_test;
    stk::Stk::setSampleRate(44100.0);
    ScratchDir dir;
    const std::string good = dir.file("good.agf");
    const std::string damaged = dir.file("damaged.agf");
    const std::vector<uint8_t> goodBytes = encoded(grownGarden(7, 12));
    writeBytes(good, goodBytes);
    writeBytes(damaged, {'n', 'o', 't', ' ', 'a', ' ', 'g', 'a', 'r', 'd', 'e', 'n'});
    const struct {
        const char* name;
        std::string open, saveTo;
        bool opens;
    } cases[] = {
        {"a good file", good, dir.file("to.agf"), true},
        {"a damaged file", damaged, dir.file("to.agf"), false},
        {"a damaged file saved to", damaged, damaged, false},
        {"no such file", dir.file("none.agf"), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream inPlaceNotes, threadNotes;
        GardenFileKeeper inPlace(GardenFileSettings{c.open, c.saveTo}, inPlaceNotes);
        GardenFileKeeper onThread(GardenFileSettings{c.open, c.saveTo}, threadNotes);
        onThread.startOpening();
        GardenSnapshot inPlaceGarden, threadGarden;
        EXPECT_EQ(inPlace.open(inPlaceGarden), c.opens);
        EXPECT_EQ(onThread.open(threadGarden), c.opens);
        EXPECT_EQ(threadNotes.str(), inPlaceNotes.str());
        EXPECT_NE(threadNotes.str(), "");
        EXPECT_EQ(onThread.savePath(), inPlace.savePath());
        if (c.opens) {
            EXPECT_EQ(encoded(threadGarden), goodBytes);
            EXPECT_EQ(encoded(inPlaceGarden), goodBytes);
        }
    }
}

// An opening the run never takes (a test, an early exit) ends with the keeper, saying nothing.
TEST(GardenFileKeeper, AnOpeningNeverTakenEndsWithTheKeeper) {
    using namespace garden_test;
    ScratchDir dir;
    const std::string path = dir.file("g.agf");
    writeBytes(path, encoded(grownGarden(3, 6)));
    std::ostringstream notes;
    {
        GardenFileKeeper keeper(GardenFileSettings{path, ""}, notes);
        keeper.startOpening();
        keeper.startOpening();  // a second start changes nothing
    }
    EXPECT_EQ(notes.str(), "");
}
