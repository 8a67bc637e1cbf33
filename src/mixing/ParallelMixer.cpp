/*
 * Mixes a scene's voices into audio buffers on the audio thread, with a helper thread taking
 * groups of voices from the same chunks. A shared chunk passes through ring_ in order: opened by
 * mix or beginAhead, claimed group by group in finish and helpWith, closed, then marked played.
 * Each thread sums into its own scratch, and finish adds the helper's published sum before writing
 * the average. A group the helper is late with is recorded in straggler_, and its voices are
 * skipped until dropped_ catches up with abandoned_.
 */
#include "ParallelMixer.h"

#include <algorithm>

#include "TreeVoice.h"
#include "ofAudioPriority.h"
#include "ofDenormals.h"

namespace {
// Rounds up so that a partial last group counts: 17 voices make 2 groups.
size_t groupsOf(size_t voices) {
    return (voices + ParallelMixer::kVoicesPerClaim - 1) / ParallelMixer::kVoicesPerClaim;
}

// The voices of group `group` of a scene of `count` voices: [first, last).
struct VoiceRange {
    size_t first, last;
};
VoiceRange voicesOf(size_t group, size_t count) {
    const size_t first = group * ParallelMixer::kVoicesPerClaim;
    // The last group may be short: group 1 of 20 voices is [16, 20).
    return {first, std::min<size_t>(first + ParallelMixer::kVoicesPerClaim, count)};
}
}  // namespace

ParallelMixer::ParallelMixer() = default;

ParallelMixer::~ParallelMixer() {
    if (helper_.joinable()) {
        // Has to come before join(), since it ends the helper's waits. Destroying a std::thread
        // that is still joinable would terminate the program.
        ring_.stop();
        helper_.join();
    }
}

void ParallelMixer::start(double sampleRate) {
    // The negated comparison also turns away NaN. hardware_concurrency() may return 0 when the
    // number is unknown, which counts as too few here.
    if (helper_.joinable() || !(sampleRate > 0) || std::thread::hardware_concurrency() < 2) {
        return;
    }
    sampleRate_ = sampleRate;
    helper_ = std::thread([this] { helperLoop(); });
    // Marked and scheduled before start returns, so that a later step-down of the other
    // threads spares it.
    while (!helperReady_.load(std::memory_order_acquire)) {
        std::this_thread::yield();
    }
}

ParallelMixer::Counts ParallelMixer::counts() const {
    // Each counter is read on its own, so while audio runs the values need not belong to one
    // instant.
    Counts c;
    c.sharedChunks = sharedChunks_.load(std::memory_order_relaxed);
    c.abandonedGroups = abandoned_.load(std::memory_order_relaxed);
    c.skippedVoices = skipped_.load(std::memory_order_relaxed);
    c.startedAhead = startedAhead_.load(std::memory_order_relaxed);
    c.readyAhead = readyAhead_.load(std::memory_order_relaxed);
    c.droppedAhead = droppedAhead_.load(std::memory_order_relaxed);
    return c;
}

const AudioScene* ParallelMixer::sceneInUse(size_t index) const {
    // Indices below kRing are ring slots; the one extra index names the straggler's scene.
    return index == kRing ? straggler_.scene : ring_.begunScene(index);
}

bool ParallelMixer::canShare(const AudioScene& scene) const {
    const size_t count = scene.voices.size();
    return helping() && count >= kMinVoicesToShare && groupsOf(count) <= ChunkShare::kMaxGroups;
}

// The audio thread's side.

void ParallelMixer::mix(const AudioScene& scene, int time, float* output, int bufferSize) {
    // Closing begun buffers can itself leave a straggler, so the refresh comes after.
    dropBegun();
    refreshStraggler();
    if (!canShare(scene)) {
        mixAlone(scene, time, output, bufferSize);
        return;
    }
    forEachChunk(output, bufferSize, [&](float* chunkOutput, int frames, bool newTick) {
        // Nothing else is open after dropBegun, and each chunk is finished before the next is
        // opened, so `seq` is the oldest unplayed chunk when finish marks it played.
        const uint32_t seq = ring_.open(scene, time, newTick, frames);
        sharedChunks_.fetch_add(1, std::memory_order_relaxed);
        finish(seq, chunkOutput);
    });
}

bool ParallelMixer::mixBegun(int time, float* output, int bufferSize) {
    if (ring_.played() == ring_.opened()) {
        return false;
    }
    const SharedChunk& chunk = ring_[ring_.played()];
    if (chunk.time.load(std::memory_order_relaxed) != time ||
        chunk.frames.load(std::memory_order_relaxed) != bufferSize) {
        dropBegun();
        return false;
    }
    // Asked before finish, which claims whatever is left for this thread.
    if (chunk.share.helperFinished(groupsOf(chunk.voices.load(std::memory_order_relaxed)))) {
        readyAhead_.fetch_add(1, std::memory_order_relaxed);
    }
    finish(ring_.played(), output);
    return true;
}

