/*
 * Opens one MIDI output through RtMidi and writes three-byte messages to it. open() picks JACK
 * when RtMidi was built with it and a probe client reaches a server, otherwise ALSA, then creates
 * a virtual port or connects to a named one. RtMidi errors while opening become a null result with
 * a text; those while sending are swallowed.
 */
#include "MidiOut.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <cstdio>
#include <vector>

namespace rig {

namespace {
void quiet(const char*) {}
void toStandardError(const char* message) {
    std::fprintf(stderr, "garden: JACK: %s\n", message);
}

// Whether a JACK server answers; never starts one. Without one, the JACK library's complaints
// about it are not shown.
bool jackRunning() {
    // These handlers apply to the whole process. Errors go to standard error after the probe,
    // while info messages stay silenced.
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("affect-garden-probe", JackNoStartServer, &status);
    jack_set_error_function(toStandardError);
    if (client == nullptr) {
        return false;
    }
    jack_client_close(client);
    return true;
}

bool compiled(RtMidi::Api api) {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    for (RtMidi::Api a : apis) {
        if (a == api) {
            return true;
        }
    }
    return false;
}
}  // namespace

std::unique_ptr<MidiOut> MidiOut::open(const std::string& target, std::string& error) {
    // compiled() comes first, so no probe is made when RtMidi lacks JACK.
    const bool jack = compiled(RtMidi::UNIX_JACK) && jackRunning();
    const RtMidi::Api api = jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
    const std::string via = jack ? "JACK" : "ALSA sequencer";
    std::unique_ptr<MidiOut> out(new MidiOut);
    try {
        out->port_ = std::make_unique<RtMidiOut>(api, kClientName);
        if (target.empty()) {
            out->port_->openVirtualPort(kPortName);
            out->description_ = via + " port \"" + kClientName + ":" + kPortName + "\"";
            return out;
        }
        const unsigned count = out->port_->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            const std::string name = out->port_->getPortName(i);
            // Part of a name is enough, but case counts: "Synth" finds "My Synth 1", "synth" does
            // not.
            if (name.find(target) != std::string::npos) {
                out->port_->openPort(i, kPortName);
                out->description_ = via + " port \"" + name + "\"";
                return out;
            }
        }
        error = "no " + via + " MIDI input port named \"" + target + "\"";
    } catch (const RtMidiError& e) {
        error = via + ": " + e.getMessage();
    }
    return nullptr;
}

// Defined here, where RtMidiOut is a complete type, as the unique_ptr member needs.
MidiOut::~MidiOut() = default;

void MidiOut::send(const std::array<uint8_t, 3>& message) {
    try {
        port_->sendMessage(message.data(), message.size());
    } catch (const RtMidiError&) {
        // A port that went away: the notes are lost, the garden plays on.
    }
}

}  // namespace rig
