// The shared garden's events as stream fields, and the checked decoder.
#include "ShareEvent.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace {

using namespace share_event;

// to_chars without a precision writes the shortest text that reads back as the same float,
// whatever the locale: 0.1f becomes "0.1". The buffer is ample for any float in this form.
std::string floatText(float value) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

// A finite decimal number and nothing else (no sign but '-', no hex, no spaces).
std::optional<float> parseFloat(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // from_chars would also accept "inf" and "nan", so letters other than the exponent's are
    // refused first. '+' is listed for exponents such as "1e+20"; from_chars itself refuses a
    // leading one.
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'e' || c == 'E' || c == '+')) {
            return std::nullopt;
        }
    }
    float value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text, as in "1.5-2", where parsing stops after "1.5". A value
    // too large for a float, such as "1e99", comes back as an error code.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Looks fields up by name for decodeShareEvent. It holds references only, so it must not outlive
// the fields or the error string, and its const methods can still set the error.
struct FieldReader {
    const StreamFields& fields;
    std::string& error;

    // The one value named `name`; nullptr (error set) when missing.
    const std::string* find(const char* name) const {
        // Takes the first match, which is the only one because decodeShareEvent has already
        // refused repeated names. The pointer refers into `fields`.
        for (const auto& [key, value] : fields) {
            if (key == name) {
                return &value;
            }
        }
        error = std::string("no field ") + name;
        return nullptr;
    }
    // Both bounds are included, and `out` is written only on success.
    bool number(const char* name, float low, float high, float& out) const {
        const std::string* text = find(name);
        if (text == nullptr) {
            return false;
        }
        const auto value = parseFloat(*text);
        if (!value || !(*value >= low && *value <= high)) {
            error = std::string("field ") + name + " is not a number in range";
            return false;
        }
        out = *value;
        return true;
    }
    // Stops at the first bad score, so the error names that field.
    bool scores(ShareEvent& event) const {
        return number("ex", 0, 1, event.excitement) && number("en", 0, 1, event.engagement) &&
               number("va", 0, 1, event.valence);
    }
};

// The names used by all ops together; whether a name belongs to the entry's own op is settled by
// the field count at the end of decodeShareEvent. A new field has to be added here as well, or
// every entry carrying it is refused.
bool knownName(const std::string& name) {
    static const char* const kNames[] = {"v", "op", "st", "x", "y", "z", "tree", "ex", "en", "va"};
    for (const char* known : kNames) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool validStationName(const std::string& name) {
    if (name.empty() || name.size() > kMaxStationBytes) {
        return false;
    }
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Values are written without being checked; range and name checks happen in decodeShareEvent. The
// fields written for each kind must match the count expected there: nine for plant, seven for
// grow, four for remove.
StreamFields encodeShareEvent(const ShareEvent& event) {
    StreamFields fields;
    fields.emplace_back("v", kVersion);
    switch (event.kind) {
        case ShareEvent::Kind::plant:
            fields.emplace_back("op", "plant");
            break;
        case ShareEvent::Kind::grow:
            fields.emplace_back("op", "grow");
            break;
        case ShareEvent::Kind::remove:
            fields.emplace_back("op", "remove");
            break;
    }
    fields.emplace_back("st", event.station);
    if (event.kind == ShareEvent::Kind::plant) {
        fields.emplace_back("x", floatText(event.x));
        fields.emplace_back("y", floatText(event.y));
        fields.emplace_back("z", floatText(event.z));
    } else {
        fields.emplace_back("tree", event.tree.text());
    }
    if (event.kind != ShareEvent::Kind::remove) {
        fields.emplace_back("ex", floatText(event.excitement));
        fields.emplace_back("en", floatText(event.engagement));
        fields.emplace_back("va", floatText(event.valence));
    }
    return fields;
}

// Runs from cheap bounds to the meaning of single fields. `event` is reset first and filled along
// the way, so its contents count only when the result is true.
bool decodeShareEvent(const StreamFields& fields, bool entryTooLarge, ShareEvent& event,
                      std::string& error) {
    event = ShareEvent{};
    // An entry that was cut short is refused outright, since its remaining fields could look like
    // a complete event.
    if (entryTooLarge || fields.size() > kMaxFields) {
        error = "entry too large";
        return false;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        const auto& [name, value] = fields[i];
        if (name.size() > kMaxNameBytes || value.size() > kMaxValueBytes) {
            error = "field too long";
            return false;
        }
        if (!knownName(name)) {
            error = "unknown field";
            return false;
        }
        // Comparing each name with all earlier ones is cheap, as kMaxFields limits this to 66
        // comparisons. Refusing repeats leaves no question of which value counts, and the field
        // count below relies on it.
        for (size_t j = 0; j < i; ++j) {
            if (fields[j].first == name) {
                error = "field repeated";
                return false;
            }
        }
    }
    const FieldReader read{fields, error};
    const std::string* version = read.find("v");
    if (version == nullptr) {
        return false;
    }
    if (*version != kVersion) {
        error = "unknown version";
        return false;
    }
    const std::string* op = read.find("op");
    const std::string* station = read.find("st");
    if (op == nullptr || station == nullptr) {
        return false;
    }
    if (!validStationName(*station)) {
        error = "bad station name";
        return false;
    }
    event.station = *station;
    size_t expected = 0;
    if (*op == "plant") {
        event.kind = ShareEvent::Kind::plant;
        // x and z are bounded by the ground's half sizes, while y may be at most kGroundSlack off
        // the plane: y = 0.5 passes and y = 1.5 fails.
        if (!read.number("x", -kGroundHalfWidth, kGroundHalfWidth, event.x) ||
            !read.number("y", -kGroundSlack, kGroundSlack, event.y) ||
            !read.number("z", -kGroundHalfDepth, kGroundHalfDepth, event.z) ||
            !read.scores(event)) {
            return false;
        }
        expected = 9;
    } else if (*op == "grow" || *op == "remove") {
        event.kind = *op == "grow" ? ShareEvent::Kind::grow : ShareEvent::Kind::remove;
        const std::string* tree = read.find("tree");
        if (tree == nullptr) {
            return false;
        }
        // The tree is named by the stream position of its planting, so the text must parse as a
        // position and must not be the start.
        const auto id = parseStreamId(*tree);
        if (!id || id->isStart()) {
            error = "bad tree name";
            return false;
        }
        event.tree = *id;
        if (event.kind == ShareEvent::Kind::grow) {
            if (!read.scores(event)) {
                return false;
            }
            expected = 7;
        } else {
            expected = 4;
        }
    } else {
        error = "unknown op";
        return false;
    }
    // By now every name is known and unique and all fields this op needs were found, so a
    // different count means extra fields from another op. A remove that also carries "ex" has five
    // fields instead of four and is refused.
    if (fields.size() != expected) {
        error = "field not used by this op";
        return false;
    }
    return true;
}
