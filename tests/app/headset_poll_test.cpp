// The start-up menu and the per-frame affect poll, against a scripted headset library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "FakeEdk.h"
#include "ScriptedConsole.h"
#include "testApp.h"

namespace {
// Checks testApp's start-up menu and its headset poll by what they print, which library calls they
// make and which scores they leave. A typical test resets the one shared FakeEdk, builds an app on
// a scripted console, answers the menu through runMenu, queues events in the fake and polls frame
// by frame. The reset has to precede the fake's settings and the app, or results and calls of an
// earlier test leak in. HeadsetTape is recorder and replay at once, so events taken in a live run
// can drive a second app that must not touch the library.
const std::string kMenu =
    "Example to show how to log the EmoState from EmoEngine/EmoComposer\n"
    "Press '1' to start and connect to the EmoEngine !\n"
    "Press '2' to start and connect to the EmoComposer !\n"
    " choose : \n";

// What was printed since the last take.
std::string take(testApp& app, std::ostringstream& printed) {
    // Drained first, so that lines the app may still hold count towards this take and not the
    // next.
    app.drainLines();
    std::string text = printed.str();
    // Emptying the stream is what lets a later take compare equal to "" when a poll printed
    // nothing.
    printed.str("");
    return text;
}

std::string runMenu(testApp& app, std::ostringstream& printed) {
    app.setupEmotiv();
    return take(app, printed);
}

// What a session recording keeps of the headset, and its replay.
struct HeadsetTape : HeadsetRecorder, HeadsetReplay {
    int choice = 0;
    bool answered = false;
    std::vector<HeadsetEvent> events;
    // Index of the next event to hand over. It is not rewound, so a tape replays its events once.
    size_t played = 0;
    bool playing = false;  // the replay hands over the next event when polled

    // The answer at the menu is kept apart from the events, so a replay of a source that answered
    // late also starts unconnected.
    void menuAnswered(int menuChoiceRead, bool connectedAtOnce) override {
        choice = menuChoiceRead;
        answered = connectedAtOnce;
    }
    void eventTaken(const HeadsetEvent& event) override { events.push_back(event); }
    int menuChoice() override { return choice; }
    bool connected() override { return answered; }
    bool nextEvent(HeadsetEvent& event) override {
        // Until playing is set, a poll gets nothing and the position stays put, which stands for
        // frames in which no event had arrived.
        if (!playing || played == events.size()) {
            return false;
        }
        event = events[played++];
        return true;
    }
};
}  // namespace

// The input is read as a C integer: "0x2" and "02" both choose 2, "010" is 8 and chooses nothing,
// and text after the number is ignored. A refused engine prints a message while a refused composer
// prints none. A null call means that the library must not be touched at all.
TEST(Menu, ChoicesAndOutcomes) {
    const struct Case {
        const char* input;
        int engineResult, remoteResult;
        bool connected;
        const char* printed;
        const char* call;
    } cases[] = {
        {"1\n", 0, 0, true, "", "EngineConnect Ihkatf Blcnxfp-6"},
        {"1\n", 3, 0, false, "Cannot connect to the EmoEngine !\n",
         "EngineConnect Ihkatf Blcnxfp-6"},
        {"2\n", 0, 0, true, "YO\n", "EngineRemoteConnect"},
        {"2\n", 0, 2, false, "", "EngineRemoteConnect"},
        {"0x2\n", 0, 0, true, "YO\n", "EngineRemoteConnect"},
        {"02\n", 0, 0, true, "YO\n", "EngineRemoteConnect"},
        {"  2 trailing\n", 0, 0, true, "YO\n", "EngineRemoteConnect"},
        {"3\n", 0, 0, false, "", nullptr},
        {"0\n", 0, 0, false, "", nullptr},
        {"-2\n", 0, 0, false, "", nullptr},
        {"010\n", 0, 0, false, "", nullptr},  // octal 8
        {"two\n", 0, 0, false, "", nullptr},
        {"", 0, 0, false, "", nullptr},  // closed input
    };
    for (const Case& c : cases) {
        // Each case needs an empty call log, since exactly one call is expected below, and the
        // reset must come before the two results are set.
        FakeEdk::get().reset();
        FakeEdk::get().engineConnectResult = c.engineResult;
        FakeEdk::get().remoteConnectResult = c.remoteResult;
        ScriptedConsole console(c.input);
        std::ostringstream printed;
        testApp app(console.file(), printed);
        EXPECT_EQ(runMenu(app, printed), kMenu + c.printed) << "input '" << c.input << "'";
        EXPECT_EQ(app.headset.connected, c.connected) << c.input;
        if (c.call) {
            // Asserted, not expected: indexing calls[0] of an empty list would be undefined.
            ASSERT_EQ(FakeEdk::get().calls.size(), 1u) << c.input;
            EXPECT_EQ(FakeEdk::get().calls[0], c.call);
        } else {
            EXPECT_TRUE(FakeEdk::get().calls.empty()) << c.input;
        }
        // strcmp must not be given null, so a case without a call compares as the empty string.
        if (std::strcmp(c.call ? c.call : "", "EngineRemoteConnect") == 0) {
            EXPECT_EQ(FakeEdk::get().lastAddress, "127.0.0.1");
            EXPECT_EQ(FakeEdk::get().lastPort, 1726u);
        }
    }
}

