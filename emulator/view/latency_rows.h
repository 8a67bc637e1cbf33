// The live latency table: one row per stage the service measures, in the order a packet
// passes them, and the lines on rates and smoothing under it.
#pragma once

#include <string>
#include <vector>

#include "core/latency_stats.h"
#include "core/osc/osc_receiver.h"
#include "core/score_server.h"

namespace emulator::view {

struct LatencyRow {
    std::string stage;
    std::string last;
    std::string median;
    std::string p99;
    std::string worst;
};

// Milliseconds with as many decimals as a reader can use: "0.08", "3.4", "52"; "-" for none.
std::string millisecondsText(double ms);

LatencyRow latencyRow(const std::string& stage, const LatencySummary& summary);
// The server keeps no worst case: that cell is "-".
LatencyRow deliveryRow(const DeliveryDelay& delay);

std::vector<LatencyRow> latencyRows(const OscSnapshot& osc, const DeliveryDelay& delivery);

// "smoothing 2 s: 63 % in 2 s, 95 % in 6 s" (of a step), or "smoothing off".
std::string smoothingText(double seconds);
// "sent 12.0 states/s with new input", "got 50 OSC messages/s"
std::string sendRateText(double statesPerSecond);
std::string messageRateText(double messagesPerSecond);

// States per second from a counter read at times in seconds; the rate over the last whole
// second or more, 0 until a second has passed.
class CountRate {
public:
    double update(double now, std::size_t count);

private:
    bool started_ = false;
    double windowStart_ = 0.0;
    std::size_t countAtStart_ = 0;
    double rate_ = 0.0;
};

}  // namespace emulator::view
