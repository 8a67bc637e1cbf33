/*
 * Drives a window test from the app's callbacks: each update counts a frame, and in "draw" mode
 * each draw runs the scene with that number until the table is used up. The next frame paints a
 * plain background and prints READY once. Key and mouse callbacks record what arrives, and Escape
 * compares the record with a fixed script of input. Scenes and input share one Checker, whose
 * failure count decides the RESULT line and the exit status.
 */
#include "smoke_app.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "scenes.h"

namespace {
struct Scene {
    const char* name;
    void (*draw)(Checker& check);
};
// In drawing order, one per frame.
const Scene kScenes[] = {{"shapes and text", sceneShapesAndText},
                         {"meshes", sceneMeshes},
                         {"sphere depth", sceneSphereDepth},
                         {"sphere silhouette", sceneSphereSilhouette},
                         {"spheres like their mesh", sceneSpheresLikeMesh},
                         {"caching", sceneCaching},
                         {"sphere choices", sceneSphereChoices},
                         {"hidden spheres", sceneHiddenSpheres},
                         {"crowd culled", sceneCrowdCulled},
                         {"far crowns culled", sceneFarCrownsCulled}};

// With KIT_WINDOW_SMOKE_FRAMES=dir each scene's last frame is saved there (PPM) to look at.
void saveFrame(size_t scene) {
    // Nothing is captured unless the variable is set. The number is the index in kScenes, so the
    // first scene goes to dir/scene0.ppm.
    if (const char* dir = std::getenv("KIT_WINDOW_SMOKE_FRAMES")) {
        savePpm(snapshot(), std::string(dir) + "/scene" + std::to_string(scene) + ".ppm");
    }
}

// Puts a space before each code but the first: 'a' and 'A' give "97 65".
std::string join(const std::vector<int>& codes) {
    std::string s;
    for (int c : codes) {
        s += (s.empty() ? "" : " ") + std::to_string(c);
    }
    return s;
}
}  // namespace

SmokeApp::~SmokeApp() {
    std::printf("app deleted\n");
}

void SmokeApp::setup() {
    ofSoundStreamSetup(2, 0);
    std::printf("setup\n");
}

void SmokeApp::update() {
    ++frame_;
    if (mode_ == "close" && frame_ == 3) {
        glfwSetWindowShouldClose(glfwGetCurrentContext(), GLFW_TRUE);
    }
    // The minute counts from the READY frame, so time spent on the scenes does not use it up. The
    // failed check is recorded before finish() so that the line printed is RESULT=FAIL.
    if (mode_ == "draw" && ready_ &&
        std::chrono::steady_clock::now() - readyAt_ > std::chrono::seconds(60)) {
        check_.expect("input arrived", false, "no Escape within a minute");
        finish();
        std::exit(1);
    }
}

void SmokeApp::draw() {
    // Relies on update() having counted this frame, so frame 1 draws scene 0. With ten scenes,
    // frame 11 is the first to reach the background and READY.
    size_t scene = static_cast<size_t>(frame_ - 1);
    if (mode_ == "draw" && scene < std::size(kScenes)) {
        std::printf("-- scene: %s\n", kScenes[scene].name);
        kScenes[scene].draw(check_);
        saveFrame(scene);
        return;
    }
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    if (!ready_) {
        ready_ = true;
        readyAt_ = std::chrono::steady_clock::now();
        std::printf("READY\n");
        // Output to a pipe or file is otherwise held in a buffer, and a process waiting for READY
        // would not see it yet.
        std::fflush(stdout);
    }
}

void SmokeApp::keyPressed(int key) {
    // Stored before the check, so checkInput() finds at least this key when it takes
    // pressed_.back().
    pressed_.push_back(key);
    if (key == OF_KEY_ESC) {
        checkInput();
    }
}

void SmokeApp::mouseMoved(int x, int y) {
    lastMove_[0] = x;
    lastMove_[1] = y;
}

void SmokeApp::mousePressed(int x, int y, int button) {
    buttons_ += "press " + std::to_string(button) + " at " + std::to_string(x) + "," +
                std::to_string(y) + ";";
}

void SmokeApp::mouseReleased(int x, int y, int button) {
    buttons_ += "release " + std::to_string(button) + " at " + std::to_string(x) + "," +
                std::to_string(y) + ";";
}

void SmokeApp::exit() {
    std::printf("app exit\n");
    finish();
    if (check_.failures() > 0) {
        std::exit(1);
    }
}

// What run_smoke.sh types: a, A, Left, space, Return, BackSpace, Tab, 1, !, b held
// long enough to repeat, Escape.
void SmokeApp::checkInput() {
    if (mode_ != "draw") {
        return;
    }
    const std::vector<int> typed = {'a', 'A', OF_KEY_LEFT, ' ', 13, 8, 9, '1', '!'};
    std::vector<int> pressed, repeats;
    for (int key : pressed_) {
        // How often a held key repeats depends on timing, so b is counted apart and the other keys
        // can be compared exactly, in order.
        if (key == 'b') {
            repeats.push_back(key);
        } else if (key != OF_KEY_ESC) {
            pressed.push_back(key);
        }
    }
    std::vector<int> released;
    for (int key : released_) {
        if (key != 'b') {
            released.push_back(key);
        }
    }
    int bReleases = 0;
    for (int key : released_) {
        bReleases += key == 'b' ? 1 : 0;
    }
    check_.expect("keys pressed", pressed == typed, join(pressed));
    check_.expect("keys released with their press codes", released == typed, join(released));
    check_.expect("a held key repeats keyPressed", repeats.size() >= 2,
                  std::to_string(repeats.size()) + " presses of b");
    check_.expectEqual("a held key is released once", bReleases, 1);
    check_.expect("escape reaches the app", pressed_.back() == OF_KEY_ESC);
    check_.expect("mouse moves arrive", lastMove_[0] == 100 && lastMove_[1] == 80,
                  std::to_string(lastMove_[0]) + "," + std::to_string(lastMove_[1]));
    check_.expect("mouse clicks arrive", buttons_ == "press 0 at 100,80;release 0 at 100,80;",
                  buttons_);
    // Asks the window state rather than the callback's arguments, which were checked above.
    check_.expectEqual("mouse position in the window state", ofGetMouseX(), 100);
}

void SmokeApp::finish() {
    std::printf("RESULT=%s\n", check_.failures() == 0 ? "PASS" : "FAIL");
    std::fflush(stdout);
}
