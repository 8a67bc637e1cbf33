// Runs a program with pipes on its standard streams, for command-line tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace headset_test {

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args);
    ~ChildProcess();  // kills the child if it is still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void writeStdin(const std::string& text);
    void closeStdin();
    // The next line of standard output without its newline; nothing on timeout or end of output.
    std::optional<std::string> readStdoutLine(
        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void signal(int signalNumber);
    // Exit status, or nothing if the child did not exit in time or died from a signal.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Everything on standard error. Kills the child first if it is still running, so a hung
    // child cannot hang the test.
    std::string readAllStderr();

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::string stdoutBuffer_;
    bool exited_ = false;
};

}  // namespace headset_test
