// The audio stream and its callback.
#include "ofAudioPriority.h"
#include "ofSoundStreamQueue.h"
#include "testApp.h"

namespace {
constexpr int kTickWrap = 10000;
}

void testApp::setupSynth() {
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    if (rig_) {
        mixer_.setNoteTap(rig_->noteTap());
        rig_->start(ofSoundStreamSampleRate);
    }
    // Offline the caller mixes alone: with no helper thread sharing the voices, the order of
    // the sum, and so every sample, is the same each time.
    if (!soundDeviceEnabled_) {
        return;
    }
    mixer_.start(ofSoundStreamSampleRate);
    // Without real-time priority the stream queues 16 buffers and the server asks for several
    // at once: the more begun ahead, the more callbacks only collect (at 5.8 ms a buffer).
    mixer_.setAhead(mixer_.helperRealtime() ? 2 : ParallelMixer::kMaxAhead);
    if (adaptiveAudioQueue_) {
        startAdaptiveQueue();
    }
    ofSoundStreamSetup(2, 0);
    if (!mixer_.helperRealtime()) {
        // Refused real-time priority (as most users are): drawing and the rest step down so
        // that the sound threads come first when the cores are busy.
        ofLowerNonAudioThreads();
    }
}

void testApp::startAdaptiveQueue() {
    const AudioQueueDepth::Levels levels = AudioQueueDepth::levelsFor(mixer_.helperRealtime());
    const auto period = std::chrono::duration_cast<AudioQueueDepth::Clock::duration>(
        std::chrono::duration<double>(256.0 / ofSoundStreamSampleRate));
    queueDepth_.emplace(levels, period, AudioQueueDepth::Clock::now());
    mixer_.setAhead(levels.front().begunAhead);
    ofSoundStreamSetQueueRange(levels.front().queuedBuffers, levels.back().queuedBuffers,
                               levels.front().queuedBuffers);
}

// Audio thread: a late buffer deepens the queue and the helper's lead, a quiet minute
// shallows them (AudioQueueDepth).
void testApp::followQueueDepth(AudioQueueDepth::Clock::time_point began) {
    if (queueDepth_->afterBuffer(began, AudioQueueDepth::Clock::now(),
                                 ofSoundStreamLateBuffers())) {
        mixer_.setAhead(queueDepth_->depth().begunAhead);
        ofSoundStreamRequestQueuedBuffers(queueDepth_->depth().queuedBuffers);
    }
}

void testApp::audioOut(float* output, int bufferSize, int nChannels) {
    rigBufferBegins(bufferSize);
    const AudioQueueDepth::Clock::time_point began =
        queueDepth_ ? AudioQueueDepth::Clock::now() : AudioQueueDepth::Clock::time_point{};
    if (bufferSize > 0) {
        // Begun on the helper during the callbacks before, from the scene of then; else
        // mixed now from the latest.
        if (!mixer_.mixBegun(stkTime, output, bufferSize)) {
            if (const AudioScene* scene = audioScene_.acquire()) {
                mixer_.mix(*scene, stkTime, output, bufferSize);
            }
        }
        rigBufferMixed(output, bufferSize, nChannels);
        exports_.writeAudio(output, bufferSize, nChannels);
    }
    stkTime = (stkTime + 1) % kTickWrap;
    holdMixerScenes();
    // The next buffers begin on the helper now, from the latest scene, so that their
    // callbacks mostly collect: what changes is heard that many buffers later.
    if (bufferSize > 0) {
        if (const AudioScene* next = audioScene_.acquire()) {
            mixer_.beginAhead(*next, stkTime, bufferSize, kTickWrap);
            holdMixerScenes();
        }
    }
    audioScene_.release();
    if (queueDepth_) {
        followQueueDepth(began);
    }
}

void testApp::holdMixerScenes() {
    static_assert(ParallelMixer::kHeldScenes <= AudioSceneExchange::kHolds, "a place each");
    // From the last place down: a scene only ever moves to a higher place.
    for (size_t i = ParallelMixer::kHeldScenes; i-- > 0;) {
        audioScene_.hold(i, mixer_.sceneInUse(i));
    }
}
