// Where the garden's files go when the user names none, by the XDG rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "GardenPaths.h"

namespace {

// One row of the table: the two environment variables as set for the call, and the directory
// expected back, where "" means that neither variable gives a usable one.
struct Case {
    const char* xdgDataHome;  // nullptr: unset
    const char* home;
    const char* directory;
};

// XDG_DATA_HOME counts only when it is an absolute path: "relative/dir" is passed over like an
// unset or empty value, and /home/u/.local/share is used instead. HOME must be absolute too, or
// the result is empty.
const Case kCases[] = {
    {"/data", "/home/u", "/data/affect-garden"},
    {nullptr, "/home/u", "/home/u/.local/share/affect-garden"},
    {"", "/home/u", "/home/u/.local/share/affect-garden"},
    {"relative/dir", "/home/u", "/home/u/.local/share/affect-garden"},
    {nullptr, nullptr, ""},
    {nullptr, "not/absolute", ""},
};

// Unset and empty are separate rows, so nullptr has to remove the variable. The 1 lets setenv
// replace what the previous row left.
void setOrUnset(const char* name, const char* value) {
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
}

TEST(GardenPaths, FollowTheXdgDataDirectory) {
    for (const Case& c : kCases) {
        setOrUnset("XDG_DATA_HOME", c.xdgDataHome);
        setOrUnset("HOME", c.home);
        SCOPED_TRACE(std::string("XDG_DATA_HOME=") + (c.xdgDataHome ? c.xdgDataHome : "(unset)") +
                     " HOME=" + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(gardenDataDirectory(), c.directory);
        // With no directory the file path must be empty as well, not "/garden.agf" at the root.
        EXPECT_EQ(defaultGardenFilePath(),
                  *c.directory ? std::string(c.directory) + "/garden.agf" : std::string());
    }
}

TEST(GardenPaths, DirectoryOfAFile) {
    EXPECT_EQ(directoryOf("/a/b/garden.agf"), "/a/b");
    EXPECT_EQ(directoryOf("/garden.agf"), "/");
    EXPECT_EQ(directoryOf("garden.agf"), ".");
    EXPECT_EQ(directoryOf("sub/garden.agf"), "sub");
}

}  // namespace
