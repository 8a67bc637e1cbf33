// A headless application: menu answered with "3" (no headset), no window, no sound device;
// the test sets the pointer and steps frames.
#pragma once

#include <gtest/gtest.h>
#include <stk/Stk.h>

#include <cstdio>
#include <memory>

#include "testApp.h"

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::srand(1234);
        stk::Stk::setSampleRate(44100.0);
        console_ = fmemopen(const_cast<char*>(answer_), sizeof answer_ - 1, "r");
        ofGetWindowState() = ofWindowState();
        ofViewport(ofRectangle(0, 0, 1024, 768));
        app_ = std::make_unique<testApp>(console_);
        testing::internal::CaptureStdout();
        app_->setup();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        app_.reset();
        std::fclose(console_);
    }

    void pointAt(int x, int y) {
        ofGetWindowState().mouseX = x;
        ofGetWindowState().mouseY = y;
        app_->update();
    }
    // Presses a key with console output swallowed.
    void press(int key) {
        testing::internal::CaptureStdout();
        app_->keyPressed(key);
        testing::internal::GetCapturedStdout();
    }
    void release(int key) { app_->keyReleased(key); }

    testApp& app() { return *app_; }

private:
    const char answer_[3] = "3\n";
    std::FILE* console_ = nullptr;
    std::unique_ptr<testApp> app_;
};
