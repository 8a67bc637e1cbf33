// Texts only; the drawing is in latency_view.cpp.
#include "latency_rows.h"

#include <cmath>
#include <cstdio>

namespace emulator::view {

// Turns measured figures into finished strings, so the drawing code needs no number formatting.
// Table rows all pass through latencyRow, which sends each figure through this function; negative,
// NaN and infinite values come out as "-". CountRate is the one piece with state: it must be kept
// between calls and fed a running count with the current time.
std::string millisecondsText(double ms) {
    if (!(ms >= 0.0) || !std::isfinite(ms)) {
        return "-";
    }
    char text[32];
    // The choice is made before rounding, so 9.97 still takes one decimal and prints as "10.0".
    const char* format = ms < 1.0 ? "%.2f" : ms < 10.0 ? "%.1f" : "%.0f";
    std::snprintf(text, sizeof text, format, ms);
    return text;
}

LatencyRow latencyRow(const std::string& stage, const LatencySummary& summary) {
    return {stage, millisecondsText(summary.lastMs), millisecondsText(summary.medianMs),
            millisecondsText(summary.p99Ms), millisecondsText(summary.worstMs)};
}

LatencyRow deliveryRow(const DeliveryDelay& delay) {
    // worstMs is not set here, so that cell shows whatever the default of LatencySummary formats
    // to.
    LatencySummary summary;
    summary.lastMs = delay.lastMs;
    summary.medianMs = delay.medianMs;
    summary.p99Ms = delay.p99Ms;
    summary.samples = delay.samples;
    return latencyRow("in -> garden", summary);
}

std::vector<LatencyRow> latencyRows(const OscSnapshot& osc, const DeliveryDelay& delivery) {
    return {latencyRow("in the socket", osc.inSocket), latencyRow("read -> board", osc.readToBoard),
            deliveryRow(delivery), latencyRow("between packets", osc.betweenArrivals)};
}

std::string smoothingText(double seconds) {
    // Written as a negation so that NaN also counts as off.
    if (!(seconds > 0.0)) {
        return "smoothing off: scores follow each message";
    }
    char text[96];
    std::snprintf(text, sizeof text, "smoothing %g s: 63 %% in %g s, 95 %% in %g s", seconds,
                  seconds, 3.0 * seconds);
    return text;
}

std::string sendRateText(double statesPerSecond) {
    char text[64];
    std::snprintf(text, sizeof text, "sent %.1f states/s with new input", statesPerSecond);
    return text;
}

std::string messageRateText(double messagesPerSecond) {
    char text[64];
    std::snprintf(text, sizeof text, "got %.0f OSC messages/s", messagesPerSecond);
    return text;
}

double CountRate::update(double now, std::size_t count) {
    // A count below the window's start means the counter began again; subtracting would wrap
    // round, as the type is unsigned. The window restarts and the previous rate stands.
    if (!started_ || count < countAtStart_) {
        started_ = true;
        windowStart_ = now;
        countAtStart_ = count;
        return rate_;
    }
    // Until a second has passed the old rate is returned. A count 30 higher after 1.25 s gives 24
    // per second.
    if (now - windowStart_ >= 1.0) {
        rate_ = static_cast<double>(count - countAtStart_) / (now - windowStart_);
        windowStart_ = now;
        countAtStart_ = count;
    }
    return rate_;
}

}  // namespace emulator::view
