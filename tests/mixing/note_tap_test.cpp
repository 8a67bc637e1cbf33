// The note tap: the queues the mixing threads put notes into, and the notes they put there.
#include <gtest/gtest.h>
#include <stk/Stk.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "AudioMixer.h"
#include "DistanceWeight.h"
#include "NoteTap.h"
#include "ParallelMixer.h"
#include "PitchTable.h"
#include "TreeTestAccess.h"
#include "ofSoundStream.h"

TEST(NoteQueue, AStalledReaderNeverHoldsTheWriterUp) {
    NoteQueue queue;
    // Nobody reads during these pushes, so the first third fills the queue and the other two
    // thirds are refused.
    constexpr size_t kPushes = 3 * NoteQueue::kCapacity;
    size_t accepted = 0;
    for (size_t i = 0; i < kPushes; ++i) {
        NoteEvent event;
        event.tick = static_cast<int32_t>(i);
        accepted += queue.push(event) ? 1 : 0;  // returns whether or not anyone reads
    }
    // The whole capacity is usable, with no slot kept empty, and each refused push is counted. A
    // full queue turns away the newest note and keeps the older ones, as the ticks popped below
    // show.
    EXPECT_EQ(accepted, NoteQueue::kCapacity);
    EXPECT_EQ(queue.dropped(), kPushes - NoteQueue::kCapacity);
    // The reader, back, finds the oldest notes in order, then room again.
    NoteEvent event;
    for (size_t i = 0; i < NoteQueue::kCapacity; ++i) {
        ASSERT_TRUE(queue.pop(event));
        ASSERT_EQ(event.tick, static_cast<int32_t>(i));
    }
    EXPECT_FALSE(queue.pop(event));
    EXPECT_TRUE(queue.push(event));
}

TEST(NoteQueue, WriterAndReaderOnTwoThreadsLoseNothingUncounted) {
    NoteQueue queue;
    constexpr int kPushes = 200000;
    std::thread writer([&] {
        for (int i = 0; i < kPushes; ++i) {
            NoteEvent event;
            event.tick = i;
            queue.push(event);
        }
    });
    int received = 0;
    int last = -1;
    // Gathered in a flag, since a failed ASSERT would return with the writer still joinable, and
    // destroying such a std::thread ends the process.
    bool ordered = true;
    NoteEvent event;
    // Each push is either popped here or counted as dropped, so the sum reaches kPushes once the
    // writer is done and the queue is drained. A note lost without being counted would keep this
    // loop spinning.
    while (received + static_cast<int>(queue.dropped()) < kPushes) {
        if (queue.pop(event)) {
            // Greater than the last, not last + 1: drops leave gaps in the ticks but must not
            // reorder or repeat them.
            ordered = ordered && event.tick > last;
            last = event.tick;
            ++received;
        }
    }
    writer.join();
    EXPECT_FALSE(queue.pop(event));
    EXPECT_TRUE(ordered);
    EXPECT_EQ(received + static_cast<int>(queue.dropped()), kPushes);
}

TEST(NoteTap, AnchorCarriesTheTickItsFramesAndItsTime) {
    NoteTap tap;
    EXPECT_FALSE(tap.anchor().known);
    // The time needs more than 32 bits, so narrowing it anywhere on the way would show.
    tap.markTick(9999, 256, 123456789012);
    const NoteTap::Anchor a = tap.anchor();
    EXPECT_TRUE(a.known);
    EXPECT_EQ(a.tick, 9999);
    EXPECT_EQ(a.frames, 256);
    EXPECT_EQ(a.micros, 123456789012);
    tap.markTick(0, 64, 0);  // the clock's very start is a time like any other
    EXPECT_TRUE(tap.anchor().known);
    EXPECT_EQ(tap.anchor().tick, 0);
    EXPECT_EQ(tap.anchor().micros, 0);
}

namespace {
class Tapped : public ::testing::Test {
protected:
    void SetUp() override { stk::Stk::setSampleRate(ofSoundStreamSampleRate); }

    // Builds a tree whose steps last four ticks with the note held for two: step k starts at tick
    // 4k and is released at 4k + 2. The -1 makes the second step, at tick 4, a rest.
    std::unique_ptr<Tree> tree(uint32_t identity, const ofVec3f& at) {
        auto t = std::make_unique<Tree>(at, 1.f);
        TreeTestAccess::setSequence(*t, {0, -1, 2, 3, 4, 5, 6, 7});
        SoundParams p;
        p.noteLength = 4;
        p.noteDuration = 2;
        p.scale = 1;
        p.row = 3;
        TreeTestAccess::setSoundParams(*t, p);
        t->getVoice().setIdentity(identity);
        return t;
    }
};
}  // namespace

