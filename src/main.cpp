// Reads the command line, then opens the window and hands the application to the run loop,
// which never returns.
#include <iostream>
#include <memory>
#include <string>

#include "GardenOptions.h"
#include "GardenPaths.h"
#include "ofMain.h"
#include "ofSoundCapture.h"
#include "ofSoundOutputs.h"
#include "testApp.h"

namespace {

GardenFileSettings gardenFiles(const GardenOptions& options) {
    GardenFileSettings files;
    files.openPath = options.openPath;
    if (!options.noSave) {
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
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    auto* app = new testApp(stdin, std::cout, gardenFiles(options));
    if (capture != nullptr) {
        app->captureAudioTo(std::move(capture));
    }
    ofRunApp(app);
}
