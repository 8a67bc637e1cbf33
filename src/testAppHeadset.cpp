// The start-up menu, the headset connection and the per-frame affect poll.
#include "testApp.h"

namespace {
// Connects to a headset engine or its emulator as chosen from a start-up menu, then polls it for
// affect scores. setupEmotiv() sets headset.connected only when a connect call returns 0, and
// without it pollHeadset() does nothing. State updates reach logState(), which overwrites the
// application's three scores.
const char* const kEngineName = "Ihkatf Blcnxfp-6";
// The loopback address: the emulator is expected on this same machine.
const char* const kEmulatorAddress = "127.0.0.1";
constexpr unsigned short kEmulatorPort = 1726;
}  // namespace

void testApp::setupEmotiv() {
    lines_.line("Example to show how to log the EmoState from EmoEngine/EmoComposer");
    lines_.line("Press '1' to start and connect to the EmoEngine !");
    lines_.line("Press '2' to start and connect to the EmoComposer !");
    lines_.line(" choose : ");
    lines_.drain();  // the menu is on screen before the program waits for the answer
    switch (readMenuChoice(console_)) {
        case 1:
            if (EE_EngineConnect(kEngineName) == 0) {
                headset.connected = true;
            } else {
                lines_.line("Cannot connect to the EmoEngine !");
            }
            break;
        case 2:
            if (EE_EngineRemoteConnect(kEmulatorAddress, kEmulatorPort) == 0) {
                headset.connected = true;
                lines_.line("YO");
            }
            break;
        // Any other answer leaves the headset unconnected, and the program runs on without it.
        default:
            break;
    }
}

void testApp::pollHeadset() {
    if (!headset.connected) {
        return;
    }
    // At most one event is taken per call, so several waiting events are spread over as many
    // frames.
    headset.state = EE_EngineGetNextEvent(headset.eEvent);
    // Nonzero means no event was fetched, so the handle is not read and the scores keep their last
    // values.
    if (headset.state != 0) {
        return;
    }
    int type = EE_EmoEngineEventGetType(headset.eEvent);
    EE_EmoEngineEventGetUserId(headset.eEvent, &headset.userID);
    if (type == EE_EmoStateUpdated) {
        EE_EmoEngineEventGetEmoState(headset.eEvent, headset.eState);
        logState(headset.eEvent, headset.eState, static_cast<int>(headset.userID));
    }
    if (type == EE_UserAdded) {
        lines_.line("USER ADDED");
    }
}

void testApp::logState(EmoEngineEventHandle, EmoStateHandle emoState, int) {
    excitement = ES_AffectivGetExcitementShortTermScore(emoState);
    engagement = ES_AffectivGetEngagementBoredomScore(emoState);
    valence = ES_AffectivGetValenceScore(emoState);
}
