// Captures the library's log lines so tests can check what a user would read on stderr.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "log_sink.h"

namespace headset_test {

class LogCollector {
public:
    edk::LogSink sink() {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    std::size_t countContaining(const std::string& text) const {
        std::size_t count = 0;
        for (const std::string& line : lines()) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace headset_test
