// Profiles are small text files, one index a line: "NAME MEAN DEVIATION".
#include "calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "band_power.h"
#include "core/number_text.h"
#include "core/text_lines.h"

namespace emulator {
namespace {

// Turns samples of the three indices into a resting baseline, scores values against it, and moves
// profiles to and from text. A recorder folds samples in one at a time and gives its profile on
// request. kFields ties each index's name in the file to its profile member, so formatting and
// parsing share one table. Loading and saving wrap those two with file access; problems come back
// as text, and an empty string means success.
constexpr const char* kHeader = "# affect garden calibration profile, version 1";

struct NamedBaseline {
    const char* name;
    IndexBaseline CalibrationProfile::*field;
};

// parseProfile() counts these entries as a literal 3, in its seen array and its loops, so a fourth
// index needs those changed too.
constexpr NamedBaseline kFields[] = {{"engagement_ln_index", &CalibrationProfile::engagement},
                                     {"arousal_ln_index", &CalibrationProfile::arousal},
                                     {"frontal_alpha_asymmetry", &CalibrationProfile::asymmetry}};

}  // namespace

// The floor is applied here again because a baseline can be filled in without passing through the
// recorder or the parser. With mean 0.2 and deviation 0.1, a value of 0.4 gives logistic(2).
double calibratedScore(double value, const IndexBaseline& baseline) {
    return logistic((value - baseline.mean) / std::max(baseline.deviation, kMinDeviation));
}

void BaselineRecorder::Running::add(double value, std::size_t count) {
    const double delta = value - mean;
    mean += delta / static_cast<double>(count);
    // One factor uses the old mean and the other the new one, which keeps m2 the sum of squared
    // distances from the current mean. Values 1 then 3: mean 1 and m2 0, then delta 2, mean 2 and
    // m2 2 * 1 = 2.
    m2 += delta * (value - mean);
}

IndexBaseline BaselineRecorder::Running::baseline(std::size_t count) const {
    const double variance = count > 1 ? m2 / static_cast<double>(count - 1) : 0.0;
    return {mean, std::max(std::sqrt(variance), kMinDeviation)};
}

void BaselineRecorder::add(double lnEngagement, double lnArousal, double asymmetry) {
    // Counted before the three adds, since each divides by a count that must include the new
    // sample.
    ++count_;
    engagement_.add(lnEngagement, count_);
    arousal_.add(lnArousal, count_);
    asymmetry_.add(asymmetry, count_);
}

CalibrationProfile BaselineRecorder::profile() const {
    return {engagement_.baseline(count_), arousal_.baseline(count_), asymmetry_.baseline(count_)};
}

std::string formatProfile(const CalibrationProfile& profile) {
    std::string text = std::string(kHeader) + "\n# index mean deviation\n";
    for (const NamedBaseline& field : kFields) {
        char line[128];
        const IndexBaseline& b = profile.*field.field;
        std::snprintf(line, sizeof line, "%s %.9g %.9g\n", field.name, b.mean, b.deviation);
        text += line;
    }
    return text;
}

ProfileParse parseProfile(std::string_view text, const std::string& fileName) {
    ProfileParse result;
    bool seen[3] = {false, false, false};
    std::size_t lineNumber = 0;
    auto fail = [&](const std::string& what) {
        result.error = fileName + ":" + std::to_string(lineNumber) + ": " + what;
        return result;
    };
    while (!text.empty()) {
        ++lineNumber;
        // Longer lines are cut, not refused: no line of a profile needs that much.
        const std::vector<std::string> words = lineWords(takeLine(text).substr(0, kMaxLineLength));
        if (words.empty()) {
            continue;
        }
        if (words.size() != 3) {
            return fail("expected 'INDEX MEAN DEVIATION', got " + std::to_string(words.size()) +
                        " fields");
        }
        std::size_t index = 0;
        while (index < 3 && words[0] != kFields[index].name) {
            ++index;
        }
        if (index == 3) {
            return fail("unknown index '" + words[0] + "'");
        }
        const auto mean = parseNumber(words[1]);
        const auto deviation = parseNumber(words[2]);
        if (!mean || !deviation || *deviation <= 0.0) {
            return fail("'" + words[1] + " " + words[2] +
                        "' is not a mean and a deviation above 0");
        }
        // A repeated index is accepted and its last line wins; a deviation of 0.0002 is raised to
        // 0.001.
        result.profile.*kFields[index].field = {*mean, std::max(*deviation, kMinDeviation)};
        seen[index] = true;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (!seen[i]) {
            result.error = fileName + ": no line for " + kFields[i].name;
            return result;
        }
    }
    return result;
}

ProfileParse loadProfile(const std::string& path) {
    std::string text;
    if (!readTextFile(path, text)) {
        ProfileParse result;
        result.error = path + ": cannot open the calibration profile";
        return result;
    }
    return parseProfile(text, path);
}

std::string saveProfile(const CalibrationProfile& profile, const std::string& path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << formatProfile(profile);
    // Closing flushes the buffer, so a write that fails late still shows in the state tested next.
    file.close();
    return file ? "" : "cannot write the calibration profile " + path;
}

}  // namespace emulator
