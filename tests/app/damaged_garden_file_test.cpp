// A damaged garden file opened where the garden is saved: the notes say what becomes of the file
// and of this garden, and how to save it (another file, since this one is chosen already).
#include <gtest/gtest.h>
#include <stk/Stk.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "GardenFiles.h"
#include "ScriptedConsole.h"
#include "testApp.h"

using namespace garden_test;

namespace {

// Runs a garden whose opening file and saving file are one damaged file, then checks the notes and
// the bytes left on disk. Each case writes the damaged bytes, plants one tree so that there is
// something to save, and exits. The notes are split into lines and the directory is listed only
// after the app is destroyed, so anything written during teardown counts too. Both cases share the
// scratch directory, which is why the file is rewritten at the top of the loop.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The directory iterator gives names in no specified order, so the result can be compared with a
// list as it stands only while a single file is expected.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

}  // namespace

TEST(DamagedGardenFile, NotesSayTheFileIsKeptAndHowToSaveThisGarden) {
    stk::Stk::setSampleRate(44100.0);
    ofGetWindowState() = ofWindowState();
    ofViewport(ofRectangle(0, 0, 1024, 768));
    ScratchDir dir;
    const std::string path = dir.file("garden.agf");
    const struct Case {
        const char* name;
        std::string open, saveTo;
    } cases[] = {
        {"--open FILE --save-to FILE", path, path},
        {"one file spelt two ways", dir.path() + "/./garden.agf", path},
    };
    const std::vector<uint8_t> damaged = {'n', 'o', 't', ' ', 'a', ' ',
                                          'g', 'a', 'r', 'd', 'e', 'n'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, damaged);
        std::ostringstream notes;
        {
            ScriptedConsole console("3\n");
            std::ostringstream printed;
            testApp app(console.file(), printed, GardenFileSettings{c.open, c.saveTo}, notes);
            app.setup();
            // The pointer must be in place before the key press, which plants at the ground under
            // it.
            ofGetWindowState().mouseX = 512;
            ofGetWindowState().mouseY = 700;
            app.update();
            app.keyPressed(' ');  // the garden changes, and would be saved at exit
            ASSERT_EQ(app.trees.size(), 1u);
            app.exit();
        }
        const std::vector<std::string> lines = linesOf(notes.str());
        ASSERT_EQ(lines.size(), 2u) << notes.str();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and the reason after the path stays free text.
        EXPECT_EQ(lines[0].rfind("garden: cannot open " + c.open + ": ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "garden: " + c.open +
                                " is left as it is and this garden is not saved; to save it, run "
                                "again with --save-to naming another file");
        EXPECT_EQ(fileBytes(path), damaged);
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"garden.agf"});
    }
}
