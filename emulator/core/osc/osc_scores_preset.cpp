// Without a range a value must be 0..1 already (above 1 counts as 1, below 0 means no data);
// with one it is rescaled and clamped.
#include "osc_scores_preset.h"

#include <algorithm>
#include <cmath>

namespace emulator {
namespace {

// Copies one argument of a message into one score channel, for each rule whose address matches.
// read() runs apply() on all matching rules, so a message can feed several scores. A good value
// updates the channel's time and clears its problem; a wrong count or type leaves the channel
// alone to go stale by time, while a negative value without a range, or a non-finite one, sets a
// problem that lasts until the next good value.
void apply(const OscRule& rule, const OscMessage& message, double now, OscReadout& out) {
    const std::size_t count = message.arguments.size();
    if (rule.argument >= count || (rule.soleArgument && count != 1)) {
        ++out.drops.wrongCount;
        return;
    }
    const OscArgument& argument = message.arguments[rule.argument];
    ScoreChannel& c = out.channel(rule.score);
    if (!isOscNumberTag(argument.tag)) {
        ++out.drops.wrongTypes;
    } else if (!std::isfinite(argument.value)) {
        ++out.drops.notFinite;
        c.problem = "a value that is not finite";
    } else if (rule.hasRange) {
        // With a range of -1 to 1, a value of 0.5 becomes 1.5 / 2 = 0.75, and a value of 3 is
        // clamped to 1.
        c.latest = std::clamp((argument.value - rule.low) / (rule.high - rule.low), 0.0, 1.0);
        c.lastGood = now;
        c.problem.clear();
    } else if (argument.value < 0.0) {
        c.problem = "a negative value";
    } else {
        c.latest = std::min(argument.value, 1.0);
        c.lastGood = now;
        c.problem.clear();
    }
}

}  // namespace

bool OscScoresPreset::read(const std::string& address, const OscMessage& message, double now,
                           OscReadout& out) const {
    bool matched = false;
    for (const OscRule& rule : rules_) {
        if (rule.address == address) {
            matched = true;
            apply(rule, message, now, out);
        }
    }
    return matched;
}

}  // namespace emulator
