/*
 * Mixes the scene's voices into interleaved stereo, chunk by chunk. For each chunk mixScene clears
 * the scratch sum, mixVoices adds the weighted voices to it and writeAverage folds it into the
 * output. mixVoices only adds, so several ranges can build up one prepared sum.
 */
#include "AudioMixer.h"

#include <algorithm>

#include "DistanceWeight.h"
#include "TreeVoice.h"

MixScratch::MixScratch()
    : voice(static_cast<unsigned>(kMixChunkFrames), 1),
      mono(static_cast<size_t>(kMixChunkFrames)) {}

void MixScratch::prepare(int frames) {
    // Shrinking or regrowing within the first size reuses the same storage.
    if (voice.frames() != static_cast<unsigned>(frames)) {
        voice.resize(static_cast<size_t>(frames), 1);
    }
    // mono is not resized here, so frames must not exceed its length.
    std::fill(mono.begin(), mono.begin() + frames, 0.f);
}

void mixVoices(const AudioScene& scene, size_t first, size_t last, int time, bool newTick,
               MixScratch& scratch, int frames) {
    float* sum = scratch.mono.data();
    for (size_t v = first; v < last; ++v) {
        const VoiceSource& source = scene.voices[v];
        if (newTick) {
            source.voice->advance(time);
        }
        source.voice->render(scratch.voice);
        const float weight = distanceWeight((scene.listener - source.position).length());
        if (weight == 0.f) {
            continue;  // out of earshot, but its sequencer has kept time
        }
        const stk::StkFloat* voice = &scratch.voice[0];
        for (int i = 0; i < frames; ++i) {
            sum[i] += static_cast<float>(voice[i]) * weight;
        }
    }
}

void writeAverage(const AudioScene& scene, const float* mono, float* output, int frames) {
    if (scene.voices.empty()) {
        return;
    }
    // Voices out of earshot count too. Whatever output already holds is divided as well: with 4
    // voices, 0 in output and 0.8 in mono give 0.2.
    const float count = static_cast<float>(scene.voices.size());
    for (int i = 0; i < frames; ++i) {
        output[2 * i] = (output[2 * i] + mono[i]) / count;
        output[2 * i + 1] = (output[2 * i + 1] + mono[i]) / count;
    }
}

void mixScene(const AudioScene& scene, int time, MixScratch& scratch, float* output,
              int bufferSize) {
    for (int done = 0; done < bufferSize; done += kMixChunkFrames) {
        const int frames = std::min(kMixChunkFrames, bufferSize - done);
        scratch.prepare(frames);
        // Only the first chunk advances the voices, so a buffer split into several chunks still
        // counts as one tick.
        mixVoices(scene, 0, scene.voices.size(), time, done == 0, scratch, frames);
        writeAverage(scene, scratch.mono.data(), output + 2 * done, frames);
    }
}
