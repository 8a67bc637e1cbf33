// headset-emulator: serves affective scores to the garden from sliders, stdin, a timeline or a
// random walk.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/emulator_options.h"
#include "core/osc/osc_receiver.h"
#include "core/program_name.h"
#include "core/score_drivers.h"
#include "core/score_server.h"
#include "core/timeline.h"
#include "headless_frontend.h"
#include "window_frontend.h"

namespace {

// Turns the command line into a running emulator. The options choose a driver, a window or
// headless mode, and OSC input, which all work on one ScoreBoard that the score server sends from.
// main builds them in an order that matters: stop signals are blocked before the server starts its
// thread, the driver acts on the board before anything is served, and "listening" is printed once
// the rest is up. Start-up failures go through failWith, with status 2 for bad options and 1
// otherwise.
int failWith(const std::string& message, int status) {
    std::fprintf(stderr, "%s: %s\n", emulator::programName(), message.c_str());
    return status;
}

// A mapping file's path takes precedence over the preset's name.
std::string oscSourceName(const emulator::OscOptions& osc) {
    if (!osc.mapPath.empty()) {
        return osc.mapPath;
    }
    return osc.preset == emulator::OscPreset::BandPower ? "bandpower" : "scores";
}

std::unique_ptr<emulator::OscReceiver> startOsc(const emulator::OscOptions& osc,
                                                emulator::ScoreBoard& board, std::string& error) {
    using namespace emulator;
    OscReceiverConfig config;
    config.port = osc.port;
    config.listenOnAllInterfaces = osc.listenOnAllInterfaces;
    config.source.preset = osc.preset;
    config.source.prefix = osc.prefix;
    config.source.smoothingSeconds = osc.smoothingSeconds;
    // Both files are loaded before the receiver starts, so a bad one returns nullptr with error
    // set and nothing to undo.
    if (!osc.mapPath.empty()) {
        OscMapParse map = loadOscMap(osc.mapPath);
        if (!map.error.empty()) {
            error = map.error;
            return nullptr;
        }
        config.source.rules = std::move(map.rules);
    }
    if (!osc.profilePath.empty()) {
        ProfileParse profile = loadProfile(osc.profilePath);
        if (!profile.error.empty()) {
            error = profile.error;
            return nullptr;
        }
        config.source.profile = profile.profile;
    }
    // Without a file to save to, calibrationSeconds is not passed on and the configuration keeps
    // its own default.
    if (!osc.calibratePath.empty()) {
        config.source.calibrationSeconds = osc.calibrationSeconds;
        config.saveCalibrationTo = osc.calibratePath;
    }
    if (osc.listenOnAllInterfaces) {
        std::fprintf(stderr,
                     "%s: warning: receiving OSC on every network interface; "
                     "anyone who can reach port %u sets the scores\n",
                     programName(), unsigned{osc.port});
    }
    return OscReceiver::start(config, board, error);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace emulator;
    setProgramName(argc > 0 ? argv[0] : nullptr);
    const OptionsParse parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        return failWith(parsed.error + " (see --help)", 2);
    }
    const EmulatorOptions& options = parsed.options;
    // Answered before any window or port is opened, so --help works without a display.
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    // Writing to a connection that the client has closed would otherwise end the whole process;
    // with the signal ignored, the write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<ScoreDriver> driver;
    // A timeline wins over the demo when both are given. With neither, driver stays null and the
    // scores move only through commands, sliders or OSC.
    if (!options.timelinePath.empty()) {
        TimelineParse timeline = loadTimeline(options.timelinePath);
        if (!timeline.error.empty()) {
            return failWith(timeline.error, 1);
        }
        driver = std::make_unique<TimelineDriver>(std::move(timeline.points), options.loop);
    } else if (options.demo) {
        driver = std::make_unique<RandomWalkDriver>(options.seed);
    }

    // The window opens before the ports, so a script waiting for "listening" never waits on a
    // program that is about to fail for want of a display.
    std::unique_ptr<SliderWindow> window;
    // Filled only in headless mode, and read only by runHeadless.
    sigset_t stopSignals;
    if (options.headless) {
        stopSignals = blockStopSignals();
    } else {
        std::string error;
        window = SliderWindow::open(error, options.osc.enabled);
        if (!window) {
            return failWith(error, 1);
        }
    }

    // Declared before the server, which keeps a reference to it: locals are destroyed in reverse
    // order, so the server's thread has stopped before the board goes.
    ScoreBoard board(options.initial);
    if (driver) {
        // Lets the driver set its scores for time 0 before the server starts, so that clients do
        // not first get options.initial.
        driver->advance(0.0, board);
    }
    ServerConfig config;
    config.port = options.port;
    config.enginePort = options.enginePort;
    config.rateHz = options.rateHz;
    config.sendClock = options.sendClock;
    config.framePeriodSeconds = options.framePeriodSeconds;
    std::string error;
    std::unique_ptr<ScoreServer> server = ScoreServer::start(config, board, error);
    if (!server) {
        return failWith(error, 1);
    }
    if (server->enginePort()) {
        std::printf("%s: local engine listening on 127.0.0.1:%u\n", programName(),
                    unsigned{*server->enginePort()});
    }
    std::unique_ptr<OscReceiver> osc;
    if (options.osc.enabled) {
        osc = startOsc(options.osc, board, error);
        // Returning from here also destroys the server, which closes its connections.
        if (!osc) {
            return failWith(error, 1);
        }
        std::printf(
            "%s: OSC (%s) on udp %s:%u\n", programName(), oscSourceName(options.osc).c_str(),
            options.osc.listenOnAllInterfaces ? "0.0.0.0" : "127.0.0.1", unsigned{osc->port()});
    }
    // Asks the server for its port, because options.port may be 0 to pick a free one. Printed
    // last, so a script that waits for this line finds OSC receiving too.
    std::printf("%s: listening on 127.0.0.1:%u\n", programName(), unsigned{server->port()});
    std::fflush(stdout);

    // Captures by reference are enough, since these locals outlive the front end that calls the
    // lambda.
    const StatusText status = [&osc, &driver, &server] {
        if (osc) {
            const OscSnapshot shown = osc->snapshot();
            const std::string delay = describeDelay(server->deliveryDelay());
            const std::string drops = shown.drops.describe();
            // Parts with nothing to say are left out along with their separators, so before the
            // first delivery and without drops only "osc: " and the receiver's status remain.
            return "osc: " + shown.status + (delay.empty() ? "" : "; " + delay) +
                   (drops.empty() ? "" : "; dropped so far: " + drops);
        }
        return std::string(driver ? driver->description() : "commands");
    };
    // The text returned without OSC is the reason for refusing, which execute prints as an error.
    const CalibrateAction calibrate = [&osc](const std::string& file, double seconds) {
        return osc ? osc->recordBaseline(seconds, file)
                   : std::string("a resting baseline needs the band-power input");
    };
    // window is null exactly when headless was chosen, as a window that failed to open has already
    // returned above.
    return window ? window->run(board, driver.get(), *server, osc.get())
                  : runHeadless(board, driver.get(), status, calibrate, stopSignals);
}
