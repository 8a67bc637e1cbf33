// Records a session while the garden runs: it stands between the run loop and the garden,
// passes everything on, and writes down frame by frame what the garden took in.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SessionFile.h"
#include "testApp.h"

class SessionRecorder : public ofBaseApp, public HeadsetRecorder {
public:
    // `writer` is open on `path` (named in messages). The garden is seeded with `seed`, or
    // keeps the seed the run loop took from the clock.
    SessionRecorder(std::unique_ptr<testApp> garden, std::unique_ptr<SessionWriter> writer,
                    std::string path, std::optional<unsigned> seed);

    testApp& garden() { return *garden_; }

    // A shared garden's station: the session holds what it takes from the broker. Call
    // before setup.
    void recordSharedTakes() { shared_ = true; }
    // What the station took at the start of the frame in progress. A snapshot's garden file
    // goes beside the session (sessionSnapshotPath); when it cannot be written, or a field is
    // beyond what a session holds, the take is left out with one line on standard error
    // saying the replay differs from there on.
    void sharedEntryTaken(SessionSharedTake take);
    void sharedSnapshotTaken(SessionSharedTake take, const std::vector<uint8_t>& gardenFile);

    void setup() override;
    void update() override;
    void draw() override;
    // Ends the session file; a write error gets one line on standard error.
    void exit() override;

    void windowResized(int w, int h) override;
    void keyPressed(int key) override;
    void keyReleased(int key) override;
    void mouseMoved(int x, int y) override;
    void mouseDragged(int x, int y, int button) override;
    void mousePressed(int x, int y, int button) override;
    void mouseReleased(int x, int y, int button) override;
    void mouseReleased() override;
    void windowEntry(int state) override;
    void dragEvent(ofDragInfo info) override;
    void gotMessage(ofMessage msg) override;
    void audioOut(float* output, int bufferSize, int nChannels) override;
    bool frameWantedNow() override;

    void menuAnswered(int choice, bool connected) override;
    void eventTaken(const HeadsetEvent& event) override;

private:
    using Clock = std::chrono::steady_clock;
    int64_t microsSinceStart() const;
    // Input before the first frame cannot be placed in one; the run loop sends none.
    bool inFrame() const { return frames_ > 0; }
    void note(const SessionInput& input);

    std::unique_ptr<testApp> garden_;
    std::unique_ptr<SessionWriter> writer_;
    std::string path_;
    std::optional<unsigned> seed_;
    Clock::time_point start_;
    int frames_ = 0;
    SessionFrame frame_;  // the frame in progress, written once the next begins
    bool closed_ = false;
    bool shared_ = false;
    int snapshots_ = 0;  // written beside the session
};

// The garden file of the session's snapshot `number`: "<session>.snapshot-<number>.agf".
std::string sessionSnapshotPath(const std::string& sessionPath, int number);
