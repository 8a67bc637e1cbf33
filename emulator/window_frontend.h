// The emulator's window: one slider per score, drawn with Dear ImGui on GLFW and OpenGL 3.
#pragma once

#include <memory>
#include <string>

#include "core/osc/osc_receiver.h"
#include "core/score_board.h"
#include "core/score_drivers.h"
#include "core/score_server.h"

struct GLFWwindow;

namespace emulator {

class SliderWindow {
public:
    // nullptr with error set when no window can be opened (no display, no OpenGL 3).
    static std::unique_ptr<SliderWindow> open(std::string& error);
    ~SliderWindow();

    SliderWindow(const SliderWindow&) = delete;
    SliderWindow& operator=(const SliderWindow&) = delete;

    // Runs until the window is closed or SIGINT/SIGTERM; returns the exit status.
    // osc, when given, adds its status, raw and smoothed scores, contact and message rate.
    int run(ScoreBoard& board, ScoreDriver* driver, const ScoreServer& server, OscReceiver* osc);

private:
    explicit SliderWindow(GLFWwindow* window) : window_(window) {}
    [[maybe_unused]] GLFWwindow* window_;  // unused in builds without a window
};

}  // namespace emulator
