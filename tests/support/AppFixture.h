// A headless application: menu answered with "3" (no headset), no window, no sound device;
// the test sets the pointer and steps frames. Notes on files and exports are kept apart.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "HeadlessWorld.h"
#include "ScriptedConsole.h"
#include "testApp.h"

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_unique<testApp>(console_.file(), printed_, GardenFileSettings{}, notes_);
        beforeSetup(*app_);
        app_->setup();
        takePrinted();
    }
    void TearDown() override { app_.reset(); }
    // Options a test sets as the command line would, before setup().
    virtual void beforeSetup(testApp&) {}

    void pointAt(int x, int y) {
        HeadlessWorld::pointAt(x, y);
        app_->update();
    }
    void press(int key) { app_->keyPressed(key); }
    void release(int key) { app_->keyReleased(key); }

    testApp& app() { return *app_; }
    // Ends the application as the run loop does once the stream is closed.
    void closeApp() { app_.reset(); }
    // What the application printed since the last call.
    std::string takePrinted() {
        app_->drainLines();
        std::string text = printed_.str();
        printed_.str("");
        return text;
    }
    // The notes on files and exports since the last call.
    std::string takeNotes() {
        std::string text = notes_.str();
        notes_.str("");
        return text;
    }

    HeadlessWorld world_{1234};

private:
    ScriptedConsole console_{"3\n"};
    std::ostringstream printed_;
    std::ostringstream notes_;
    std::unique_ptr<testApp> app_;
};
