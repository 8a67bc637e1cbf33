// The shared garden's event decoder on arbitrary stream entries: the input is split at NUL
// bytes into field names and values. A decoded event must encode and decode to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ShareEvent.h"
#include "StationRateLimit.h"
#include "StreamId.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    (void)parseStreamId(input);
    StationRateLimit limits;
    (void)limits.restore(input);

    StreamFields fields;
    std::string name;
    bool haveName = false;
    size_t start = 0;
    for (size_t i = 0; i <= input.size(); ++i) {
        if (i == input.size() || input[i] == '\0') {
            std::string part = input.substr(start, i - start);
            if (haveName) {
                fields.emplace_back(std::move(name), std::move(part));
            } else {
                name = std::move(part);
            }
            haveName = !haveName;
            start = i + 1;
        }
    }
    ShareEvent event;
    std::string error;
    if (!decodeShareEvent(fields, false, event, error)) {
        if (error.empty()) {
            std::abort();  // a refusal always says why
        }
        return 0;
    }
    ShareEvent again;
    if (!decodeShareEvent(encodeShareEvent(event), false, again, error) ||
        again.kind != event.kind || again.station != event.station || again.tree != event.tree ||
        again.x != event.x || again.y != event.y || again.z != event.z ||
        again.excitement != event.excitement || again.engagement != event.engagement ||
        again.valence != event.valence) {
        std::abort();
    }
    limits.admit(event.station, event.tree);
    return 0;
}
