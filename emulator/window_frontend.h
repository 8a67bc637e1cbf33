// The emulator's window: one slider per score, drawn with Dear ImGui on GLFW and OpenGL 3; with
// OSC input, the service's view of the wearer: contact, score plots and live latency.
#pragma once

#include <memory>
#include <string>

#include "core/osc/osc_receiver.h"
#include "core/score_board.h"
#include "core/score_drivers.h"
#include "core/score_server.h"

struct GLFWwindow;
struct ImFont;

namespace emulator {

class SliderWindow {
public:
    // nullptr with error set when no window can be opened (no display, no OpenGL 3).
    // withOsc opens the larger service window, lettered to be read from a metre away.
    static std::unique_ptr<SliderWindow> open(std::string& error, bool withOsc = false);
    ~SliderWindow();

    SliderWindow(const SliderWindow&) = delete;
    SliderWindow& operator=(const SliderWindow&) = delete;

    // Runs until the window is closed or SIGINT/SIGTERM; returns the exit status.
    // osc, when given, shows the service view: sensor contact, the plots of the raw and
    // smoothed scores, live latency per stage, the OSC status and the baseline button.
    int run(ScoreBoard& board, ScoreDriver* driver, const ScoreServer& server, OscReceiver* osc);

private:
    explicit SliderWindow(GLFWwindow* window) : window_(window) {}
    [[maybe_unused]] GLFWwindow* window_;  // unused in builds without a window
    // The service window's title font; null in the slider window.
    [[maybe_unused]] ImFont* titleFont_ = nullptr;
};

}  // namespace emulator
