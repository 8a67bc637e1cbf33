// The rig's parts without devices: note numbers, the note sender's MIDI stream, and the
// OSC destination's checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NoteNumbers.h"
#include "NoteSender.h"
#include "OscDestination.h"
#include "OscOut.h"
#include "PitchTable.h"

TEST(NoteNumbers, EveryPitchOfTheTableHasItsEqualTemperedNote) {
    for (int scale = 0; scale < pitch::kScales; ++scale) {
        for (int row = 0; row < pitch::kRows; ++row) {
            for (int degree = 0; degree < pitch::kDegrees; ++degree) {
                const int note = pitch::midiNote(scale, row, degree);
                // Note 69 is 440 Hz and every 12 notes double the frequency: note 60 gives 440 *
                // 2^(-9/12), about 261.6 Hz.
                const double hertz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
                const int table = pitch::kTable[scale][row][degree];
                // In whole hertz: within 1 Hz (2 Hz in the doubled top row).
                EXPECT_NEAR(table, hertz, row == pitch::kRows - 1 ? 2 : 1)
                    << scale << " " << row << " " << degree;
            }
        }
    }
    // Among the lowest notes 1 Hz is wider than a semitone: 16 Hz would pass for note 11 (15.43
    // Hz) as well as note 12 (16.35 Hz). These rows therefore pin exact note numbers.
    const struct {
        int scale, row, degree, note;
    } table[] = {{0, 0, 0, 12}, {0, 4, 0, 60}, {0, 4, 5, 69},
                 {1, 4, 2, 63}, {3, 4, 6, 70}, {2, 6, 7, 96}};
    for (const auto& r : table) {
        EXPECT_EQ(pitch::midiNote(r.scale, r.row, r.degree), r.note);
    }
}

TEST(NoteNumbers, VelocityFollowsTheDistanceWeightInDecibels) {
    // The rows fit a straight line from 127 at 0 dB down to 1 at -60 dB, 2.1 steps per dB: weight
    // 0.5 is -6.02 dB, and 127 - 12.6 gives 114. Louder weights stay at 127. Quieter ones stay at
    // 1 while above zero, because a MIDI note-on with velocity 0 means note-off.
    const struct {
        float weight;
        int velocity;
    } table[] = {{50, 127},   {1, 127},   {0.5f, 114}, {0.03771f, 67},
                 {0.001f, 1}, {1e-6f, 1}, {0, 0},      {-1, 0}};
    for (const auto& row : table) {
        EXPECT_EQ(rig::velocityOf(row.weight), row.velocity) << row.weight;
    }
    // NaN fails every ordered comparison, so it can slip past range checks, and converting it to
    // an integer is undefined.
    EXPECT_EQ(rig::velocityOf(std::nanf("")), 0);
}

// Trees count from 1, so the channel is (tree - 1) modulo 16: 17 comes back to 0. Identity 0 needs
// its own care, as the unsigned subtraction would wrap and give 15.
TEST(NoteNumbers, ChannelsGoRoundByPlantingOrder) {
    const struct {
        uint32_t tree;
        int channel;
    } table[] = {{1, 0}, {2, 1}, {16, 15}, {17, 0}, {0, 0}};
    for (const auto& row : table) {
        EXPECT_EQ(rig::channelOf(row.tree), row.channel) << row.tree;
    }
}

namespace {
using Message = rig::NoteSender::MidiMessage;

NoteEvent start(uint32_t tree, int tick, int note, float weight = 1) {
    NoteEvent e;
    e.tree = tree;
    e.tick = tick;
    e.note = static_cast<uint8_t>(note);
    e.weight = weight;
    e.heldTicks = 10;
    e.kind = NoteEvent::Start;
    return e;
}
// The note is left unset: the sender must remember which note the tree is sounding to release the
// right one.
NoteEvent release(uint32_t tree, int tick) {
    NoteEvent e;
    e.tree = tree;
    e.tick = tick;
    e.kind = NoteEvent::Release;
    return e;
}

// 1 tick = 1 ms: 441 frames at 441 kHz.
constexpr double kRate = 441000;
constexpr int kFrames = 441;

// Runs the sender without its thread: each test calls pass() with a made-up time in microseconds.
// The sender is declared last because it uses the tap and its callbacks fill the vectors; it is
// also destroyed first, while those still exist.
class Sender : public ::testing::Test {
protected:
    NoteTap tap;
    std::vector<Message> midi;
    std::vector<rig::SentNote> notes;
    rig::NoteSender sender{tap, kRate, [this](const Message& m) { midi.push_back(m); },
                           [this](const rig::SentNote& n) { notes.push_back(n); }};
};
}  // namespace

