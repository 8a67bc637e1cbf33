/*
 * Sends the garden's notes and events out as MIDI and OSC. open() builds the outputs the settings
 * ask for, and start() hands them to a NoteSender that empties tap_ on its own thread. The event
 * methods instead write OSC straight from the caller's thread, and do nothing there without an OSC
 * output. The sender's callbacks hold plain pointers to midi_ and osc_, so it has to stop before
 * those are destroyed.
 */
#include "GardenRig.h"

#include "MidiOut.h"
#include "NoteSender.h"
#include "OscOut.h"
#include "Tree.h"

namespace rig {

std::unique_ptr<GardenRig> GardenRig::open(const RigSettings& settings, std::ostream& notes,
                                           std::string& error) {
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<GardenRig> rig(new GardenRig);
    rig->noClarinet_ = settings.noClarinet;
    if (settings.midiOut) {
        rig->midi_ = MidiOut::open(settings.midiTarget, error);
        if (!rig->midi_) {
            error = "--midi-out: " + error;
            return nullptr;
        }
        notes << "garden: MIDI out on the " << rig->midi_->description() << "\n";
    }
    if (!settings.oscOut.empty()) {
        OscDestination destination;
        if (!parseOscDestination(settings.oscOut, destination, error)) {
            error = "--osc-out " + settings.oscOut + ": " + error;
            return nullptr;
        }
        if (!destination.loopback) {
            notes << "garden: OSC out to " << destination.host << ":" << destination.port
                  << ", a destination off this machine\n";
        }
        rig->osc_ = std::make_unique<OscOut>(destination);
    }
    // Decides whether noteTap() offers a tap and start() makes a sender; noClarinet alone needs
    // neither.
    rig->wantNotes_ = rig->midi_ || rig->osc_;
    return rig;
}

GardenRig::~GardenRig() {
    stop();
}

void GardenRig::start(double sampleRate) {
    // sender_ stays set after stop(), so a later start() does nothing.
    if (!wantNotes_ || sender_) {
        return;
    }
    NoteSender::SendMidi midi;
    if (midi_) {
        midi = [out = midi_.get()](const NoteSender::MidiMessage& m) { out->send(m); };
    }
    // Left empty without OSC; NoteSender tests it before calling.
    NoteSender::NoteSent followed;
    if (osc_) {
        followed = [osc = osc_.get()](const SentNote& n) {
            lo_message m = lo_message_new();
            lo_message_add_int32(m, static_cast<int32_t>(n.tree));
            lo_message_add_int32(m, n.note);
            lo_message_add_int32(m, n.velocity);
            lo_message_add_float(m, static_cast<float>(n.seconds));
            // Channels are 0-15 inside the program and 1-16 in the OSC message.
            lo_message_add_int32(m, n.channel + 1);
            osc->send("/garden/note", m);
        };
    }
    sender_ = std::make_unique<NoteSender>(tap_, sampleRate, std::move(midi), std::move(followed));
    sender_->start();
}

void GardenRig::stop() {
    if (sender_) {
        sender_->stop();
    }
}

void GardenRig::scores(float excitement, float engagement, float valence) {
    if (!osc_) {
        return;
    }
    const float now[3] = {excitement, engagement, valence};
    // scoresSent_ lets the first scores through even when they equal the initial zeros. A NaN
    // score never compares equal, so it is sent on each call.
    if (scoresSent_ && now[0] == lastScores_[0] && now[1] == lastScores_[1] &&
        now[2] == lastScores_[2]) {
        return;
    }
    scoresSent_ = true;
    for (int i = 0; i < 3; ++i) {
        lastScores_[i] = now[i];
    }
    lo_message m = lo_message_new();
    for (float s : now) {
        lo_message_add_float(m, s);
    }
    osc_->send("/garden/scores", m);
}

void GardenRig::planted(const Tree& tree) {
    if (!osc_) {
        return;
    }
    const ofVec3f p = tree.getPosition();
    lo_message m = lo_message_new();
    // The identity comes first in the tree messages, as in /garden/note, so a receiver can match
    // them up.
    lo_message_add_int32(m, static_cast<int32_t>(tree.getVoice().identity()));
    lo_message_add_float(m, p.x);
    lo_message_add_float(m, p.y);
    lo_message_add_float(m, p.z);
    osc_->send("/garden/tree/planted", m);
}

void GardenRig::grew(const Tree& tree) {
    if (!osc_) {
        return;
    }
    const SoundParams sound = tree.getVoice().getSoundParams();
    lo_message m = lo_message_new();
    lo_message_add_int32(m, static_cast<int32_t>(tree.getVoice().identity()));
    lo_message_add_int32(m, tree.getNumBranches());
    lo_message_add_float(m, tree.getMaxHeight());
    lo_message_add_int32(m, sound.row);
    lo_message_add_int32(m, sound.scale);
    osc_->send("/garden/tree/grew", m);
}

void GardenRig::removed(const Tree& tree) {
    const uint32_t identity = tree.getVoice().identity();
    // treeRemoved() only queues the identity. The Note Off follows on the sender's own thread, so
    // the OSC message below may go out before it.
    if (sender_) {
        sender_->treeRemoved(identity);
    }
    if (osc_) {
        lo_message m = lo_message_new();
        lo_message_add_int32(m, static_cast<int32_t>(identity));
        osc_->send("/garden/tree/removed", m);
    }
}

}  // namespace rig
