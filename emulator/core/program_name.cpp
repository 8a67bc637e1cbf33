/*
 * Reduces argv[0] to the part after its last slash and keeps one of two fixed names,
 * headset-emulator until setProgramName is called.
 */
#include "program_name.h"

#include <string_view>

namespace emulator {
namespace {
const char* name = "headset-emulator";
}

void setProgramName(const char* argv0) {
    const std::string_view path = argv0 != nullptr ? argv0 : "";
    const std::string_view base = path.substr(path.find_last_of('/') + 1);
    name = base == "headset-service" ? "headset-service" : "headset-emulator";
}

const char* programName() {
    return name;
}

}  // namespace emulator