bool ParallelMixer::beginAhead(const AudioScene& scene, int time, int bufferSize, int timeWrap) {
    // Unsigned subtraction gives the right distance even after the sequence numbers wrap.
    uint32_t begun = ring_.opened() - ring_.played();
    if (begun > 0 && bufferSize != begunFrames_) {
        dropBegun();
        begun = 0;
    }
    if (!canShare(scene) || bufferSize <= 0 || bufferSize > kMixChunkFrames || timeWrap <= 0) {
        // Nothing new is begun, but buffers begun earlier can still be played.
        return begun > 0;
    }
    for (; begun < ahead_; ++begun) {
        // With none begun, ahead_ 2, time 9999 and timeWrap 10000, the two chunks get times 9999
        // and 0. With one still begun, only the time after lastBegunTime_ is added.
        const int next = begun == 0 ? time : (lastBegunTime_ + 1) % timeWrap;
        ring_.open(scene, next, true, bufferSize);
        sharedChunks_.fetch_add(1, std::memory_order_relaxed);
        lastBegunTime_ = next;
        begunFrames_ = bufferSize;
        startedAhead_.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

void ParallelMixer::mixAlone(const AudioScene& scene, int time, float* output, int bufferSize) {
    forEachChunk(output, bufferSize, [&](float* chunkOutput, int frames, bool newTick) {
        own_.prepare(frames);
        // Goes through renderOwn because the helper may still hold voices from an earlier chunk,
        // even when this scene is not shared.
        renderOwn(scene, 0, scene.voices.size(), time, newTick, frames);
        writeAverage(scene, own_.mono.data(), chunkOutput, frames);
    });
}

void ParallelMixer::finish(uint32_t seq, float* output) {
    SharedChunk& chunk = ring_[seq];
    const AudioScene& scene = *chunk.scene.load(std::memory_order_relaxed);
    const int time = chunk.time.load(std::memory_order_relaxed);
    const bool newTick = chunk.newTick.load(std::memory_order_relaxed);
    const int frames = chunk.frames.load(std::memory_order_relaxed);
    const size_t count = scene.voices.size();
    own_.prepare(frames);
    size_t group = 0;
    // Runs until no group is left to take. If the helper has claimed nothing, this loop renders
    // the whole chunk here.
    while (chunk.share.claim(seq, groupsOf(count), ChunkShare::Taker::AudioThread, group)) {
        const VoiceRange range = voicesOf(group, count);
        renderOwn(scene, range.first, range.last, time, newTick, frames);
    }
    // Closing settles which helper sum counts and whether a group was late. The late group is
    // noted before this thread renders anything else, so its voices are left alone from then on.
    const ClosedChunk closed = close(seq);
    noteStraggler(closed, scene);
    ring_.playedUpTo(seq + 1);
    if (closed.helped) {
        // Only the published sum is read; a late helper writes to the other one. The slot cannot
        // be refilled meanwhile, as chunks are opened on this thread.
        const float* helped = chunk.helperSums[closed.helperSum].mono.data();
        for (int i = 0; i < frames; ++i) {
            own_.mono[static_cast<size_t>(i)] += helped[i];
        }
    }
    writeAverage(scene, own_.mono.data(), output, frames);
}

ClosedChunk ParallelMixer::close(uint32_t seq) {
    const int frames = ring_[seq].frames.load(std::memory_order_relaxed);
    // A negative waitLimit_ selects the default. For 256 frames at 48000 Hz that is 1e9 * 256 / (8
    // * 48000) = 666,666 ns, an eighth of 5.33 ms.
    const std::chrono::nanoseconds limit =
        waitLimit_.count() >= 0
            ? waitLimit_
            : std::chrono::nanoseconds(static_cast<int64_t>(1e9 * frames / (8.0 * sampleRate_)));
    return ring_[seq].share.close(seq, limit);
}

void ParallelMixer::dropBegun() {
    for (uint32_t seq = ring_.played(); seq != ring_.opened(); ++seq) {
        // An unplayed chunk is closed too, so that a group the helper is still rendering is noted
        // before its voices are used again.
        noteStraggler(close(seq), *ring_[seq].scene.load(std::memory_order_relaxed));
        droppedAhead_.fetch_add(1, std::memory_order_relaxed);
    }
    ring_.playedUpTo(ring_.opened());
}

void ParallelMixer::renderOwn(const AudioScene& scene, size_t first, size_t last, int time,
                              bool newTick, int frames) {
    refreshStraggler();
    NoteQueue* notes = noteTap_ != nullptr ? &noteTap_->fromAudioThread : nullptr;
    if (straggler_.count == 0) {
        mixVoices(scene, first, last, time, newTick, own_, frames, notes);
        return;
    }
    // Voices are matched by pointer, since this scene may differ from the straggler's and hold
    // them at other indices.
    const auto held = straggler_.voices.begin(), heldEnd = held + straggler_.count;
    size_t run = first;
    for (size_t v = first; v < last; ++v) {
        // Ends the run before a held voice and starts the next one after it: with voice 5 held in
        // [0, 16), the calls cover [0, 5) and [6, 16). Neighbouring held voices give empty runs.
        if (std::find(held, heldEnd, scene.voices[v].voice) != heldEnd) {
            mixVoices(scene, run, v, time, newTick, own_, frames, notes);
            run = v + 1;
            skipped_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    mixVoices(scene, run, last, time, newTick, own_, frames, notes);
}

void ParallelMixer::refreshStraggler() {
    // The acquire pairs with the release in helpWith, so the helper's writes to the voices are
    // visible before this thread renders them. Only this thread writes abandoned_, so relaxed is
    // enough there.
    if (straggler_.count != 0 &&
        dropped_.load(std::memory_order_acquire) == abandoned_.load(std::memory_order_relaxed)) {
        straggler_ = Straggler{};  // the helper has let go of its voices and the scene
    }
}

void ParallelMixer::noteStraggler(const ClosedChunk& closed, const AudioScene& scene) {
    if (!closed.late) {
        return;
    }
    // The helper holds these voices until it finds the chunk closed; keep off them.
    const VoiceRange range = voicesOf(closed.lateGroup, scene.voices.size());
    // Keeping the scene here makes sceneInUse name it until the helper has let go.
    straggler_.scene = &scene;
    straggler_.count = range.last - range.first;
    for (size_t v = range.first; v < range.last; ++v) {
        straggler_.voices[v - range.first] = scene.voices[v].voice;
    }
    // The helper may raise dropped_ before this line runs. That does no harm, as the two counts
    // are compared on this same thread, after it.
    abandoned_.fetch_add(1, std::memory_order_relaxed);
}

// The helper's side.

void ParallelMixer::helperLoop() {
    ofMarkAudioThread();
    // Before real-time priority is asked for. Without it the helper works ahead of the
    // callbacks: long slices, and no taking the core from the stream's thread when that one
    // wakes it.
    ofRequestBackgroundSlices();
    helperRealtime_ = ofRequestRealtime(1);  // like the audio thread itself
    helperReady_.store(true, std::memory_order_release);
    ofEnableDenormalFlushing();  // as on the audio thread
    for (uint32_t seq = ring_.nextToOpen(); ring_.waitUntilOpened(seq); ++seq) {
        helpWith(seq);
    }
}

void ParallelMixer::helpWith(uint32_t seq) {
    SharedChunk& chunk = ring_[seq];
    // The slot may hold another chunk by now, so the values are only copied and `scene` is not
    // dereferenced until a claim succeeds.
    const AudioScene* scene = chunk.scene.load(std::memory_order_acquire);
    const size_t count = chunk.voices.load(std::memory_order_acquire);
    const int time = chunk.time.load(std::memory_order_acquire);
    const bool newTick = chunk.newTick.load(std::memory_order_acquire);
    const int frames = chunk.frames.load(std::memory_order_acquire);
    int published = -1;  // which sum holds the groups published so far
    size_t group = 0;
    // A successful claim proves the values read above belong to chunk `seq`, still open.
    while (chunk.share.claim(seq, groupsOf(count), ChunkShare::Taker::Helper, group)) {
        const VoiceRange range = voicesOf(group, count);
        if (claimHook_) {
            claimHook_(range.first, range.last);
        }
        // The sum the audio thread may read stays untouched: add to a copy in the other.
        const uint32_t into = published == 0 ? 1 : 0;
        MixScratch& sum = chunk.helperSums[into];
        sum.prepare(frames);
        if (published >= 0) {
            const auto& before = chunk.helperSums[static_cast<size_t>(published)].mono;
            std::copy(before.begin(), before.begin() + frames, sum.mono.begin());
        }
        mixVoices(*scene, range.first, range.last, time, newTick, sum, frames,
                  noteTap_ != nullptr ? &noteTap_->fromHelper : nullptr);
        // Fails once the audio thread has closed the chunk. dropped_ goes up only after mixVoices
        // has returned, because that count gives the voices back to the audio thread.
        if (!chunk.share.publish(seq, into)) {
            dropped_.fetch_add(1, std::memory_order_release);  // done with the voices
            return;
        }
        published = static_cast<int>(into);
    }
    // Every group is taken. Where the audio thread took some, it may still be rendering them:
    // the next chunk's same voices wait until it has closed this one.
    chunk.share.waitForAudioThread(seq, ring_.stopFlag());
}
