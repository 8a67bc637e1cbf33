// SliderWindow for builds without GLFW and OpenGL (the sanitizer builds): only --headless works.
#include "window_frontend.h"

namespace emulator {

std::unique_ptr<SliderWindow> SliderWindow::open(std::string& error, bool) {
    error = "this build has no window; use --headless";
    return nullptr;
}

SliderWindow::~SliderWindow() = default;

int SliderWindow::run(ScoreBoard&, ScoreDriver*, const ScoreServer&, OscReceiver*) {
    return 1;
}

}  // namespace emulator
