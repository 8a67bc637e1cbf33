// Screenshot names beside the garden file, and the directory made for them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GardenPaths.h"
#include "ScreenshotFiles.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a new directory under /tmp and removes it with its contents afterwards.
class ScreenshotFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/screenshot-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The expected names spell out a UTC time. Fixing the zone makes kTaken read
        // 20261217-103000 on a machine in any zone, and tzset has the C library take up the
        // change.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

constexpr std::time_t kTaken = 1797503400;  // 2026-12-17 10:30:00 UTC

}  // namespace

TEST_F(ScreenshotFiles, NamedByTheTimeThenNumberedWhenTaken) {
    const struct {
        std::vector<const char*> existing;
        const char* expected;
    } cases[] = {
        {{}, "garden-20261217-103000.png"},
        {{"garden-20261217-103000.png"}, "garden-20261217-103000-2.png"},
        {{"garden-20261217-103000.png", "garden-20261217-103000-2.png"},
         "garden-20261217-103000-3.png"},
        // A gap is not filled from the start: names keep counting up from the first free one.
        {{"garden-20261217-103000-2.png"}, "garden-20261217-103000.png"},
        {{"garden-20261217-102959.png"}, "garden-20261217-103000.png"},
    };
    for (const auto& c : cases) {
        // Start each row with an empty directory, or files from the row before would count as
        // taken names.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        for (const char* name : c.existing) {
            std::ofstream(dir_ + "/" + name) << "x";
        }
        // Only a file of the same second gets in the way: 102959 leaves 103000 free, while a taken
        // 103000 leads to -2 and then -3.
        EXPECT_EQ(freeScreenshotPath(dir_, kTaken), dir_ + "/" + c.expected);
    }
}

TEST_F(ScreenshotFiles, DirectoriesAreMadeWithTheirParents) {
    std::string error;
    ASSERT_TRUE(makeDirectories(dir_ + "/a/b/c", &error)) << error;
    EXPECT_TRUE(fs::is_directory(dir_ + "/a/b/c"));
    // A directory that already exists counts as success, so callers can ask for it again.
    EXPECT_TRUE(makeDirectories(dir_ + "/a/b/c", &error)) << "already there";

    // A regular file can't hold a subdirectory, so making one below it fails, and the error has to
    // name the path that was asked for.
    std::ofstream(dir_ + "/file") << "x";
    EXPECT_FALSE(makeDirectories(dir_ + "/file/sub", &error));
    EXPECT_NE(error.find(dir_ + "/file/sub"), std::string::npos) << error;
    EXPECT_FALSE(makeDirectories(dir_ + "/file", &error)) << "a file is in the way";
    EXPECT_EQ(error, dir_ + "/file is not a directory");
}
