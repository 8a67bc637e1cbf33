/*
 * Builds a screenshot name from the local time and counts up from 2 until no file has it; the name
 * is not reserved.
 */
#include "ScreenshotFiles.h"

#include <filesystem>
#include <system_error>

std::string freeScreenshotPath(const std::string& directory, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = directory + "/garden-" + stamp;
    std::string path = base + ".png";
    std::error_code ignored;
    // A failed check also counts as free and ends the loop.
    for (int n = 2; std::filesystem::exists(path, ignored); ++n) {
        path = base + "-" + std::to_string(n) + ".png";
    }
    return path;
}
