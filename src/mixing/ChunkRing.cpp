/*
 * Passes numbered chunks from the audio thread to the helper, which sleeps on opened_ until the
 * number it waits for is passed.
 */
#include "ChunkRing.h"

#include "ofThreadWake.h"

uint32_t ChunkRing::open(const AudioScene& scene, int time, bool newTick, int frames) {
    const uint32_t seq = opened_.load(std::memory_order_relaxed);
    SharedChunk& chunk = (*this)[seq];
    chunk.scene.store(&scene, std::memory_order_release);
    chunk.voices.store(scene.voices.size(), std::memory_order_release);
    chunk.time.store(time, std::memory_order_release);
    chunk.newTick.store(newTick, std::memory_order_release);
    chunk.frames.store(frames, std::memory_order_release);
    // Opened after the inputs are stored, so a successful claim goes with this chunk's inputs.
    chunk.share.open(seq);
    opened_.store(seq + 1, std::memory_order_release);
    ofWakeOne(opened_);
    return seq;
}

const AudioScene* ChunkRing::begunScene(size_t index) const {
    // Compares with != so the walk survives number wraparound. With played 7 and opened 10, index
    // 0 finds chunk 8.
    for (uint32_t seq = played_; seq != opened(); ++seq) {
        if (seq % kSlots == index) {
            return slots_[index].scene.load(std::memory_order_relaxed);
        }
    }
    return nullptr;
}

bool ChunkRing::waitUntilOpened(uint32_t seq) {
    while (opened_.load(std::memory_order_acquire) == seq && !quit_.load()) {
        ofWaitWhileEqual(opened_, seq);
    }
    return !quit_.load();
}

void ChunkRing::stop() {
    quit_.store(true);
    // Changes the number after setting quit_, so a helper about to sleep on the old one returns.
    opened_.fetch_add(1, std::memory_order_release);
    ofWakeOne(opened_);
}
