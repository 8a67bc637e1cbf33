// A headless station of a shared garden for tests: a garden (menu answered "3", no window, no
// sound device) with its printed lines kept, fed entries through the shared applier.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptedConsole.h"
#include "ShareEvent.h"
#include "SharedGardenApplier.h"
#include "SharedSnapshot.h"
#include "testApp.h"

class SharedStation {
public:
    SharedStation()
        : app_(console_.file(), printed_, GardenFileSettings{}, notes_), applier_(app_) {
        app_.setup();
        takePrinted();
        applier_.start();
    }

    testApp& app() { return app_; }
    SharedGardenApplier& applier() { return applier_; }
    std::ostringstream& notes() { return notes_; }

    // What the garden printed since the last call.
    std::string takePrinted() {
        app_.drainLines();
        std::string text = printed_.str();
        printed_.str("");
        return text;
    }
    // The garden file's bytes of the shared garden (camera and scores neutral).
    std::vector<uint8_t> gardenBytes() const {
        SnapshotFields fields;
        std::string error;
        encodeSharedSnapshot(applier_.snapshot(), fields, error);
        return fields.garden;
    }

private:
    ScriptedConsole console_{"3\n"};
    std::ostringstream printed_;
    std::ostringstream notes_;
    testApp app_;
    SharedGardenApplier applier_;
};
