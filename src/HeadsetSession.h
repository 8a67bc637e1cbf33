// The connection to the headset engine or emulator: the start-up menu and the per-frame
// event poll that refreshes the three affective scores.
#pragma once

#include <cstdio>

#include "edk/edk.h"

// Reads the menu answer the way scanf("%i") does: decimal, 0-prefixed octal, 0x hex.
// Returns 0 when no number can be read (closed input, a word), which matches no choice.
int readMenuChoice(std::FILE* in);

struct HeadsetSession {
    bool connected = false;
    EmoEngineEventHandle eEvent = EE_EmoEngineEventCreate();
    EmoStateHandle eState = EE_EmoStateCreate();
    int state = 0;
    unsigned int userID = 0;
};
