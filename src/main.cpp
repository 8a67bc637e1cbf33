// Reads the command line, then opens the window and hands the application to the run loop,
// which never returns.
#include <iostream>
#include <memory>
#include <string>

#include "GardenOptions.h"
#include "SessionRecorder.h"
#include "SessionReplay.h"
#include "ofMain.h"
#include "ofSoundOutputs.h"
#include "testApp.h"

namespace {

int listAudioDevices() {
    const ofSoundOutputList list = ofSoundStreamListOutputs();
    if (list.outputs.empty()) {
        std::cerr << "garden: no sound outputs found"
                  << (list.api.empty() ? std::string() : " (" + list.api + ")") << "\n";
        return 0;
    }
    for (const ofSoundOutput& output : list.outputs) {
        std::cout << output.name;
        if (!output.description.empty()) {
            std::cout << '\t' << output.description;
        }
        std::cout << (output.isDefault ? "\t(default)" : "") << '\n';
    }
    return 0;
}

// The garden, or the garden inside a session recorder or replay; nullptr after a message on
// standard error when a session file cannot be opened or read.
ofBaseApp* makeApp(const GardenOptions& options) {
    auto garden = std::make_unique<testApp>();
    if (!options.replayPath.empty()) {
        Session session;
        std::string error;
        if (!readSessionFile(options.replayPath, session, error)) {
            std::cerr << "garden: --replay " << options.replayPath << ": " << error << "\n";
            return nullptr;
        }
        // Frames come when the replay says, and the window's Escape is input like any other.
        ofSetFramePacing(false);
        ofSetEscapeQuitsApp(false);
        return new SessionReplay(std::move(garden), std::move(session), options.replaySpeed);
    }
    if (!options.recordPath.empty()) {
        auto writer = std::make_unique<SessionWriter>();
        std::string error;
        if (!writer->open(options.recordPath, error)) {
            std::cerr << "garden: --record " << options.recordPath << ": " << error << "\n";
            return nullptr;
        }
        std::optional<unsigned> seed;
        if (options.hasSeed) {
            seed = options.seed;
        }
        return new SessionRecorder(std::move(garden), std::move(writer), options.recordPath, seed);
    }
    return garden.release();
}

}  // namespace

int main(int argc, char** argv) {
    const GardenCommandLine commandLine = parseGardenCommandLine(argc, argv, std::cout, std::cerr);
    if (!commandLine.run) {
        return commandLine.exitCode;
    }
    const GardenOptions& options = commandLine.options;
    if (options.listAudioDevices) {
        return listAudioDevices();
    }
    if (!options.audioDevice.empty()) {
        // Checked before the window opens: a mistyped name is a bad command line.
        std::string error;
        if (!ofSoundStreamSelectOutput(options.audioDevice, &error)) {
            std::cerr << "garden: --audio-device: " << error << "\n";
            return 2;
        }
    }
    ofBaseApp* app = makeApp(options);
    if (app == nullptr) {
        return 1;
    }
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    ofRunApp(app);
}