TEST(Poll, UnconnectedMakesNoCalls) {
    FakeEdk::get().reset();
    ScriptedConsole console("3\n");
    std::ostringstream printed;
    testApp app(console.file(), printed);
    runMenu(app, printed);
    // An event is left waiting so that the empty call list shows the poll did not ask, rather than
    // that there was nothing to fetch.
    FakeEdk::get().pending.push_back({EE_EmoStateUpdated, 0, 0.5f, 0.5f, 0.5f});
    app.pollHeadset();
    EXPECT_TRUE(FakeEdk::get().calls.empty());
    EXPECT_EQ(app.excitement, 0.f);
}

TEST(Poll, OneEventPerFrameInOrder) {
    FakeEdk::get().reset();
    ScriptedConsole console("2\n");
    std::ostringstream printed;
    testApp app(console.file(), printed);
    runMenu(app, printed);
    FakeEdk& fake = FakeEdk::get();
    // The user ids differ between neighbours (3, 4, 3, 9), so a poll that skipped or doubled an
    // event would show in userID as well as in the scores.
    fake.pending = {{EE_EmoStateUpdated, 3, 0.1f, 0.2f, 0.3f},
                    {EE_UserAdded, 4, 0, 0, 0},
                    {EE_EmoStateUpdated, 3, 0.7f, 0.8f, 0.9f},
                    {0x20, 9, 0, 0, 0}};

    // Drops the connect call made by the menu, as the list below must match exactly.
    fake.calls.clear();
    take(app, printed);
    app.pollHeadset();
    EXPECT_EQ(take(app, printed), "");
    // The order matters too: the state and its three scores are read only once the type is known
    // to be a state update. The user event below stops after GetUserId.
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"GetNextEvent", "GetType", "GetUserId", "GetEmoState",
                                        "Excitement", "Engagement", "Valence"}));
    EXPECT_EQ(app.excitement, 0.1f);
    EXPECT_EQ(app.engagement, 0.2f);
    EXPECT_EQ(app.valence, 0.3f);
    // Three of the four events are left, although another state update was already waiting: by
    // default a poll takes one event and leaves the rest.
    EXPECT_EQ(fake.pending.size(), 3u);

    fake.calls.clear();
    take(app, printed);
    app.pollHeadset();
    EXPECT_EQ(take(app, printed), "USER ADDED\n");
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"GetNextEvent", "GetType", "GetUserId"}));
    EXPECT_EQ(app.headset.userID, 4u);
    EXPECT_EQ(app.valence, 0.3f);

    app.pollHeadset();
    EXPECT_EQ(app.excitement, 0.7f);
    EXPECT_EQ(app.engagement, 0.8f);
    EXPECT_EQ(app.valence, 0.9f);

    fake.calls.clear();
    app.pollHeadset();  // an event of another type only updates the user
    EXPECT_EQ(app.headset.userID, 9u);
    EXPECT_EQ(app.valence, 0.9f);

    fake.calls.clear();
    app.pollHeadset();  // nothing pending: the scores keep their last values
    EXPECT_EQ(fake.calls, std::vector<std::string>{"GetNextEvent"});
    EXPECT_NE(app.headset.state, 0);
    EXPECT_EQ(app.valence, 0.9f);
}

