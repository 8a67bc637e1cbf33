/* Compiled as C: the public header must stay usable from plain C. */
#include "edk/edk.h"

int edkHeaderCheckFromC(void) {
    EmoEngineEventHandle event = EE_EmoEngineEventCreate();
    EmoStateHandle state = EE_EmoStateCreate();
    unsigned int user = 99;
    if (EE_EmoEngineEventGetUserId(event, &user) != EDK_OK || user != 0) {
        return 1;
    }
    if (EE_EmoEngineEventGetEmoState(event, state) != EDK_NO_STATE) {
        return 2;
    }
    return ES_AffectivGetValenceScore(state) == 0.0f ? 0 : 3;
}
