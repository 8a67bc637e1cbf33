// What testApp keeps of its headset link (the chosen source, whether it answered, the edk
// handles), how the menu answer is read, and the seams a session recording or replay uses.
// The menu and the per-frame poll themselves are testApp's (testAppHeadset.cpp).
#pragma once

#include <cstdio>

#include "edk/edk.h"

// Reads the menu answer the way scanf("%i") does: decimal, 0-prefixed octal, 0x hex.
// Returns 0 when no number can be read (closed input, a word), which matches no choice.
int readMenuChoice(std::FILE* in);

// What the garden took from one headset event: its type and user, and the three scores when it
// was a state update (0 otherwise).
struct HeadsetEvent {
    int type = 0;
    unsigned user = 0;
    float excitement = 0, engagement = 0, valence = 0;
};

// While a session replays, the recorded menu answer, connection outcome and headset events
// stand in for the console and the headset.
class HeadsetReplay {
public:
    virtual ~HeadsetReplay() = default;
    virtual int menuChoice() = 0;
    // Whether the chosen source answered at once; a later answer shows as its first event.
    virtual bool connected() = 0;
    // This frame's event, if one was taken when recording.
    virtual bool nextEvent(HeadsetEvent& event) = 0;
};

// While a session records, told what the garden took from the console and the headset.
class HeadsetRecorder {
public:
    virtual ~HeadsetRecorder() = default;
    virtual void menuAnswered(int choice, bool connected) = 0;
    virtual void eventTaken(const HeadsetEvent& event) = 0;
};

struct HeadsetLink {
    // The menu answer: 1 the local engine, 2 the emulator, anything else no headset. A chosen
    // source that did not answer at once is dialled in the background (by edk); its first
    // event shows that it answered.
    int choice = 0;
    bool connected = false;
    EmoEngineEventHandle eEvent = EE_EmoEngineEventCreate();
    EmoStateHandle eState = EE_EmoStateCreate();
    int state = 0;
    unsigned int userID = 0;

    bool chosen() const { return choice == 1 || choice == 2; }
};