TEST_F(Tapped, EachStartAndReleaseIsTakenWithItsTickPitchAndWeight) {
    auto t = tree(7, {0, 0, 0});
    AudioScene scene;
    scene.add(*t);
    scene.listener = ofVec3f(0, 10, 50);
    MixScratch scratch;
    NoteQueue notes;
    for (int time = 0; time < 12; ++time) {
        scratch.prepare(64);
        mixVoices(scene, 0, 1, time, true, scratch, 64, &notes);
        // Further chunks of the same buffer take no notes.
        mixVoices(scene, 0, 1, time, false, scratch, 64, &notes);
    }
    const int* row = pitch::kTable[1][3];
    const struct {
        int tick;
        NoteEvent::Kind kind;
        int hertz;
    } expected[] = {
        {0, NoteEvent::Start, row[0]}, {2, NoteEvent::Release, 0},  // a rest at 4: no start
        {6, NoteEvent::Release, 0},    {8, NoteEvent::Start, row[2]}, {10, NoteEvent::Release, 0},
    };
    NoteEvent event;
    for (const auto& e : expected) {
        ASSERT_TRUE(notes.pop(event)) << "tick " << e.tick;
        EXPECT_EQ(event.tick, e.tick);
        EXPECT_EQ(event.kind, e.kind) << "tick " << e.tick;
        EXPECT_EQ(event.hertz, e.hertz) << "tick " << e.tick;
        // A release carries hertz 0 and note 0. For a start the degree is worked back from the
        // pitch: row[0] means degree 0, anything else degree 2, the only two struck within these
        // 12 ticks.
        EXPECT_EQ(event.note, e.hertz == 0 ? 0 : pitch::midiNote(1, 3, e.hertz == row[0] ? 0 : 2));
        EXPECT_EQ(event.tree, 7u);
        // The tree stands at the origin, so the listener's length is its distance: about 51 units,
        // a weight near 0.0377. Releases carry the weight too.
        EXPECT_EQ(event.weight, distanceWeight(scene.listener.length()));
    }
    EXPECT_FALSE(notes.pop(event));
}

TEST_F(Tapped, SharedWithTheHelperEveryVoiceStartsOnceInOneQueue) {
    constexpr uint32_t kVoices = 3 * ParallelMixer::kVoicesPerClaim;
    std::vector<std::unique_ptr<Tree>> trees;
    AudioScene scene;
    for (uint32_t i = 0; i < kVoices; ++i) {
        trees.push_back(tree(i + 1, {static_cast<float>(i), 0, 0}));
        scene.add(*trees.back());
    }
    NoteTap tap;
    ParallelMixer mixer;
    mixer.setNoteTap(&tap);
    mixer.setHelperWaitLimit(std::chrono::hours(1));
    mixer.start(44100.0);
    std::vector<float> out(512);
    constexpr int kTicks = 9;  // starts at 0, 4 (a rest) and 8; releases at 2 and 6
    for (int time = 0; time < kTicks; ++time) {
        // Nothing has been begun at tick 0, so that buffer is mixed whole. A buffer that mixBegun
        // has delivered must not be mixed again, or its notes would be taken twice.
        if (!mixer.mixBegun(time, out.data(), 256)) {
            mixer.mix(scene, time, out.data(), 256);
        }
        mixer.beginAhead(scene, time + 1, 256, 10000);
    }
    std::map<uint32_t, std::vector<int>> ticks;  // per voice, starts and releases
    NoteEvent event;
    for (NoteQueue* queue : {&tap.fromAudioThread, &tap.fromHelper}) {
        // All buffers up to tick 8 have been delivered by now, so their notes are queued even if
        // the helper is still busy with later ones.
        while (queue->pop(event)) {
            ticks[event.tree].push_back(event.tick);
        }
    }
    EXPECT_EQ(tap.dropped(), 0u);
    ASSERT_EQ(ticks.size(), kVoices);
    for (auto& [identity, got] : ticks) {
        std::sort(got.begin(), got.end());  // a voice's ticks may be split over both queues
        // Begun-ahead buffers may have advanced a voice past the last tick played.
        ASSERT_GE(got.size(), 4u) << "voice " << identity;
        // A voice rendered twice for one tick would show as a repeated number, such as 0, 0, 2, 6.
        EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 4), (std::vector<int>{0, 2, 6, 8}))
            << "voice " << identity;
    }
}
