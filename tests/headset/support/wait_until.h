// Waits for a condition instead of sleeping a fixed time.
#pragma once

#include <chrono>
#include <thread>

namespace headset_test {

// Generous: only a broken build ever waits this long.
constexpr std::chrono::seconds kPatience{10};

template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace headset_test
