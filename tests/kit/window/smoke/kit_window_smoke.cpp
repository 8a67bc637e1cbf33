// Runs the real window backend: draws known scenes, reads the pixels back and checks them,
// then checks the input and exit paths that run_smoke.sh drives from outside.
//   kit_window_smoke draw    scenes, then input from xdotool until Escape
//   kit_window_smoke signal  runs until SIGTERM/SIGINT
//   kit_window_smoke close   asks the window to close after a few frames
// Prints one line per check and RESULT=PASS or RESULT=FAIL; exits 0 only on PASS.
#include <cstdio>
#include <string>

#include "check.h"
#include "ofMain.h"
#include "smoke_app.h"

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "draw";
    if (mode != "draw" && mode != "signal" && mode != "close") {
        std::fprintf(stderr, "usage: %s [draw|signal|close]\n", argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ofSetupOpenGL(kWidth, kHeight, OF_WINDOW);
    ofRunApp(new SmokeApp(mode));
}
