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
    std::string recordPath;        // --record: write the session here
    bool hasSeed = false;          // --seed given (with --record); otherwise the clock seeds
    unsigned seed = 0;
    std::string replayPath;       // --replay: regrow the session recorded here
    double replaySpeed = 1;       // 1 real time, 0 as fast as frames can be made
    std::string renderWavPath;    // --render-wav: the replay's sound, mixed offline
    std::string renderFramesDir;  // --render-frames: a PNG per replayed frame
    std::string renderVideoPath;  // --render-video: the replay's pictures and sound, one MP4

    bool rendering() const {
        return !renderWavPath.empty() || !renderFramesDir.empty() || !renderVideoPath.empty();
    }
    std::string openPath;  // a garden file to open at start; "" to start empty
    std::string saveTo;    // where the garden is saved; "" for the data directory's file
    bool noSave = false;

    // A garden shared between stations through a Redis server; "" for a garden of its own.
    std::string shareUrl;
    std::string sharePasswordFile;  // the password's file when the address has none
    std::string shareStation;       // this station's name in its events; "" for one made up
    bool shareViewOnly = false;
    bool shareInsecure = false;
    double shareSnapshotSeconds = 30;  // a snapshot for late stations at most this often
    // The rig: MIDI and OSC out.
    bool midiOut = false;     // --midi-out given
    std::string midiTarget;   // its NAME: a port to connect to; "" for a virtual port
    std::string oscOut;       // host:port; "" for none
    bool noClarinet = false;  // the built-in voices silent
    // The short feedback chain: the newest headset state each frame, sound queued as shallow
    // as the machine keeps up with.
    bool newestHeadsetState = false;
    bool adaptiveAudioQueue = false;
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
    CLI::Option* capture =
        app.add_option("--capture-audio", result.options.captureAudioPath,
                       "also write everything the garden plays to this WAV file (32-bit float, "
                       "44100 Hz, stereo), finished when the garden exits")
            ->type_name("FILE.wav")
            ->check(notEmpty);
    CLI::Option* record =
        app.add_option("--record", result.options.recordPath,
                       "write this session to FILE: the seed, the menu answer and, frame by "
                       "frame, the headset's events and the window's input")
            ->type_name("FILE")
            ->check(notEmpty);
    CLI::Option* seed = app.add_option("--seed", result.options.seed,
                                       "with --record: seed the garden with N instead of the clock")
                            ->type_name("N")
                            ->needs(record);
    CLI::Option* replay =
        app.add_option("--replay", result.options.replayPath,
                       "regrow the session recorded in FILE: no headset, the window's keys and "
                       "pointer ignored; ends after its last frame")
            ->type_name("FILE")
            ->check(notEmpty)
            ->excludes(record)
            ->excludes(seed);
    CLI::Option* speed =
        app.add_option("--replay-speed", result.options.replaySpeed,
                       "with --replay: 1 in real time (the default), 2 twice as fast, 0 as fast "
                       "as frames can be made")
            ->type_name("X")
            ->check(CLI::Range(0.0, 1000.0))
            ->needs(replay);
    app.add_option("--render-wav", result.options.renderWavPath,
                   "with --replay: mix its sound offline into this WAV file (32-bit float, "
                   "44100 Hz, stereo), as long as the session, with no sound device; frames are "
                   "made as fast as they can be")
        ->type_name("FILE.wav")
        ->check(notEmpty)
        ->needs(replay)
        ->excludes(speed)
        ->excludes(capture);
    app.add_option("--render-frames", result.options.renderFramesDir,
                   "with --replay: save each frame as DIR/frame-000001.png, ... (DIR made if "
                   "missing); frames are made as fast as they can be")
        ->type_name("DIR")
        ->check(notEmpty)
        ->needs(replay)
        ->excludes(speed);
    app.add_option("--render-video", result.options.renderVideoPath,
                   "with --replay: make one MP4 video of its pictures (H.264, 30 frames a "
                   "second, each showing the frame on screen at its time) and its sound (AAC, "
                   "the --render-wav mix), with no sound device; frames are made as fast as "
                   "they can be; status 2 if FILE cannot be written")
        ->type_name("FILE.mp4")
        ->check(notEmpty)
        ->check(notADirectory)
        ->needs(replay)
        ->excludes(speed)
        ->excludes(capture);
    CLI::Option* open =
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
    CLI::Option* share =
        app.add_option("--share", result.options.shareUrl,
                       "share one garden with other stations through the Redis server at "
                       "redis://[USER:PASSWORD@]HOST[:PORT]/NAME: presses are published there "
                       "and the garden grows from what every station published")
            ->type_name("URL")
            ->check(notEmpty)
            ->excludes(replay)
            ->excludes(open);
    app.add_option("--share-password-file", result.options.sharePasswordFile,
                   "with --share: read the password from the first line of FILE (else from "
                   "the address or GARDEN_SHARE_PASSWORD)")
        ->type_name("FILE")
        ->check(notEmpty)
        ->needs(share);
    app.add_option("--share-station", result.options.shareStation,
                   "with --share: this station's name in its events (1-32 of A-Z a-z 0-9 . _ -)")
        ->type_name("NAME")
        ->check(notEmpty)
        ->needs(share);
    app.add_flag("--share-view-only", result.options.shareViewOnly,
                 "with --share: show and sound the shared garden, publish nothing")
        ->needs(share);
    app.add_option("--share-snapshot-interval", result.options.shareSnapshotSeconds,
                   "with --share: store the garden for stations that join late every S seconds "
                   "while it changes (and after every 500 events); default 30")
        ->type_name("S")
        ->check(CLI::Range(1.0, 86400.0))
        ->needs(share);
    app.add_flag("--share-insecure", result.options.shareInsecure,
                 "with --share: connect to a broker off this machine without a password")
        ->needs(share);
    CLI::Option* midiOut =
        app.add_option("--midi-out", result.options.midiTarget,
                       "send every note as MIDI, at the time the garden plays it: from a "
                       "virtual port \"Affect Garden:notes\", or to the first port whose name "
                       "holds NAME (JACK when a JACK server runs, else ALSA); channel by planting "
                       "order, velocity by distance")
            ->type_name("[NAME]")
            ->expected(0, 1);
    app.add_option("--osc-out", result.options.oscOut,
                   "send the scores, trees planted, grown and removed, and every note as OSC "
                   "over UDP to HOST:PORT (\":PORT\" for this machine; see docs/osc-output.md)")
        ->type_name("HOST:PORT")
        ->check(notEmpty);
    app.add_flag("--no-clarinet", result.options.noClarinet,
                 "silence the built-in clarinets (a synthesizer plays the notes instead); the "
                 "garden still mixes them, so notes keep their time");
    app.add_flag("--newest-headset-state", result.options.newestHeadsetState,
                 "each frame, apply the newest headset state waiting instead of the oldest: "
                 "states that queue up are skipped, not shown frames late; and a state that "
                 "comes while the garden waits for its next frame starts that frame at once");
    app.add_option_function<std::string>(
           "--audio-queue",
           [&result](const std::string& value) {
               result.options.adaptiveAudioQueue = value == "adaptive";
           },
           "fixed (the default): the sound queued as deep as for the slowest machine; "
           "adaptive: shallow while every buffer is in time, deeper after a late one, "
           "shallow again after a quiet minute")
        ->type_name("fixed|adaptive")
        ->check(CLI::IsMember({"fixed", "adaptive"}));
    // A session starts from an empty garden: its seed and input alone make the garden.
    record->excludes(open);
    replay->excludes(open);
    try {
        app.parse(argc, argv);
        result.options.hasSeed = seed->count() > 0;
        result.options.midiOut = midiOut->count() > 0;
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
