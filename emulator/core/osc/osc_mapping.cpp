// Mapping files are read whole and checked line by line; the first problem ends the read.
#include "osc_mapping.h"

#include "core/number_text.h"
#include "core/text_lines.h"

namespace emulator {
namespace {

// Builds the rules that tie an OSC address and argument to a score, from a mapping file or the
// built-in preset. parseOscMap() takes a line at a time and hands its words to parseRule(), which
// fills a rule or returns a problem that then gets the file name and line number. Addresses from
// files go through normaliseOscAddress(), which can also cut a prefix. Rules gathered before a bad
// line stay in the result, so error must be checked first.
constexpr std::size_t kMaxRules = 256;
constexpr double kMaxArgumentIndex = 63;

std::string lineProblem(const std::string& fileName, std::size_t line, const std::string& what) {
    return fileName + ":" + std::to_string(line) + ": " + what;
}

// Empty on success.
std::string parseRule(const std::vector<std::string>& words, OscRule& rule) {
    if (words.size() != 3 && words.size() != 5) {
        return "expected 'ADDRESS ARGUMENT SCORE [LOW HIGH]', got " + std::to_string(words.size()) +
               " fields";
    }
    rule.address = normaliseOscAddress(words[0], "");
    // A size of 1 is a bare "/". The refused characters are reserved in OSC addresses, several of
    // them as wildcards.
    if (rule.address.size() < 2 || rule.address.find_first_of(" #*?[]{},") != std::string::npos) {
        return "'" + words[0] + "' is not a plain OSC address";
    }
    const auto index = parseNumber(words[1]);
    // The range tests come first so that the cast stays in bounds. 2.5 casts to 2, differs and is
    // refused; 2.0 passes.
    if (!index || *index < 0 || *index > kMaxArgumentIndex ||
        *index != static_cast<double>(static_cast<std::size_t>(*index))) {
        return "argument '" + words[1] + "' is not an index 0..63";
    }
    rule.argument = static_cast<std::size_t>(*index);
    const auto score = parseScoreName(words[2]);
    if (!score) {
        return "unknown score '" + words[2] + "' (use excitement, engagement or valence)";
    }
    rule.score = *score;
    if (words.size() == 5) {
        const auto low = parseNumber(words[3]);
        const auto high = parseNumber(words[4]);
        if (!low || !high) {
            return "range '" + words[3] + " " + words[4] + "' is not two numbers";
        }
        // Equal ends leave nothing to scale by. LOW above HIGH is allowed and turns the scale
        // round: "10 0" takes 10 to 0 and 0 to 1.
        if (*low == *high) {
            return "range '" + words[3] + " " + words[4] + "' is empty";
        }
        rule.hasRange = true;
        rule.low = *low;
        rule.high = *high;
    }
    return {};
}

}  // namespace

OscMapParse parseOscMap(std::string_view text, const std::string& fileName) {
    OscMapParse result;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::string_view line = takeLine(text);
        if (line.size() > kMaxLineLength) {
            result.error = lineProblem(fileName, lineNumber, lineTooLongProblem());
            return result;
        }
        const std::vector<std::string> words = lineWords(line);
        if (words.empty()) {
            continue;
        }
        OscRule rule;
        const std::string problem = parseRule(words, rule);
        if (!problem.empty()) {
            result.error = lineProblem(fileName, lineNumber, problem);
            return result;
        }
        // Tested before the push, so 256 rules fit and the 257th is reported with its own line.
        if (result.rules.size() == kMaxRules) {
            result.error = lineProblem(fileName, lineNumber, "more than 256 rules");
            return result;
        }
        result.rules.push_back(rule);
    }
    if (result.rules.empty()) {
        result.error = fileName + ": no rules (lines of 'ADDRESS ARGUMENT SCORE [LOW HIGH]')";
    }
    return result;
}

OscMapParse loadOscMap(const std::string& path) {
    std::string text;
    if (!readTextFile(path, text)) {
        OscMapParse result;
        result.error = path + ": cannot open the OSC mapping file";
        return result;
    }
    return parseOscMap(text, path);
}

std::vector<OscRule> scoresPresetRules() {
    std::vector<OscRule> rules;
    for (const ScoreName score :
         {ScoreName::Excitement, ScoreName::Engagement, ScoreName::Valence}) {
        OscRule rule;
        rule.address = std::string("/garden/") + scoreNameText(score);
        rule.score = score;
        // argument stays 0 and hasRange false, so the value must arrive as 0..1 already.
        rule.soleArgument = true;
        rules.push_back(rule);
    }
    return rules;
}

std::string normaliseOscAddress(std::string_view address, std::string_view prefix) {
    std::string normal = address.empty() || address.front() != '/' ? "/" : "";
    normal += address;
    if (prefix.empty()) {
        return normal;
    }
    std::string normalPrefix = normaliseOscAddress(prefix, "");
    // A prefix made of slashes alone shrinks to "/" and strips nothing.
    while (normalPrefix.size() > 1 && normalPrefix.back() == '/') {
        normalPrefix.pop_back();
    }
    // The prefix must end at a '/' in the address: "dev/" turns "/dev/garden/valence" into
    // "/garden/valence" but leaves "/device/x" and plain "/dev" alone.
    if (normalPrefix.size() > 1 && normal.size() > normalPrefix.size() &&
        normal.compare(0, normalPrefix.size(), normalPrefix) == 0 &&
        normal[normalPrefix.size()] == '/') {
        normal.erase(0, normalPrefix.size());
    }
    return normal;
}

}  // namespace emulator
