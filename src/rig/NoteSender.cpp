/*
 * Turns note events from the two mixing threads into timed MIDI messages and note reports. Its
 * thread runs pass() about every millisecond: removed trees are silenced, both queues are emptied
 * into pending_, and events whose tick is due by the tap's anchor go through send(). sounding_
 * remembers the one note each tree holds, so that a release, a restrike or stop() can end it. That
 * map belongs to the thread until stop() has joined it; removals and the stop flags cross threads
 * under mutexes.
 */
#include "NoteSender.h"

#include <algorithm>
#include <chrono>

#include "NoteNumbers.h"

namespace rig {

namespace {
constexpr int kTickWrap = 10000;  // as stkTime
constexpr uint8_t kNoteOff = 0x80, kNoteOn = 0x90, kControl = 0xB0;
constexpr uint8_t kAllNotesOff = 123;

int64_t steadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Ticks from `from` to `to` on the wrapping clock, between -5000 and 4999.
int tickDelta(int from, int to) {
    // The second modulo handles negative differences: from 9998 to 3, -9995 becomes 5. A
    // difference of exactly 5000 comes out as -5000.
    int d = ((to - from) % kTickWrap + kTickWrap) % kTickWrap;
    return d >= kTickWrap / 2 ? d - kTickWrap : d;
}
}  // namespace

NoteSender::NoteSender(NoteTap& tap, double sampleRate, SendMidi midi, NoteSent noteSent)
    : tap_(tap), sampleRate_(sampleRate), midi_(std::move(midi)), noteSent_(std::move(noteSent)) {
    // Room for both queues full at once.
    pending_.reserve(2 * NoteQueue::kCapacity);
}

NoteSender::~NoteSender() {
    stop();
}

void NoteSender::start() {
    thread_ = std::thread([this] { loop(); });
}

void NoteSender::treeRemoved(uint32_t tree) {
    std::lock_guard<std::mutex> lock(removedMutex_);
    removedQueue_.push_back(tree);
}

void NoteSender::loop() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(stopMutex_);
            if (stopping_) {
                return;
            }
        }
        pass(steadyMicros());
        // A millisecond is far finer than a tick (5.8 ms) and costs next to nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void NoteSender::stop() {
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        // The destructor calls stop() again after an explicit call; the second one returns here.
        if (stopped_) {
            return;
        }
        stopping_ = true;
        stopped_ = true;
    }
    // Once joined, the thread no longer touches sounding_. Events still in pending_ are not sent.
    if (thread_.joinable()) {
        thread_.join();
    }
    for (const auto& [tree, note] : sounding_) {
        midi(static_cast<uint8_t>(kNoteOff | channelOf(tree)), static_cast<uint8_t>(note), 0);
    }
    sounding_.clear();
    for (int channel = 0; channel < 16; ++channel) {
        if (channelsUsed_[static_cast<size_t>(channel)]) {
            midi(static_cast<uint8_t>(kControl | channel), kAllNotesOff, 0);
        }
    }
}

void NoteSender::take(NoteQueue& queue) {
    NoteEvent event;
    while (queue.pop(event)) {
        // The running number records the order of taking, which pass() uses for events of the same
        // tick.
        pending_.push_back({event, nextOrder_++});
    }
}

void NoteSender::pass(int64_t nowMicros) {
    std::vector<uint32_t> removedNow;
    {
        std::lock_guard<std::mutex> lock(removedMutex_);
        removedNow.swap(removedQueue_);
    }
    // Removals come before the queues are read, so events still waiting for a removed tree are
    // dropped in send().
    for (uint32_t tree : removedNow) {
        release(tree);
        removed_.insert(tree);
    }
    take(tap_.fromAudioThread);
    take(tap_.fromHelper);
    const NoteTap::Anchor anchor = tap_.anchor();
    // Without an anchor, ticks have no clock time; the events stay in pending_ until there is one.
    if (pending_.empty() || !anchor.known) {
        return;
    }
    const int frames = anchor.frames > 0 ? anchor.frames : 256;
    auto dueMicros = [&](const Pending& p) {
        const double ticks = tickDelta(anchor.tick, p.event.tick);
        // At 256 frames and 44100 Hz, an event 2 ticks after the anchor is due 2 * 256 * 1e6 /
        // 44100 = 11,609 microseconds after it.
        return anchor.micros + static_cast<int64_t>(ticks * frames * 1e6 / sampleRate_);
    };
    // In time order; a start before the release of the same tick, as they were taken.
    std::stable_sort(pending_.begin(), pending_.end(), [&](const Pending& a, const Pending& b) {
        // Negative when a is earlier, also across the wrap: 9998 sorts before 3. This is a
        // consistent order only while the pending ticks span less than half the wrap.
        const int d = tickDelta(b.event.tick, a.event.tick);
        return d != 0 ? d < 0 : a.order < b.order;
    });
    size_t done = 0;
    while (done < pending_.size() && dueMicros(pending_[done]) <= nowMicros) {
        send(pending_[done].event, frames);
        ++done;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
}

void NoteSender::send(const NoteEvent& event, int frames) {
    if (removed_.count(event.tree) != 0) {
        return;
    }
    if (event.kind == NoteEvent::Release) {
        release(event.tree);
        return;
    }
    release(event.tree);  // a note struck again before its release
    SentNote note;
    note.tree = event.tree;
    note.channel = channelOf(event.tree);
    note.note = event.note;
    note.velocity = velocityOf(event.weight);
    note.seconds = event.heldTicks * static_cast<double>(frames) / sampleRate_;
    // In MIDI a Note On with velocity 0 means Note Off, so a note out of earshot sends none;
    // noteSent_ still gets it.
    if (note.velocity > 0) {
        midi(static_cast<uint8_t>(kNoteOn | note.channel), static_cast<uint8_t>(note.note),
             static_cast<uint8_t>(note.velocity));
        sounding_[event.tree] = note.note;
        channelsUsed_[static_cast<size_t>(note.channel)] = true;
    }
    if (noteSent_) {
        noteSent_(note);
    }
}

void NoteSender::release(uint32_t tree) {
    const auto it = sounding_.find(tree);
    if (it == sounding_.end()) {
        return;
    }
    midi(static_cast<uint8_t>(kNoteOff | channelOf(tree)), static_cast<uint8_t>(it->second), 0);
    // After this, a later Release event for the same tree finds nothing and sends nothing.
    sounding_.erase(it);
}

void NoteSender::midi(uint8_t status, uint8_t data1, uint8_t data2) {
    if (midi_) {
        midi_({status, data1, data2});
    }
}

}  // namespace rig
