/*
 * Names, compresses and writes each screenshot on a worker thread, then reports the outcome. save
 * joins the previous worker before starting the next, so a caller that comes too soon waits there.
 * The pixels and directory move into the worker, which needs nothing else from the saver but the
 * notes stream.
 */
#include "ScreenshotSaver.h"

#include <ctime>

#include "GardenPaths.h"
#include "ScreenshotFiles.h"
#include "ofPngFile.h"

namespace {

// One write for the whole line, so it is not split by other threads' output.
void report(std::ostream& notes, const std::string& line) {
    notes << (line + "\n") << std::flush;
}

void saveNow(std::ostream& notes, const std::vector<unsigned char>& rgb, int width, int height,
             const std::string& directory, std::time_t taken) {
    std::string error;
    if (!makeDirectories(directory, &error)) {
        report(notes, "garden: screenshot not saved: " + error);
        return;
    }
    const std::string path = freeScreenshotPath(directory, taken);
    if (!ofSavePng(path, rgb.data(), width, height, &error)) {
        report(notes, "garden: screenshot not saved: " + error);
        return;
    }
    report(notes, "garden: screenshot saved to " + path);
}

}  // namespace

void ScreenshotSaver::save(std::vector<unsigned char> rgb, int width, int height,
                           std::string directory) {
    // Assigning to a std::thread that is still joinable would end the program.
    wait();
    const std::time_t taken = std::time(nullptr);
    worker_ = std::thread([&notes = notes_, rgb = std::move(rgb), width, height,
                           directory = std::move(directory),
                           taken] { saveNow(notes, rgb, width, height, directory, taken); });
}

// join leaves worker_ not joinable, so a repeated call returns at once.
void ScreenshotSaver::wait() {
    if (worker_.joinable()) {
        worker_.join();
    }
}
