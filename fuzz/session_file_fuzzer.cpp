// libFuzzer target: arbitrary bytes as a session file. Reading either fails with one line of
// reason or gives a session that writes back to text reading back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "SessionFormat.h"

namespace {
void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Session session;
    std::string error;
    if (!parseSession(text, session, error)) {
        check(!error.empty() && error.find('\n') == std::string::npos);
        check(session.frames.empty());
        return 0;
    }
    check(error.empty());
    const std::string written = formatSession(session);
    Session again;
    check(parseSession(written, again, error));
    check(formatSession(again) == written);
    return 0;
}
