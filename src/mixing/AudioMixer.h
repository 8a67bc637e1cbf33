// One output buffer of the garden: every voice renders (so its sequencer keeps time, however
// far away its tree is), weighted by distance, summed, and written to both channels
// averaged over the voices. Buffers longer than one chunk are mixed chunk by chunk.
#pragma once

#include <algorithm>
#include <vector>

#include "AudioScene.h"
#include "NoteTap.h"

// Frames mixed in one pass; a longer buffer is mixed in passes of at most this many.
constexpr int kMixChunkFrames = 4096;

// Scratch space for mixing one chunk on one thread, allocated up front.
struct MixScratch {
    MixScratch();
    // Clears the sum for `frames` frames (at most kMixChunkFrames).
    void prepare(int frames);

    std::vector<float> mono;  // the weighted sum so far
};

// Goes through a buffer of `bufferSize` frames (interleaved stereo at `output`) chunk by chunk:
// mixChunk(chunkOutput, frames, newTick) for each, with at most kMixChunkFrames frames and
// `newTick` true for the first only.
template <typename MixChunk>
void forEachChunk(float* output, int bufferSize, MixChunk&& mixChunk) {
    for (int done = 0; done < bufferSize; done += kMixChunkFrames) {
        mixChunk(output + 2 * done, std::min(kMixChunkFrames, bufferSize - done), done == 0);
    }
}

// Renders voices [first, last) of the scene, several at a time (renderClarinets), into scratch.mono
// (prepared for `frames` frames). `newTick` is true for the first chunk of a buffer: the sequencers
// advance to `time` once per buffer, however many chunks it takes; the notes they start and
// release go to `notes` when given (a queue of the calling thread's own).
void mixVoices(const AudioScene& scene, size_t first, size_t last, int time, bool newTick,
               MixScratch& scratch, int frames, NoteQueue* notes = nullptr);

// Adds the weighted sum into both channels of `output` (interleaved stereo) and divides by
// the number of voices; without voices the output is left as it is.
void writeAverage(const AudioScene& scene, const float* mono, float* output, int frames);

// The whole buffer on the calling thread.
void mixScene(const AudioScene& scene, int time, MixScratch& scratch, float* output,
              int bufferSize);
