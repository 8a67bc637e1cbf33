// headset-emulator: serves affective scores to the garden from sliders, stdin, a timeline or a
// random walk.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/emulator_options.h"
#include "core/score_drivers.h"
#include "core/score_server.h"
#include "core/timeline.h"
#include "headless_frontend.h"
#include "window_frontend.h"

namespace {

int failWith(const std::string& message, int status) {
    std::fprintf(stderr, "headset-emulator: %s\n", message.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace emulator;
    const OptionsParse parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        return failWith(parsed.error + " (see --help)", 2);
    }
    const EmulatorOptions& options = parsed.options;
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<ScoreDriver> driver;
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
    sigset_t stopSignals;
    if (options.headless) {
        stopSignals = blockStopSignals();
    } else {
        std::string error;
        window = SliderWindow::open(error);
        if (!window) {
            return failWith(error, 1);
        }
    }

    ScoreBoard board(options.initial);
    if (driver) {
        driver->advance(0.0, board);
    }
    ServerConfig config;
    config.port = options.port;
    config.enginePort = options.enginePort;
    config.rateHz = options.rateHz;
    std::string error;
    std::unique_ptr<ScoreServer> server = ScoreServer::start(config, board, error);
    if (!server) {
        return failWith(error, 1);
    }
    if (server->enginePort()) {
        std::printf("headset-emulator: local engine listening on 127.0.0.1:%u\n",
                    unsigned{*server->enginePort()});
    }
    std::printf("headset-emulator: listening on 127.0.0.1:%u\n", unsigned{server->port()});
    std::fflush(stdout);

    return window ? window->run(board, driver.get(), *server)
                  : runHeadless(board, driver.get(), stopSignals);
}
