// Reads the command line, then opens the window and hands the application to the run loop,
// which never returns.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "GardenOptions.h"
#include "GardenPaths.h"
#include "GardenRig.h"
#include "GardenSharing.h"
#include "ReplayRender.h"
#include "SessionRecorder.h"
#include "SessionReplay.h"
#include "SharedSession.h"
#include "ofMain.h"
#include "ofSoundCapture.h"
#include "ofSoundOutputs.h"
#include "testApp.h"

namespace {

GardenFileSettings gardenFiles(const GardenOptions& options) {
    GardenFileSettings files;
    files.openPath = options.openPath;
    // A replay saves only where it is told: it never writes over the data directory's garden.
    const bool replayWithoutFile = !options.replayPath.empty() && options.saveTo.empty();
    if (!options.noSave && !replayWithoutFile) {
        files.savePath = options.saveTo.empty() ? defaultGardenFilePath() : options.saveTo;
        if (files.savePath.empty()) {
            std::cerr << "garden: neither XDG_DATA_HOME nor HOME names a directory: the garden "
                         "will not be saved (choose a file with --save-to)\n";
        }
    }
    return files;
}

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

// A replay, drawn and heard as usual or rendered to files; nullptr after a message on standard
// error when a file cannot be read or made, with the status to exit with.
ofBaseApp* makeReplay(std::unique_ptr<testApp> garden, const GardenOptions& options,
                      int& failStatus) {
    Session session;
    std::string error;
    if (!readSessionFile(options.replayPath, session, error)) {
        std::cerr << "garden: --replay " << options.replayPath << ": " << error << "\n";
        return nullptr;
    }
    if (session.shared) {
        // Lives until the program ends; the garden's edits go through it.
        auto* shared = new SharedSessionReplay(*garden, std::cerr);
        if (!shared->load(session, options.replayPath, error)) {
            std::cerr << "garden: --replay " << options.replayPath << ": " << error << "\n";
            return nullptr;
        }
    }
    auto replay = std::make_unique<SessionReplay>(std::move(garden), std::move(session),
                                                  options.rendering() ? 0 : options.replaySpeed);
    if (options.rendering()) {
        // Lives until the program ends; the replay calls it after each frame and at exit.
        auto* render = new ReplayRender(*replay);
        if (!options.renderWavPath.empty() &&
            !render->renderSoundTo(options.renderWavPath, error)) {
            std::cerr << "garden: --render-wav " << options.renderWavPath << ": " << error << "\n";
            return nullptr;
        }
        if (!options.renderFramesDir.empty() &&
            !render->renderFramesTo(options.renderFramesDir, error)) {
            std::cerr << "garden: --render-frames " << options.renderFramesDir << ": " << error
                      << "\n";
            return nullptr;
        }
        if (!options.renderVideoPath.empty() &&
            !render->renderVideoTo(options.renderVideoPath, error)) {
            // A bad command line, like the other files the program is told to write.
            std::cerr << "garden: --render-video " << options.renderVideoPath << ": " << error
                      << "\n";
            failStatus = 2;
            return nullptr;
        }
        replay->onFrameDone([render](size_t index) { render->frameDone(index); });
        replay->onExit([render] { render->finish(); });
    }
    // Frames come when the replay says, and the window's Escape is input like any other.
    ofSetFramePacing(false);
    ofSetEscapeQuitsApp(false);
    return replay.release();
}

// The garden, or the garden inside a session recorder or replay; nullptr after a message on
// standard error when a session file cannot be opened or read, with the status to exit with.
ofBaseApp* makeApp(std::unique_ptr<testApp> garden, const GardenOptions& options, int& failStatus,
                   GardenSharing* sharing) {
    if (!options.replayPath.empty()) {
        return makeReplay(std::move(garden), options, failStatus);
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
        auto* recorder =
            new SessionRecorder(std::move(garden), std::move(writer), options.recordPath, seed);
        if (sharing != nullptr) {
            recordSharedTakes(*sharing, *recorder);
        }
        return recorder;
    }
    return garden.release();
}

// The shared garden's settings from the command line; false after a line on standard error.
bool sharingSettings(const GardenOptions& options, SharingSettings& settings) {
    std::string error;
    if (!parseShareAddress(options.shareUrl, settings.address, error) ||
        !completeShareAddress(settings.address, options.sharePasswordFile, options.shareInsecure,
                              error)) {
        std::cerr << "garden: --share: " << error << "\n";
        return false;
    }
    settings.station = options.shareStation;
    if (settings.station.empty()) {
        char name[32];
        const auto now = std::chrono::system_clock::now().time_since_epoch().count();
        std::snprintf(name, sizeof name, "station-%08x",
                      static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(now));
        settings.station = name;
    }
    if (!validStationName(settings.station)) {
        std::cerr << "garden: --share-station: a name is 1 to 32 of A-Z a-z 0-9 . _ -\n";
        return false;
    }
    settings.viewOnly = options.shareViewOnly;
    settings.snapshotInterval =
        std::chrono::milliseconds(static_cast<long>(options.shareSnapshotSeconds * 1000));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ofSoundStreamSetName("affect garden");  // as the sound server lists the program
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
    std::unique_ptr<ofSoundCapture> capture;
    if (!options.captureAudioPath.empty()) {
        // Opened before the window too: a file that cannot be written is a bad command line.
        capture = std::make_unique<ofSoundCapture>();
        std::string error;
        if (!capture->start(options.captureAudioPath, ofSoundStreamSampleRate, 2, &error)) {
            std::cerr << "garden: --capture-audio: " << error << "\n";
            return 2;
        }
    }
    std::unique_ptr<rig::GardenRig> rig;
    rig::RigSettings rigSettings;
    rigSettings.midiOut = options.midiOut;
    rigSettings.midiTarget = options.midiTarget;
    rigSettings.oscOut = options.oscOut;
    rigSettings.noClarinet = options.noClarinet;
    if (rigSettings.any()) {
        // Opened before the window: a port or destination that fails is a bad command line.
        std::string error;
        rig = rig::GardenRig::open(rigSettings, std::cerr, error);
        if (rig == nullptr) {
            std::cerr << "garden: " << error << "\n";
            return 2;
        }
    }
    auto garden = std::make_unique<testApp>(stdin, std::cout, gardenFiles(options), std::cerr);
    GardenSharing* sharing = nullptr;
    if (!options.shareUrl.empty()) {
        SharingSettings settings;
        if (!sharingSettings(options, settings)) {
            return 2;
        }
        // Lives until the program ends; it starts at the garden's first frame.
        sharing = new GardenSharing(*garden, std::move(settings), std::cerr);
    }
    if (capture != nullptr) {
        garden->captureAudioTo(std::move(capture));
    }
    if (rig != nullptr) {
        garden->playThroughRig(std::move(rig));
    }
    garden->setTakeNewestHeadsetState(options.newestHeadsetState);
    ofSetFrameOnDemand(options.newestHeadsetState && options.replayPath.empty());
    garden->setAdaptiveAudioQueue(options.adaptiveAudioQueue);
    int failStatus = 1;
    ofBaseApp* app = makeApp(std::move(garden), options, failStatus, sharing);
    if (app == nullptr) {
        return failStatus;
    }
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    ofRunApp(app);
}
