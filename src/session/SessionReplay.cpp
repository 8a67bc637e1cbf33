/*
 * Plays a garden from a recorded session instead of live input. The setup step seeds the random
 * stream and makes this object the garden's headset source; after that, each update and draw pair
 * plays the frame at next_. update waits for the frame's time, puts back the recorded window state
 * and lets the garden pull at most one headset event through nextEvent. draw renders, hands over
 * the frame's input and moves next_ on, so the two must alternate, update first.
 */
#include "SessionReplay.h"

#include <thread>

#include "ofGraphics.h"
#include "ofRandom.h"

SessionReplay::SessionReplay(std::unique_ptr<testApp> garden, Session session, double speed)
    : garden_(std::move(garden)), session_(std::move(session)), speed_(speed) {}

void SessionReplay::setup() {
    // The seed and the headset source must be in place before the garden's setup, so that whatever
    // it draws or asks there already comes from the session.
    ofSeedRandom(session_.seed);
    garden_->setHeadsetReplay(this);
    garden_->setup();
}

void SessionReplay::update() {
    if (finished()) {
        ofExit();  // a session of no frames: nothing to replay
        return;
    }
    const SessionFrame& frame = session_.frames[next_];
    if (next_ == 0) {
        start_ = Clock::now();
    }
    waitForFrame(frame);
    applyWindow(frame.window);
    if (recordedFrameRate_) {
        // The first frame has no interval, so its rate stays 0. Frames at 1000000 and 1020000
        // microseconds give 20000, passed on as 0.02 s.
        if (next_ > 0) {
            const int64_t interval = frame.timeMicros - session_.frames[next_ - 1].timeMicros;
            recordedRate_ = ofNextFrameRate(recordedRate_, static_cast<double>(interval) * 1e-6);
        }
        ofGetWindowState().frameRate = recordedRate_;
    }
    eventTaken_ = false;
    garden_->update();
}

void SessionReplay::draw() {
    if (finished()) {
        return;
    }
    garden_->draw();
    // The run loop hands input over after the frame is drawn; so does the replay.
    for (const SessionInput& input : session_.frames[next_].inputs) {
        applyInput(input);
    }
    if (frameDone_) {
        frameDone_(next_);
    }
    ++next_;
    if (finished()) {
        ofExit();
    }
}

void SessionReplay::exit() {
    garden_->exit();
    if (exited_) {
        exited_();
    }
}

void SessionReplay::audioOut(float* output, int bufferSize, int nChannels) {
    garden_->audioOut(output, bufferSize, nChannels);
}

bool SessionReplay::nextEvent(HeadsetEvent& event) {
    if (finished() || eventTaken_ || !session_.frames[next_].tookHeadsetEvent) {
        return false;
    }
    eventTaken_ = true;
    event = session_.frames[next_].headsetEvent;
    return true;
}

// Due times count from start_, not from the previous frame, so a late frame does not delay the
// ones after it. At speed 2 a frame recorded at 4000000 microseconds is due 2 s after the start;
// speed 0 returns before the division.
void SessionReplay::waitForFrame(const SessionFrame& frame) const {
    if (speed_ <= 0) {
        return;
    }
    const auto due = start_ + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double, std::micro>(
                                      static_cast<double>(frame.timeMicros) / speed_));
    std::this_thread::sleep_until(due);
}

void SessionReplay::applyWindow(const SessionWindow& window) {
    ofWindowState& state = ofGetWindowState();
    state.width = window.width;
    state.height = window.height;
    state.mouseX = window.mouseX;
    state.mouseY = window.mouseY;
    ofViewport(ofRectangle(window.viewport[0], window.viewport[1], window.viewport[2],
                           window.viewport[3]));
}

// As the run loop passes each kind on.
void SessionReplay::applyInput(const SessionInput& input) {
    ofWindowState& state = ofGetWindowState();
    switch (input.kind) {
        case SessionInput::Kind::KeyDown:
            garden_->keyPressed(input.key);
            break;
        case SessionInput::Kind::KeyUp:
            garden_->keyReleased(input.key);
            break;
        case SessionInput::Kind::Moved:
            state.mouseX = input.x;
            state.mouseY = input.y;
            garden_->mouseMoved(input.x, input.y);
            break;
        case SessionInput::Kind::Dragged:
            state.mouseX = input.x;
            state.mouseY = input.y;
            garden_->mouseDragged(input.x, input.y, input.button);
            break;
        case SessionInput::Kind::ButtonDown:
            garden_->mousePressed(input.x, input.y, input.button);
            break;
        case SessionInput::Kind::ButtonUp:
            garden_->mouseReleased(input.x, input.y, input.button);
            // Called through the base class because the three-argument mouseReleased hides this
            // overload in testApp; the call is still virtual.
            static_cast<ofBaseApp&>(*garden_).mouseReleased();
            break;
        case SessionInput::Kind::Resized:
            state.width = input.width;
            state.height = input.height;
            garden_->windowResized(input.width, input.height);
            break;
    }
}
