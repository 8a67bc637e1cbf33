// The garden's MIDI output port (RtMidi): a virtual port others connect to, or a connection
// to a port that exists, through JACK when a JACK server runs, else the ALSA sequencer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class RtMidiOut;

namespace rig {

class MidiOut {
public:
    static constexpr const char* kClientName = "Affect Garden";
    static constexpr const char* kPortName = "notes";

    // `target` "": a virtual port kClientName:kPortName; otherwise a connection to the first
    // port whose name holds `target`. nullptr with the reason in `error` when it fails.
    static std::unique_ptr<MidiOut> open(const std::string& target, std::string& error);
    ~MidiOut();
    MidiOut(const MidiOut&) = delete;
    MidiOut& operator=(const MidiOut&) = delete;

    // Sender thread.
    void send(const std::array<uint8_t, 3>& message);
    // What was opened, for a line on standard error.
    const std::string& description() const { return description_; }

private:
    MidiOut() = default;
    std::unique_ptr<RtMidiOut> port_;
    std::string description_;
};

}  // namespace rig
