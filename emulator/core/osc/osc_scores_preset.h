// The scores preset and the mapping files that extend it: each rule reads one argument of one
// address into a score.
#pragma once

#include <string>
#include <vector>

#include "osc_mapping.h"
#include "osc_packet.h"
#include "osc_readout.h"

namespace emulator {

class OscScoresPreset {
public:
    explicit OscScoresPreset(std::vector<OscRule> rules) : rules_(std::move(rules)) {}

    // Applies every rule for the address. True when one matched: the message counts as
    // arrived even when a rule dropped it.
    bool read(const std::string& address, const OscMessage& message, double now,
              OscReadout& out) const;

private:
    const std::vector<OscRule> rules_;
};

}  // namespace emulator
