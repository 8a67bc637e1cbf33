// The smoke test's app. In "draw" mode it draws one scene per frame and checks it, then
// records the input run_smoke.sh sends and checks it on Escape; "close" asks the window to
// close after a few frames; "signal" runs until stopped. Prints RESULT=PASS or
// RESULT=FAIL on the way out and exits non-zero on a failure.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "check.h"
#include "ofMain.h"

class SmokeApp : public ofBaseApp {
public:
    explicit SmokeApp(std::string mode) : mode_(std::move(mode)) {}
    ~SmokeApp() override;

    void setup() override;
    void update() override;
    void draw() override;
    void keyPressed(int key) override;
    void keyReleased(int key) override { released_.push_back(key); }
    void mouseMoved(int x, int y) override;
    void mousePressed(int x, int y, int button) override;
    void mouseReleased(int x, int y, int button) override;
    void exit() override;

private:
    void checkInput();
    void finish();

    std::string mode_;
    Checker check_;
    int frame_ = 0;
    bool ready_ = false;
    std::chrono::steady_clock::time_point readyAt_;
    std::vector<int> pressed_, released_;
    int lastMove_[2] = {-1, -1};
    std::string buttons_;
};
