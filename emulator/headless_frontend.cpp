// Polls standard input and a signalfd on the main thread; the server runs on its own thread.
#include "headless_frontend.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console_command.h"
#include "core/program_name.h"

namespace emulator {
namespace {

// Runs the emulator from a terminal or a pipe. runHeadless waits in poll for a stop signal or
// input, cuts the input into lines and hands them to execute, which acts on the board or prints an
// answer. With a driver, poll also times out regularly so that the driver can move the scores.
// blockStopSignals has to come first, because a signalfd receives only signals that are blocked.
constexpr std::size_t kMaxCommandLength = 1024;
// How often a timeline or random walk moves the scores; finer than any sensible --rate.
constexpr int kDriverStepMs = 10;

void printScores(const Scores& s) {
    std::printf("excitement %.3f engagement %.3f valence %.3f\n", double{s.excitement},
                double{s.engagement}, double{s.valence});
}

// Returns false when the command asks to quit.
bool execute(const std::string& line, ScoreBoard& board, const StatusText& status,
             const CalibrateAction& calibrate) {
    const ConsoleCommand command = parseConsoleCommand(line);
    switch (command.kind) {
        case ConsoleCommand::Kind::Empty:
            return true;
        case ConsoleCommand::Kind::SetOne:
            board.set(command.score, command.value);
            // Reads the board back, so the reply shows all three scores as they now stand, not
            // just the one set.
            printScores(board.get());
            break;
        case ConsoleCommand::Kind::SetAll:
            board.set(command.scores);
            printScores(board.get());
            break;
        case ConsoleCommand::Kind::Show:
            printScores(board.get());
            break;
        case ConsoleCommand::Kind::Status:
            std::printf("%s\n", status().c_str());
            break;
        case ConsoleCommand::Kind::Calibrate: {
            const std::string problem = calibrate(command.file, command.seconds);
            if (problem.empty()) {
                std::printf("recording a resting baseline into %s\n", command.file.c_str());
            } else {
                std::printf("error: %s\n", problem.c_str());
            }
            break;
        }
        case ConsoleCommand::Kind::Help:
            std::fputs(consoleHelpText(), stdout);
            break;
        case ConsoleCommand::Kind::Quit:
            return false;
        case ConsoleCommand::Kind::Invalid:
            std::printf("error: %s\n", command.error.c_str());
            break;
    }
    // Standard output is fully buffered when it is a pipe, so without this a script would wait for
    // its reply.
    std::fflush(stdout);
    return true;
}

}  // namespace

// Threads started later inherit this mask. A blocked signal stays pending until the signalfd
// reports it, instead of ending the process by its default action.
sigset_t blockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

int runHeadless(ScoreBoard& board, ScoreDriver* driver, const StatusText& status,
                const CalibrateAction& calibrate, const sigset_t& stopSignals) {
    const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::fprintf(stderr, "%s: signalfd: %s\n", programName(), std::strerror(errno));
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    bool stdinOpen = true;
    bool discardingLongLine = false;
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // Once input has ended, only the signalfd is polled: a closed standard input is always
        // readable and would make the loop spin. Without a driver there is nothing to do between
        // events, so the wait has no limit.
        const int ready = ::poll(fds, stdinOpen ? 2 : 1, driver ? kDriverStepMs : -1);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "%s: poll: %s\n", programName(), std::strerror(errno));
            break;
        }
        // The signal itself is not read, as its arrival is enough to stop. It is checked before
        // the input, so commands that arrive together with it are not run.
        if (fds[0].revents != 0) {
            break;
        }
        // Tests for any event, not just POLLIN: a pipe whose writer has gone may report only
        // POLLHUP, and read must still run to see the end.
        if (stdinOpen && fds[1].revents != 0) {
            char chunk[4096];
            const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (got <= 0) {
                // End of input (or a detached terminal): keep serving until a signal arrives.
                stdinOpen = got < 0 && (errno == EINTR || errno == EAGAIN);
                // Ends a last command that came without a newline, so "show" followed at once by
                // end of input still runs.
                if (!stdinOpen && !pending.empty()) {
                    pending += '\n';
                }
            } else {
                pending.append(chunk, static_cast<std::size_t>(got));
            }
            // One read may bring several commands or part of one; what follows the last newline
            // stays in pending for the next read.
            for (std::size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, newline);
                pending.erase(0, newline + 1);
                // This newline ends the line already reported as too long, so its tail is dropped
                // rather than run as a command.
                if (discardingLongLine) {
                    discardingLongLine = false;
                } else if (!execute(line, board, status, calibrate)) {
                    ::close(signalFd);
                    return 0;
                }
            }
            // Only an unfinished line is left here, so this bounds what input without newlines can
            // pile up.
            if (pending.size() > kMaxCommandLength) {
                std::printf("error: line longer than %zu characters ignored\n", kMaxCommandLength);
                std::fflush(stdout);
                pending.clear();
                discardingLongLine = true;
            }
        }
        if (driver != nullptr) {
            // Passes the time since the start rather than counting steps, so a late wake-up does
            // not slow the timeline.
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            driver->advance(elapsed.count(), board);
        }
    }
    ::close(signalFd);
    return 0;
}

}  // namespace emulator
