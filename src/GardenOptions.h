// The garden's command-line options (CLI11), kept apart from main so tests can read them and
// later options have one place to go.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

struct GardenOptions {
    std::string audioDevice;  // an output's name or description; "" for the sound server's default
    bool listAudioDevices = false;
    std::string captureAudioPath;  // also write everything played to this WAV file; "" for none
    std::string openPath;  // a garden file to open at start; "" to start empty
    std::string saveTo;    // where the garden is saved; "" for the data directory's file
    bool noSave = false;
};

struct GardenCommandLine {
    GardenOptions options;
    bool run = true;   // false: main returns exitCode at once (help shown, or a bad command line)
    int exitCode = 0;  // 0 after --help, 2 for a bad command line
};

// Help goes to out; a bad command line gets one line on err.
inline GardenCommandLine parseGardenCommandLine(int argc, const char* const* argv,
                                                std::ostream& out, std::ostream& err) {
    GardenCommandLine result;
    CLI::App app{
        "Affect Garden: plant trees of coloured spheres and let your mood grow them.\n"
        "Without options it plays on the sound server's default output and first asks on the\n"
        "console which headset source to use. The garden starts empty and, once it changes,\n"
        "is saved at exit and every 30 s to $XDG_DATA_HOME/affect-garden/garden.agf (the\n"
        "file found there first is kept as garden.agf.bak).",
        "garden"};
    const CLI::Validator notEmpty(
        [](std::string& value) {
            return value.empty() ? std::string("needs a name, not an empty string") : std::string();
        },
        "", "not empty");
    const CLI::Validator notADirectory(
        [](std::string& value) {
            return !value.empty() && value.back() == '/'
                       ? std::string("needs a file name, not a directory")
                       : std::string();
        },
        "", "not a directory");
    CLI::Option* device =
        app.add_option("--audio-device", result.options.audioDevice,
                       "play on this output (see --list-audio-devices) instead of the "
                       "default; status 2 if there is none such")
            ->type_name("NAME")
            ->check(notEmpty);
    app.add_flag("--list-audio-devices", result.options.listAudioDevices,
                 "print the sound outputs (name, tab, description) and exit")
        ->excludes(device);
    app.add_option("--capture-audio", result.options.captureAudioPath,
                   "also write everything the garden plays to this WAV file (32-bit float, "
                   "44100 Hz, stereo), finished when the garden exits")
        ->type_name("FILE.wav")
        ->check(notEmpty);
    app.add_option("--open", result.options.openPath,
                   "open this garden file at start (a file that cannot be opened is named on "
                   "standard error and left untouched; the garden then starts empty)")
        ->type_name("FILE")
        ->check(notEmpty);
    CLI::Option* saveTo =
        app.add_option("--save-to", result.options.saveTo,
                       "save the garden to this file instead of the data directory's")
            ->type_name("FILE")
            ->check(notEmpty)
            ->check(notADirectory);
    app.add_flag("--no-save", result.options.noSave, "never save the garden")->excludes(saveTo);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        result.options = GardenOptions{};
        result.run = false;
        result.exitCode = 0;
    } catch (const CLI::ParseError& e) {
        err << "garden: " << e.what() << " (see garden --help)\n";
        result.options = GardenOptions{};  // nothing half-read is acted on
        result.run = false;
        result.exitCode = 2;
    }
    return result;
}
