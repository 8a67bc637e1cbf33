// Lets tests put a tree into a given state and read its sequencer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Tree.h"

// Writes straight into the fields of Tree and its voice: nothing else in the tree is brought into
// line with a value set here.
struct TreeTestAccess {
    static void setRecord(Tree& t, int branches, float maxHeight, float valenceSum,
                          float excitementSum) {
        // Only the record's length carries `branches`; its entries are zeros, and the tree's nodes
        // stay as they are.
        t.branchRecord.assign(static_cast<size_t>(branches), 0);
        t.maxHeight = maxHeight;
        t.valenceSum = valenceSum;
        t.excitementSum = excitementSum;
    }
    static void setSoundParams(Tree& t, const SoundParams& p) { t.voice.setSoundParams(p); }
    // Overwrites the first steps and leaves later ones alone, so the list must fit the voice's
    // sequence; eight values replace it whole.
    static void setSequence(Tree& t, std::initializer_list<int> steps) {
        size_t i = 0;
        for (int s : steps) {
            t.voice.noteSequence_[i++] = s;
        }
    }
    static int noteIndex(const Tree& t) { return t.voice.noteIndex_; }
    static int noteStart(const Tree& t) { return t.voice.noteStart_; }
    static void limitBranches(Tree& t, size_t limit) { t.maxBranches = limit; }
    static void shareStepsFrom(Tree& t, size_t events) { t.sharedStepMinEvents_ = events; }
    static void seedVoice(Tree& t, uint32_t seed) { t.voice.setNoiseSeed(seed); }
    // The next growth step's events: node and depth with the inner-node bit.
    static std::vector<std::pair<uint32_t, uint32_t>> walk(const Tree& t) {
        // Copied out, so the result stays as it was when the tree grows on.
        std::vector<std::pair<uint32_t, uint32_t>> events;
        for (const auto& step : t.walk_) {
            events.emplace_back(step.node, step.depthAndKind);
        }
        return events;
    }
};