TEST_F(Sender, NotesGoOutAtTheirTickWithOneSoundingNotePerTree) {
    tap.markTick(9998, kFrames, 1000000);  // tick 9998 began at 1 s
    tap.fromAudioThread.push(start(1, 9998, 69));
    tap.fromAudioThread.push(release(1, 9999));
    tap.fromHelper.push(start(2, 0, 60, 0.03771f));  // after the wrap: 2 ms on
    tap.fromHelper.push(start(2, 1, 62, 0.03771f));  // struck before its release
    tap.fromHelper.push(start(3, 1, 72, 0));         // out of earshot
    // Only tick 9998 is due yet. Ticks wrap after 9999, so tick 0 falls at 1002000 and tick 1 at
    // 1003000.
    sender.pass(1000000);
    EXPECT_EQ(midi, (std::vector<Message>{{0x90, 69, 127}}));
    sender.pass(1001000);
    EXPECT_EQ(midi.back(), (Message{0x80, 69, 0}));
    midi.clear();
    // Ticks 0 and 1 are both due in this one pass and go out in order. Tree 2 plays on channel 1,
    // and its second start first releases note 60, so the tree never sounds two notes.
    sender.pass(1003000);
    EXPECT_EQ(midi, (std::vector<Message>{{0x91, 60, 67}, {0x81, 60, 0}, {0x91, 62, 67}}));
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[3].tree, 3u);
    EXPECT_EQ(notes[3].velocity, 0);  // followed, not played
    // Held for 10 ticks of 1 ms each.
    EXPECT_DOUBLE_EQ(notes[0].seconds, 0.010);
    // Removed mid-note: silenced at once, and its later notes are not played.
    midi.clear();
    sender.treeRemoved(2);
    tap.fromHelper.push(start(2, 3, 69));
    // Tick 3 fell due at 1005000, so the new start is left out because its tree is gone, not
    // because it is early.
    sender.pass(1010000);
    EXPECT_EQ(midi, (std::vector<Message>{{0x81, 62, 0}}));
}

TEST_F(Sender, StoppingReleasesEverySoundingNoteAndClearsTheChannelsUsed) {
    tap.markTick(0, kFrames, 1000000);
    tap.fromAudioThread.push(start(1, 0, 69));
    tap.fromAudioThread.push(start(18, 0, 60));
    // Due only at 1050000. Tree 5 would use channel 4, which therefore gets no closing message
    // either.
    tap.fromAudioThread.push(start(5, 50, 60));  // not yet due: never sent
    sender.pass(1000000);
    midi.clear();
    sender.stop();
    // Sorted so that the check does not depend on the order in which notes and channels are
    // closed.
    std::sort(midi.begin(), midi.end());
    // Trees 1 and 18 are on channels 0 and 1. Controller 123 is MIDI's All Notes Off.
    EXPECT_EQ(midi,
              (std::vector<Message>{{0x80, 69, 0}, {0x81, 60, 0}, {0xB0, 123, 0}, {0xB1, 123, 0}}));
    sender.stop();  // once only
    EXPECT_EQ(midi.size(), 4u);
}

TEST(OscDestination, ChecksThePortAndTellsLoopbackFromAfar) {
    // For refused texts only the result and the error are checked; their other columns are
    // fillers.
    const struct {
        const char* text;
        bool ok;
        const char* host;
        int port;
        bool loopback;
    } table[] = {
        {"9000", true, "127.0.0.1", 9000, true},
        {":9000", true, "127.0.0.1", 9000, true},
        {"localhost:57120", true, "localhost", 57120, true},
        {"127.0.0.2:1", true, "127.0.0.2", 1, true},
        {"192.0.2.7:65535", true, "192.0.2.7", 65535, false},
        {"10.1.2.3:9000", true, "10.1.2.3", 9000, false},
        {"[::1]:9000", false, "", 0, true},  // brackets are not a host name
        {"", false, "", 0, true},
        {"host:", false, "", 0, true},
        {"127.0.0.1:0", false, "", 0, true},
        {"127.0.0.1:65536", false, "", 0, true},
        {"127.0.0.1:9x", false, "", 0, true},
        {"127.0.0.1:-1", false, "", 0, true},
        {"127.0.0.1:999999999999", false, "", 0, true},
        {"no-such-host.invalid:9000", false, "", 0, true},
    };
    for (const auto& row : table) {
        rig::OscDestination d;
        std::string error;
        ASSERT_EQ(rig::parseOscDestination(row.text, d, error), row.ok) << row.text;
        if (row.ok) {
            EXPECT_EQ(d.host, row.host) << row.text;
            EXPECT_EQ(d.port, row.port) << row.text;
            EXPECT_EQ(d.loopback, row.loopback) << row.text;
        } else {
            EXPECT_FALSE(error.empty()) << row.text;
        }
    }
}

