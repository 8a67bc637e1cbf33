// Lets tests put a tree into a given state and read its sequencer.
#pragma once

#include "Tree.h"

struct TreeTestAccess {
    static void setRecord(Tree& t, int branches, float maxHeight, float valenceSum,
                          float excitementSum) {
        // Only the record's length carries the branch count; its entries are all zero.
        t.branchRecord.assign(static_cast<size_t>(branches), 0);
        t.maxHeight = maxHeight;
        t.valenceSum = valenceSum;
        t.excitementSum = excitementSum;
    }
    // Packed here, so a note length below 1 is stored as 1.
    static void setSoundParams(Tree& t, const SoundParams& p) { t.soundParams.store(p.pack()); }
    static void setSequence(Tree& t, std::initializer_list<int> steps) {
        int i = 0;
        for (int s : steps) {
            // The list must not be longer than the sequence; a shorter one leaves the later steps
            // as they were.
            t.noteSequence[i++] = s;
        }
    }
    static int noteIndex(const Tree& t) { return t.noteIndex; }
    static int noteStart(const Tree& t) { return t.noteStart; }
    static void limitBranches(Tree& t, size_t limit) { t.maxBranches = limit; }
    static void seedVoice(Tree& t, uint32_t seed) { t.voice.setNoiseSeed(seed); }
};
