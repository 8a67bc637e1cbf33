// libFuzzer target: arbitrary UDP payloads through the OSC packet reader and the score state of
// both presets, checking that the scores stay finite and within 0..1 whatever arrives.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/osc/osc_score_state.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkScores(const emulator::Scores& s) {
    for (const float score : {s.excitement, s.engagement, s.valence}) {
        check(std::isfinite(score) && score >= 0.0f && score <= 1.0f);
    }
}

emulator::OscSourceConfig configFor(emulator::OscPreset preset) {
    emulator::OscSourceConfig config;
    config.preset = preset;
    config.prefix = "/p";
    config.smoothingSeconds = 0.5;
    config.maxMessagesPerSecond = 50;
    config.rules.push_back({"/r", 2, emulator::ScoreName::Valence, true, 10.0, -10.0});
    config.calibrationSeconds = 0.5;  // band power records a baseline, then scores against it
    return config;
}

}  // namespace

// The input is cut into packets at each 0xff 0xff 0xff 0xfe marker, so one input can carry a
// sequence (contact, then bands, then a bad packet) that the state must live through.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace emulator;
    for (const OscPreset preset : {OscPreset::Mapped, OscPreset::BandPower}) {
        OscScoreState state(configFor(preset), {0.5f, 0.5f, 0.5f});
        double now = 0.0;
        std::size_t start = 0;
        for (std::size_t at = 0; at <= size; ++at) {
            const bool marker = at + 4 <= size && data[at] == 0xff && data[at + 1] == 0xff &&
                                data[at + 2] == 0xff && data[at + 3] == 0xfe;
            if (!marker && at != size) {
                continue;
            }
            state.receivePacket(data + start, at - start, now);
            state.advance(now);
            checkScores(state.smoothed());
            checkScores(state.latest());
            check(!state.status().empty());
            now += 0.25;
            start = at + 4;
            at += 3;
        }
    }
    return 0;
}
