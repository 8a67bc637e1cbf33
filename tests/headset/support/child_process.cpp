// posix_spawn with three pipes; reads use poll so a hung child fails the test instead of hanging
// it.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

// Starts a child process with its standard streams on three pipes and holds the parent's ends and
// the pid until destruction. A test writes input, closes stdin when the child should see its end,
// reads output line by line and then waits for the exit status. The exited_ flag records that the
// child has been reaped; the destructor and readAllStderr look at it before they kill and wait,
// because a reaped pid may already belong to another process.
extern char** environ;

namespace headset_test {
namespace {

int remainingMs(std::chrono::steady_clock::time_point deadline) {
    // Clamped at 0 because poll takes a negative timeout as no limit; with 0 it checks once and
    // returns.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args) {
    int in[2];
    int out[2];
    int err[2];
    // Close-on-exec keeps the parent's ends out of the child. If the child inherited in[1], its
    // own stdin would never reach end of file. The dup2 copies below do not carry the flag and
    // stay open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    // posix_spawn finds the end of the arguments by this null. The pointers before it refer to the
    // caller's strings, which outlive the call.
    argv.push_back(nullptr);
    const int failed =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent now drops the child's ends: if it kept out[1] or err[1], reads from those pipes
    // would not end when the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
    if (failed != 0) {
        throw std::runtime_error("cannot start " + program);
    }
}

ChildProcess::~ChildProcess() {
    if (!exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    closeStdin();
    ::close(stdout_);
    ::close(stderr_);
}

void ChildProcess::writeStdin(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from what was accepted.
        const ssize_t wrote = ::write(stdin_, text.data() + done, text.size() - done);
        if (wrote <= 0) {
            throw std::runtime_error("cannot write to the child's stdin");
        }
        done += static_cast<std::size_t>(wrote);
    }
}

void ChildProcess::closeStdin() {
    if (stdin_ >= 0) {
        ::close(stdin_);
        // The -1 makes a second call harmless; the destructor calls this again after a test has
        // closed stdin.
        stdin_ = -1;
    }
}

std::optional<std::string> ChildProcess::readStdoutLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The buffer comes first, since one read can bring several lines and the later ones are
        // handed out without touching the pipe.
        const auto newline = stdoutBuffer_.find('\n');
        if (newline != std::string::npos) {
            std::string line = stdoutBuffer_.substr(0, newline);
            stdoutBuffer_.erase(0, newline + 1);
            return line;
        }
        pollfd waiting{stdout_, POLLIN, 0};
        // The deadline covers the whole call, not each chunk. poll also returns 1 when the child
        // closes its end; read then gives 0.
        if (::poll(&waiting, 1, remainingMs(deadline)) != 1) {
            return std::nullopt;
        }
        char chunk[1024];
        const ssize_t got = ::read(stdout_, chunk, sizeof chunk);
        if (got <= 0) {
            return std::nullopt;
        }
        stdoutBuffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

void ChildProcess::signal(int signalNumber) {
    ::kill(pid_, signalNumber);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exited_ = true;
            break;
        }
        // Tested after waitpid, so even a zero timeout looks at the child once.
        if (remainingMs(deadline) == 0) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A child killed by a signal has been reaped too, so exited_ is already set although there is
    // no status to return.
    if (!WIFEXITED(status)) {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

std::string ChildProcess::readAllStderr() {
    if (!exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        exited_ = true;
    }
    std::string text;
    char chunk[1024];
    // The child is gone by now and its end of the pipe with it, so read gets what is left and then
    // end of file.
    for (ssize_t got; (got = ::read(stderr_, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

}  // namespace headset_test