// A chosen source that does not answer at the menu is polled all the same (the library dials it
// in the background): its first event is its answer, announced as an answer at the menu is.
TEST(Poll, ASourceThatAnswersAfterTheMenuIsAnnouncedByItsFirstEvent) {
    // The late engine announces nothing of its own, so only the event's line appears, while the
    // late composer prints "YO" before it. The third case shows that a state update, which prints
    // nothing itself, counts as an answer just as a user event does.
    const struct Case {
        const char* input;
        const char* atMenu;
        FakeEdk::Event first;
        const char* atAnswer;
    } cases[] = {
        {"1\n", "Cannot connect to the EmoEngine !\n", {EE_UserAdded, 0, 0, 0, 0}, "USER ADDED\n"},
        {"2\n", "", {EE_UserAdded, 0, 0, 0, 0}, "YO\nUSER ADDED\n"},
        {"2\n", "", {EE_EmoStateUpdated, 0, 0.1f, 0.2f, 0.3f}, "YO\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + c.atAnswer);
        FakeEdk& fake = FakeEdk::get();
        fake.reset();
        // Both sources refuse, so the same set-up serves whichever one the input chooses.
        fake.engineConnectResult = EDK_CANNOT_CONNECT;
        fake.remoteConnectResult = EDK_CANNOT_CONNECT;
        ScriptedConsole console(c.input);
        std::ostringstream printed;
        testApp app(console.file(), printed);
        EXPECT_EQ(runMenu(app, printed), kMenu + c.atMenu);
        EXPECT_FALSE(app.headset.connected);

        fake.calls.clear();
        // With an empty queue the library is asked once, but no event means no answer yet: still
        // unconnected and nothing printed.
        app.pollHeadset();
        EXPECT_EQ(fake.calls, std::vector<std::string>{"GetNextEvent"});
        EXPECT_EQ(take(app, printed), "");
        EXPECT_FALSE(app.headset.connected);

        // The second event gives the next poll something to take, so the check for silence there
        // covers a frame with an event in it.
        fake.pending = {c.first, {EE_EmoStateUpdated, 0, 0.7f, 0.8f, 0.9f}};
        app.pollHeadset();
        EXPECT_TRUE(app.headset.connected);
        EXPECT_EQ(take(app, printed), c.atAnswer);
        app.pollHeadset();
        EXPECT_EQ(take(app, printed), "");  // announced once
        EXPECT_EQ(app.valence, 0.9f);
    }
}

TEST(Poll, AReplayPrintsALateAnswerAsTheRecordedRunDid) {
    HeadsetTape tape;
    std::string recordedLines;
    {
        // The recorded run has a scope of its own, so its app is gone before the replaying one is
        // built.
        FakeEdk& fake = FakeEdk::get();
        fake.reset();
        fake.remoteConnectResult = EDK_CANNOT_CONNECT;
        ScriptedConsole console("2\n");
        std::ostringstream printed;
        testApp app(console.file(), printed);
        // Set before the menu runs, because the menu's answer is part of what is recorded.
        app.setHeadsetRecorder(&tape);
        recordedLines = runMenu(app, printed);
        // This poll finds nothing and leaves no trace on the tape: three polls, two events.
        app.pollHeadset();
        fake.pending = {{EE_UserAdded, 0, 0, 0, 0}, {EE_EmoStateUpdated, 0, 0.7f, 0.8f, 0.9f}};
        app.pollHeadset();
        app.pollHeadset();
        recordedLines += take(app, printed);
    }
    ASSERT_EQ(recordedLines, kMenu + "YO\nUSER ADDED\n");
    EXPECT_EQ(tape.choice, 2);
    EXPECT_FALSE(tape.answered);
    ASSERT_EQ(tape.events.size(), 2u);

    FakeEdk::get().reset();
    // Choosing 3 would connect nothing, so the matching output below can only come from the choice
    // of 2 on the tape.
    ScriptedConsole unread("3\n");
    std::ostringstream printed;
    testApp app(unread.file(), printed);
    app.setHeadsetReplay(&tape);
    std::string replayedLines = runMenu(app, printed);
    // Stands for the recorded run's empty poll; the tape is not playing yet, so the app must still
    // be unconnected.
    app.pollHeadset();
    EXPECT_FALSE(app.headset.connected);
    tape.playing = true;
    app.pollHeadset();
    app.pollHeadset();
    replayedLines += take(app, printed);
    EXPECT_EQ(replayedLines, recordedLines);
    EXPECT_TRUE(app.headset.connected);
    EXPECT_EQ(app.valence, 0.9f);
    EXPECT_TRUE(FakeEdk::get().calls.empty());
}

namespace {

struct NewestCase {
    const char* what;
    std::vector<FakeEdk::Event> pending;
    // Frame by frame: the valence after the poll and what it printed.
    std::vector<std::pair<float, const char*>> frames;
};

// The three scores are made different so that a mix-up shows: a valence of 0.6 comes with an
// excitement of 0.3 and an engagement of 0.2. The frame test relies on excitement being half the
// valence.
FakeEdk::Event stateWith(float valence) {
    return {EE_EmoStateUpdated, 0, valence / 2, valence / 3, valence};
}

const FakeEdk::Event kUserAdded{EE_UserAdded, 5, 0, 0, 0};

// A run of states collapses into its last one, but stops at an event of another kind. In the
// second case the queue 0.1, 0.2, user, 0.6, 0.9 takes three frames: 0.2 is applied, then the user
// is announced with the valence still 0.2, then 0.9 is applied.
const NewestCase kNewestCases[] = {
    {"states in a row: the newest wins at once",
     {stateWith(0.1f), stateWith(0.4f), stateWith(0.7f)},
     {{0.7f, ""}, {0.7f, ""}}},
    {"another event after states keeps a frame of its own",
     {stateWith(0.1f), stateWith(0.2f), kUserAdded, stateWith(0.6f), stateWith(0.9f)},
     {{0.2f, ""}, {0.2f, "USER ADDED\n"}, {0.9f, ""}}},
    {"another event first is taken alone",
     {kUserAdded, stateWith(0.3f), stateWith(0.5f)},
     {{0.0f, "USER ADDED\n"}, {0.5f, ""}}},
    {"an event of an unknown type is taken like the user added",
     {stateWith(0.3f), {0x20, 9, 0, 0, 0}, stateWith(0.8f)},
     {{0.3f, ""}, {0.3f, ""}, {0.8f, ""}}},
};

// Polls `frames` times with the queue given; returns all printed and records the events taken.
std::string pollFrames(const std::vector<FakeEdk::Event>& pending, size_t frames, bool newest,
                       HeadsetTape& tape) {
    FakeEdk::get().reset();
    ScriptedConsole console("2\n");
    std::ostringstream printed;
    testApp app(console.file(), printed);
    app.setTakeNewestHeadsetState(newest);
    app.setHeadsetRecorder(&tape);
    runMenu(app, printed);
    FakeEdk::get().pending.assign(pending.begin(), pending.end());
    for (size_t frame = 0; frame < frames; ++frame) {
        app.pollHeadset();
    }
    return take(app, printed);
}

}  // namespace

// Asked between frames (as the run loop asks while it waits for the next one), the garden
// wants a frame exactly when an event waits, and the frames take what they take unasked.
TEST(Poll, NewestStateFrameByFrame) {
    for (bool askedBetweenFrames : {false, true}) {
        for (const NewestCase& c : kNewestCases) {
            SCOPED_TRACE(std::string(c.what) +
                         (askedBetweenFrames ? ", asked between frames" : ""));
            FakeEdk::get().reset();
            ScriptedConsole console("2\n");
            std::ostringstream printed;
            testApp app(console.file(), printed);
            app.setTakeNewestHeadsetState(true);
            runMenu(app, printed);
            FakeEdk::get().pending.assign(c.pending.begin(), c.pending.end());
            for (size_t frame = 0; frame < c.frames.size(); ++frame) {
                if (askedBetweenFrames) {
                    const bool waiting = !FakeEdk::get().pending.empty();
                    EXPECT_EQ(app.frameWantedNow(), waiting) << "frame " << frame;
                    // Asked twice because the question must not use up the event it finds; the
                    // second answer would otherwise turn false.
                    EXPECT_EQ(app.frameWantedNow(), waiting) << "asked again, frame " << frame;
                    EXPECT_EQ(take(app, printed), "") << "frame " << frame;
                }
                app.pollHeadset();
                EXPECT_EQ(app.valence, c.frames[frame].first) << "frame " << frame;
                EXPECT_EQ(app.excitement, c.frames[frame].first / 2) << "frame " << frame;
                EXPECT_EQ(take(app, printed), c.frames[frame].second) << "frame " << frame;
            }
            // The listed frames must use up the whole queue, after which no frame is wanted.
            EXPECT_TRUE(FakeEdk::get().pending.empty());
            EXPECT_FALSE(app.frameWantedNow());
        }
    }
}

// Without the newest state, or while a session replays, no frame is started early and the
// library is not read between frames.
TEST(Poll, NoFrameWantedUnlessTakingTheNewestLive) {
    for (bool replaying : {false, true}) {
        SCOPED_TRACE(replaying ? "replaying" : "one event a frame");
        FakeEdk::get().reset();
        ScriptedConsole console("2\n");
        std::ostringstream printed;
        testApp app(console.file(), printed);
        HeadsetTape tape;
        // Only the replaying pass reads these; they make it start as a connected composer, like
        // the live pass.
        tape.choice = 2;
        tape.answered = true;
        if (replaying) {
            app.setTakeNewestHeadsetState(true);
            app.setHeadsetReplay(&tape);
        }
        runMenu(app, printed);
        FakeEdk::get().calls.clear();
        // With an event waiting, a false answer comes from the mode and not from an empty queue.
        FakeEdk::get().pending.assign({stateWith(0.5f)});
        EXPECT_FALSE(app.frameWantedNow());
        EXPECT_TRUE(FakeEdk::get().calls.empty());
    }
}

// Standard output and the final scores are those of one event a frame; a recording keeps one
// event a frame, the state applied, and replays to the same scores.
TEST(Poll, NewestStatePrintsWhatOneEventAFramePrints) {
    for (const NewestCase& c : kNewestCases) {
        SCOPED_TRACE(c.what);
        HeadsetTape oldest;
        HeadsetTape newest;
        // One frame for each event, enough for the slower mode to empty its queue, plus one that
        // finds nothing.
        const size_t frames = c.pending.size() + 1;
        // The two runs may be evaluated in either order, since each resets the fake and builds its
        // own app.
        EXPECT_EQ(pollFrames(c.pending, frames, true, newest),
                  pollFrames(c.pending, frames, false, oldest));
        ASSERT_FALSE(newest.events.empty());
        // Three states in a row leave three events on the oldest tape but one on the newest.
        EXPECT_LE(newest.events.size(), oldest.events.size());
        EXPECT_EQ(newest.events.back().valence, oldest.events.back().valence);

        FakeEdk::get().reset();
        ScriptedConsole unread("3\n");
        std::ostringstream printed;
        testApp app(unread.file(), printed);
        app.setHeadsetReplay(&newest);
        runMenu(app, printed);
        newest.playing = true;
        // The tape may run out before the frames do; the remaining polls must leave the scores
        // alone.
        for (size_t frame = 0; frame < frames; ++frame) {
            app.pollHeadset();
        }
        EXPECT_EQ(app.valence, c.frames.back().first);
    }
}
