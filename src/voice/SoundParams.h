// A tree's note parameters packed into one word, so the audio thread always reads a set
// that was written together: note length, note duration and the pitch row.
#pragma once

#include <cstdint>

struct SoundParams {
    int noteLength = 200;    // ticks between note starts
    int noteDuration = 100;  // ticks from a note start to its release; may be 0 or negative
    int scale = 0;           // 0-3
    int row = 4;             // 0-6

    // Note lengths beyond the tick counter's wrap all behave alike (one start per wrap), so
    // pinning them to what the word holds changes nothing audible.
    static constexpr int kMaxNoteLength = (1 << 26) - 1;

    uint64_t pack() const {
        int length =
            noteLength < 1 ? 1 : (noteLength > kMaxNoteLength ? kMaxNoteLength : noteLength);
        return static_cast<uint64_t>(length) |
               (static_cast<uint64_t>(static_cast<uint32_t>(noteDuration)) << 26) |
               (static_cast<uint64_t>(scale & 3) << 58) | (static_cast<uint64_t>(row & 7) << 60);
    }

    static SoundParams unpack(uint64_t word) {
        SoundParams p;
        p.noteLength = static_cast<int>(word & kMaxNoteLength);
        p.noteDuration = static_cast<int32_t>(static_cast<uint32_t>(word >> 26));
        p.scale = static_cast<int>((word >> 58) & 3);
        p.row = static_cast<int>((word >> 60) & 7);
        return p;
    }
};