TEST(SenderThread, SendsFromItsThreadAndSilencesEverythingAtStop) {
    NoteTap tap;
    // Counted up after the message is stored, on the sender's thread. The test polls this atomic
    // because the vector itself has no lock.
    std::atomic<int> sent{0};
    std::vector<Message> midi;  // read once the thread has ended
    rig::NoteSender sender(tap, kRate,
                           [&](const Message& m) {
                               midi.push_back(m);
                               sent.fetch_add(1);
                           },
                           {});
    tap.markTick(0, kFrames, 0);  // long past: every note is due at once
    constexpr int kTrees = 8;
    for (int t = 1; t <= kTrees; ++t) {
        tap.fromHelper.push(start(static_cast<uint32_t>(t), 0, 60 + t));
    }
    sender.start();
    // The spin limit lets a sender that never delivers fail at the check below instead of hanging
    // the test.
    for (int spins = 0; sent.load() < kTrees && spins < 10000000; ++spins) {
        std::this_thread::yield();
    }
    ASSERT_EQ(sent.load(), kTrees);
    // Removal and stop both silence tree 1, yet its note-off must be sent only once, as the counts
    // below require.
    sender.treeRemoved(1);
    sender.stop();
    const auto count = [&](uint8_t status, uint8_t data1) {
        return std::count_if(midi.begin(), midi.end(),
                             [&](const Message& m) { return m[0] == status && m[1] == data1; });
    };
    for (int t = 1; t <= kTrees; ++t) {
        const auto channel = static_cast<uint8_t>(t - 1);
        EXPECT_EQ(count(static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(60 + t)), 1);
        EXPECT_EQ(count(static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(60 + t)), 1);
        EXPECT_EQ(count(static_cast<uint8_t>(0xB0 | channel), 123), 1);
    }
    // One start, one release and one All Notes Off per tree, and nothing else.
    EXPECT_EQ(midi.size(), 3u * kTrees);
}

namespace {
// Filled on the OSC server's thread and polled by the test, so paths is touched under the mutex
// while that thread runs.
struct Received {
    std::mutex mutex;
    std::vector<std::string> paths;
};
int receive(const char* path, const char*, lo_arg**, int, lo_message, void* data) {
    auto* received = static_cast<Received*>(data);
    std::lock_guard<std::mutex> lock(received->mutex);
    received->paths.emplace_back(path);
    // Zero tells liblo that the message has been handled.
    return 0;
}
}  // namespace

TEST(OscOut, MessagesArriveInOrderAndADeadPortHoldsNothingUp) {
    Received received;
    // With no port given the system picks a free one, which is read back below for the
    // destination.
    lo_server_thread server = lo_server_thread_new_with_proto(nullptr, LO_UDP, nullptr);
    ASSERT_NE(server, nullptr);
    // A null path and a null type string match every message.
    lo_server_thread_add_method(server, nullptr, nullptr, receive, &received);
    lo_server_thread_start(server);
    rig::OscDestination destination;
    destination.port = lo_server_thread_get_port(server);
    {
        rig::OscOut out(destination);
        for (const char* path : {"/garden/tree/planted", "/garden/tree/grew", "/garden/note"}) {
            out.send(path, lo_message_new());
        }
        for (int spins = 0; spins < 10000000; ++spins) {
            std::lock_guard<std::mutex> lock(received.mutex);
            if (received.paths.size() == 3) {
                break;
            }
            std::this_thread::yield();
        }
    }
    // Freeing the server also stops its thread, so paths can then be read without the lock.
    lo_server_thread_free(server);
    EXPECT_EQ(received.paths, (std::vector<std::string>{"/garden/tree/planted", "/garden/tree/grew",
                                                        "/garden/note"}));
    // Nothing listens on the port just closed: sends are refused or vanish, and the sender
    // hands over, sends and ends all the same.
    rig::OscOut dead(destination);
    // There is nothing to compare here: the test passes by getting through the sends and the
    // destructor of the sender.
    for (int i = 0; i < 100; ++i) {
        dead.send("/garden/note", lo_message_new());
    }
}
