/*
 * Mixes a scene's voices into interleaved stereo by way of a mono sum. For each chunk, mixScene
 * clears the sum, has mixVoices add the weighted voices to it, and has writeAverage fold it into
 * the output. A voice's sequencer advances before its clarinet renders, so a note begun on this
 * tick sounds in this buffer.
 */
#include "AudioMixer.h"

#include <algorithm>

#include "ClarinetRender.h"
#include "DistanceWeight.h"
#include "TreeVoice.h"

MixScratch::MixScratch() : mono(static_cast<size_t>(kMixChunkFrames)) {}

void MixScratch::prepare(int frames) {
    std::fill(mono.begin(), mono.begin() + frames, 0.f);
}

namespace {
void tapNotes(NoteQueue& notes, const TreeVoice& voice, const TreeVoice::Step& step, float weight,
              int time) {
    NoteEvent event;
    event.tree = voice.identity();
    event.tick = time;
    event.weight = weight;
    if (step.startedHz != 0) {
        event.kind = NoteEvent::Start;
        event.hertz = static_cast<uint16_t>(step.startedHz);
        event.heldTicks = step.heldTicks;
        event.note = static_cast<uint8_t>(step.startedNote);
        notes.push(event);
    }
    // A step with both a start and a release queues the start first. The event is reused, so the
    // start's pitch, length and note are cleared here.
    if (step.released) {
        event.kind = NoteEvent::Release;
        event.hertz = 0;
        event.heldTicks = 0;
        event.note = 0;
        notes.push(event);
    }
}
}  // namespace

void mixVoices(const AudioScene& scene, size_t first, size_t last, int time, bool newTick,
               MixScratch& scratch, int frames, NoteQueue* notes) {
    // Every voice renders, also out of earshot (weight 0), so its clarinet keeps time.
    constexpr size_t kBatch = 64;
    ClarinetState* clarinets[kBatch];
    float weights[kBatch];
    size_t batched = 0;
    for (size_t v = first; v < last; ++v) {
        const VoiceSource& source = scene.voices[v];
        const float weight = distanceWeight((scene.listener - source.position).length());
        if (newTick) {
            const TreeVoice::Step step = source.voice->advance(time);
            if (notes != nullptr && (step.startedHz != 0 || step.released)) {
                tapNotes(*notes, *source.voice, step, weight, time);
            }
        }
        clarinets[batched] = &source.voice->clarinet();
        weights[batched] = weight;
        // Renders when the batch is full or the range ends: 130 voices go as 64, 64 and 2, and an
        // empty range renders nothing.
        if (++batched == kBatch || v + 1 == last) {
            renderClarinets(clarinets, weights, batched, frames, scratch.mono.data());
            batched = 0;
        }
    }
}

void writeAverage(const AudioScene& scene, const float* mono, float* output, int frames) {
    if (scene.voices.empty()) {
        return;
    }
    const float count = static_cast<float>(scene.voices.size());
    for (int i = 0; i < frames; ++i) {
        // What the output already holds is divided too: 0.2 there plus a sum of 0.6 over 2 voices
        // gives 0.4.
        output[2 * i] = (output[2 * i] + mono[i]) / count;
        output[2 * i + 1] = (output[2 * i + 1] + mono[i]) / count;
    }
}

void mixScene(const AudioScene& scene, int time, MixScratch& scratch, float* output,
              int bufferSize) {
    forEachChunk(output, bufferSize, [&](float* chunkOutput, int frames, bool newTick) {
        scratch.prepare(frames);
        // No queue is passed, so notes are not reported here. A buffer of 10000 frames runs as
        // 4096, 4096 and 1808, with sequencers advancing only in the first.
        mixVoices(scene, 0, scene.voices.size(), time, newTick, scratch, frames);
        writeAverage(scene, scratch.mono.data(), chunkOutput, frames);
    });
}
