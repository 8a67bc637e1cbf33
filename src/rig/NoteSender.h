// Takes the garden's notes from the note tap and sends each at the time its buffer is mixed,
// from a thread of its own: MIDI note-on and note-off, and each note to whoever follows them
// (OSC). Keeps one sounding note per tree, so a tree removed mid-note and the end of the
// program leave no note hanging.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "NoteTap.h"

namespace rig {

// One note as it is sent, for those that follow the notes rather than play them.
struct SentNote {
    uint32_t tree = 0;
    int channel = 0;
    int note = 0;
    int velocity = 0;    // 0: out of earshot, no MIDI note-on sent
    double seconds = 0;  // how long it is held
};

class NoteSender {
public:
    using MidiMessage = std::array<uint8_t, 3>;
    using SendMidi = std::function<void(const MidiMessage&)>;
    using NoteSent = std::function<void(const SentNote&)>;

    // Either function may be empty. `sampleRate` turns ticks into time.
    NoteSender(NoteTap& tap, double sampleRate, SendMidi midi, NoteSent noteSent);
    ~NoteSender();  // stop()
    NoteSender(const NoteSender&) = delete;
    NoteSender& operator=(const NoteSender&) = delete;

    void start();
    // Main thread: silences the tree's note, if one sounds, and drops its later notes.
    void treeRemoved(uint32_t tree);
    // Ends the thread; every sounding note is released and every channel used gets All
    // Notes Off. Notes not yet due are not sent.
    void stop();

    // The thread's work, also for tests without it: sends what is due at `nowMicros`.
    void pass(int64_t nowMicros);
    // Any thread.
    uint64_t dropped() const { return tap_.dropped(); }

private:
    struct Pending {
        NoteEvent event;
        uint64_t order;
    };
    void take(NoteQueue& queue);
    void send(const NoteEvent& event, int frames);
    void release(uint32_t tree);
    void midi(uint8_t status, uint8_t data1, uint8_t data2);
    void loop();

    NoteTap& tap_;
    double sampleRate_;
    SendMidi midi_;
    NoteSent noteSent_;

    std::mutex removedMutex_;
    std::vector<uint32_t> removedQueue_;  // main thread to sender

    // The sender's own.
    std::vector<Pending> pending_;
    uint64_t nextOrder_ = 0;
    std::unordered_map<uint32_t, int> sounding_;  // tree: its MIDI note
    std::set<uint32_t> removed_;
    std::array<bool, 16> channelsUsed_{};

    std::mutex stopMutex_;
    bool stopping_ = false;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace rig
