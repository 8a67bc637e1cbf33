// The garden in a larger rig: its notes out as MIDI and its life (scores, trees planted,
// grown and removed, every note) out as OSC. The application tells it what happens on the
// main thread; the notes come from the mixing threads through the note tap.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "NoteTap.h"

class Tree;

namespace rig {

class MidiOut;
class NoteSender;
class OscOut;

struct RigSettings {
    bool midiOut = false;
    std::string midiTarget;   // "" for a virtual port of the garden's own
    std::string oscOut;       // host:port; "" for no OSC
    bool noClarinet = false;  // the built-in voices silent (the mix still runs, for timing)

    bool any() const { return midiOut || !oscOut.empty() || noClarinet; }
};

class GardenRig {
public:
    // Opens the MIDI port and checks the OSC destination; nullptr with the reason in `error`.
    // What was opened, and an OSC destination off this machine, are stated on `notes`.
    static std::unique_ptr<GardenRig> open(const RigSettings& settings, std::ostream& notes,
                                           std::string& error);
    ~GardenRig();  // stop()
    GardenRig(const GardenRig&) = delete;
    GardenRig& operator=(const GardenRig&) = delete;

    // The tap the mixer feeds; nullptr when nothing follows the notes.
    NoteTap* noteTap() { return wantNotes_ ? &tap_ : nullptr; }
    bool clarinetsSilent() const { return noClarinet_; }
    // Starts sending notes, for sound at `sampleRate`.
    void start(double sampleRate);
    // All notes off, and the threads end. Main thread, at exit.
    void stop();

    // Main thread.
    void scores(float excitement, float engagement, float valence);  // sent when they change
    void planted(const Tree& tree);
    void grew(const Tree& tree);
    void removed(const Tree& tree);

private:
    GardenRig() = default;

    NoteTap tap_;
    std::unique_ptr<MidiOut> midi_;
    std::unique_ptr<OscOut> osc_;
    std::unique_ptr<NoteSender> sender_;
    bool wantNotes_ = false;
    bool noClarinet_ = false;
    bool scoresSent_ = false;
    float lastScores_[3] = {0, 0, 0};
};

}  // namespace rig
