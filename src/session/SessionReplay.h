// Replays a recorded session: the garden gets the recorded seed, menu answer, headset events,
// window state and input at the same points of the same frames, and so grows the same trees
// and prints the same lines. The window's own input is ignored. After the last frame the run
// loop is asked to end, as Escape would.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "SessionFile.h"
#include "testApp.h"

class SessionReplay : public ofBaseApp, public HeadsetReplay {
public:
    // `speed`: 1 in real time, 2 twice as fast, 0 as fast as frames can be made.
    SessionReplay(std::unique_ptr<testApp> garden, Session session, double speed);

    testApp& garden() { return *garden_; }
    const Session& session() const { return session_; }
    // Called after each frame's input, with the frame's index.
    void onFrameDone(std::function<void(size_t)> callback) { frameDone_ = std::move(callback); }
    // Called once the garden has exited, as the program ends.
    void onExit(std::function<void()> callback) { exited_ = std::move(callback); }
    // The frame rate the garden shows is the recorded run's (from the recorded frame times),
    // not the replay's: a rendering then draws the same pictures however fast it runs.
    void showRecordedFrameRate() { recordedFrameRate_ = true; }
    bool finished() const { return next_ >= session_.frames.size(); }
    // When the frame at `index` ended: the next frame's start, or the session's end.
    int64_t frameEndMicros(size_t index) const {
        return index + 1 < session_.frames.size() ? session_.frames[index + 1].timeMicros
                                                  : session_.endMicros;
    }

    void setup() override;
    void update() override;
    void draw() override;
    void exit() override;
    void audioOut(float* output, int bufferSize, int nChannels) override;

    // The window's input: ignored (the ofBaseApp defaults), the session's is used instead.

    int menuChoice() override { return session_.menuChoice; }
    bool connected() override { return session_.connected; }
    bool nextEvent(HeadsetEvent& event) override;

private:
    using Clock = std::chrono::steady_clock;
    void waitForFrame(const SessionFrame& frame) const;
    void applyWindow(const SessionWindow& window);
    void applyInput(const SessionInput& input);

    std::unique_ptr<testApp> garden_;
    Session session_;
    double speed_;
    Clock::time_point start_;
    size_t next_ = 0;          // the frame being made, then the next one
    bool eventTaken_ = false;  // this frame's headset event was handed over
    bool recordedFrameRate_ = false;
    float recordedRate_ = 0;
    std::function<void(size_t)> frameDone_;
    std::function<void()> exited_;
};
