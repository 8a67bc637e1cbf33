// The start-up menu, the headset connection and the per-frame affect poll.
#include "testApp.h"

namespace {
const char* const kEngineName = "Ihkatf Blcnxfp-6";
const char* const kEmulatorAddress = "127.0.0.1";
constexpr unsigned short kEmulatorPort = 1726;
// Taking the newest state: the most events read in one frame (the library queues fewer).
constexpr int kMostEventsPerFrame = 1024;
}  // namespace

void testApp::setupEmotiv() {
    lines_.line("Example to show how to log the EmoState from EmoEngine/EmoComposer");
    lines_.line("Press '1' to start and connect to the EmoEngine !");
    lines_.line("Press '2' to start and connect to the EmoComposer !");
    lines_.line(" choose : ");
    lines_.drain();  // the menu is on screen before the program waits for the answer
    const int choice = headsetReplay_ ? headsetReplay_->menuChoice() : readMenuChoice(console_);
    headset.choice = choice;
    switch (choice) {
        case 1:
            if (connectEngine()) {
                headsetAnswered();
            } else {
                lines_.line("Cannot connect to the EmoEngine !");
            }
            break;
        case 2:
            if (connectEmulator()) {
                headsetAnswered();
            }
            break;
        default:
            break;
    }
    if (headsetRecorder_) {
        headsetRecorder_->menuAnswered(choice, headset.connected);
    }
}

void testApp::headsetAnswered() {
    headset.connected = true;
    if (headset.choice == 2) {
        lines_.line("YO");
    }
}

bool testApp::connectEngine() {
    return headsetReplay_ ? headsetReplay_->connected() : EE_EngineConnect(kEngineName) == 0;
}

bool testApp::connectEmulator() {
    return headsetReplay_ ? headsetReplay_->connected()
                          : EE_EngineRemoteConnect(kEmulatorAddress, kEmulatorPort) == 0;
}

void testApp::pollHeadset() {
    if (!headset.chosen()) {
        return;
    }
    // A source that did not answer at the menu is dialled in the background (by edk); its first
    // event, live or replayed, is its answer.
    if (headsetReplay_) {
        HeadsetEvent event;
        if (headsetReplay_->nextEvent(event)) {
            if (!headset.connected) {
                headsetAnswered();
            }
            takeReplayedEvent(event);
        }
        return;
    }
    if (takeNewestHeadsetState_) {
        pollNewestHeadsetState();
        return;
    }
    headset.state = EE_EngineGetNextEvent(headset.eEvent);
    if (headset.state != 0) {
        return;
    }
    takeHeadsetEvent();
}

void testApp::takeHeadsetEvent() {
    if (!headset.connected) {
        headsetAnswered();
    }
    int type = EE_EmoEngineEventGetType(headset.eEvent);
    EE_EmoEngineEventGetUserId(headset.eEvent, &headset.userID);
    if (type == EE_EmoStateUpdated) {
        EE_EmoEngineEventGetEmoState(headset.eEvent, headset.eState);
        logState(headset.eEvent, headset.eState, static_cast<int>(headset.userID));
    }
    recordHeadsetEvent(type);
    if (type == EE_UserAdded) {
        lines_.line("USER ADDED");
    }
}

void testApp::recordHeadsetEvent(int type) {
    if (headsetRecorder_) {
        HeadsetEvent taken{type, headset.userID};
        if (type == EE_EmoStateUpdated) {
            taken.excitement = excitement;
            taken.engagement = engagement;
            taken.valence = valence;
        }
        headsetRecorder_->eventTaken(taken);
    }
}

// Between frames: an event waiting is taken out and held for the frame it starts.
bool testApp::frameWantedNow() {
    if (!takeNewestHeadsetState_ || headsetReplay_ != nullptr || !headset.chosen()) {
        return false;
    }
    if (!headsetEventHeld_) {
        headset.state = EE_EngineGetNextEvent(headset.eEvent);
        headsetEventHeld_ = headset.state == 0;
    }
    return headsetEventHeld_;
}

// States waiting in a row are read through and only the newest is applied. Any other event
// keeps a frame of its own, as with one event a frame: taken at once when it comes first, else
// held in eEvent for the next frame, so its line and a recording's one event a frame stay.
void testApp::pollNewestHeadsetState() {
    bool tookState = false;
    for (int read = 0; read < kMostEventsPerFrame; ++read) {
        if (headsetEventHeld_) {
            headsetEventHeld_ = false;  // already in eEvent
            headset.state = 0;
        } else {
            headset.state = EE_EngineGetNextEvent(headset.eEvent);
        }
        if (headset.state != 0) {
            break;
        }
        if (EE_EmoEngineEventGetType(headset.eEvent) != EE_EmoStateUpdated) {
            if (tookState) {
                headsetEventHeld_ = true;
                break;
            }
            takeHeadsetEvent();
            return;
        }
        if (!headset.connected) {
            headsetAnswered();
        }
        EE_EmoEngineEventGetUserId(headset.eEvent, &headset.userID);
        EE_EmoEngineEventGetEmoState(headset.eEvent, headset.eState);
        tookState = true;
    }
    if (tookState) {
        logState(headset.eEvent, headset.eState, static_cast<int>(headset.userID));
        recordHeadsetEvent(EE_EmoStateUpdated);
    }
}

void testApp::takeReplayedEvent(const HeadsetEvent& event) {
    headset.state = 0;
    headset.userID = event.user;
    if (event.type == EE_EmoStateUpdated) {
        excitement = event.excitement;
        engagement = event.engagement;
        valence = event.valence;
    }
    if (event.type == EE_UserAdded) {
        lines_.line("USER ADDED");
    }
}

void testApp::logState(EmoEngineEventHandle, EmoStateHandle emoState, int) {
    excitement = ES_AffectivGetExcitementShortTermScore(emoState);
    engagement = ES_AffectivGetEngagementBoredomScore(emoState);
    valence = ES_AffectivGetValenceScore(emoState);
}
