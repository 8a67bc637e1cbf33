// The garden file a screenshot goes beside: the file saved to, else the one opened, else
// where the garden would be saved by default.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>
#include <string>

#include "GardenFileKeeper.h"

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
