/*
 * Finds the garden's data directory from the environment and prepares directories for files. An
 * empty string means that there is no usable place; it passes from the variable lookup through
 * gardenDataDirectory to defaultGardenFilePath, so no path is built on a missing base.
 */
#include "GardenPaths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

std::string absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return value;
}

}  // namespace

std::string gardenDataDirectory() {
    std::string base = absoluteFromEnvironment("XDG_DATA_HOME");
    if (base.empty()) {
        const std::string home = absoluteFromEnvironment("HOME");
        if (home.empty()) {
            return {};
        }
        base = home + "/.local/share";
    }
    return base + "/affect-garden";
}

std::string defaultGardenFilePath() {
    const std::string directory = gardenDataDirectory();
    return directory.empty() ? std::string() : directory + "/garden.agf";
}

// Cuts at the last slash: "a/b.agf" gives "a". "/b.agf" needs its own case, as the cut would leave
// an empty name instead of "/".
std::string directoryOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool makeDirectories(const std::string& directory, std::string* error) {
    std::error_code code;
    if (std::filesystem::exists(directory, code) &&
        !std::filesystem::is_directory(directory, code)) {
        if (error != nullptr) {
            *error = directory + " is not a directory";
        }
        return false;
    }
    // The return value is not used, because false can also mean that the directory was already
    // there; `code` tells a failure.
    std::filesystem::create_directories(directory, code);
    if (!code && !std::filesystem::is_directory(directory, code)) {
        code = std::make_error_code(std::errc::not_a_directory);
    }
    if (code) {
        if (error != nullptr) {
            *error = "cannot make the directory " + directory + ": " + code.message();
        }
        return false;
    }
    return true;
}
