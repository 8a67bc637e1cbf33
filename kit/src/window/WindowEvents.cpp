/*
 * Receives GLFW's callbacks and passes them on to one app, translating key and button codes on the
 * way. install stores the app and registers the callbacks; all of them share a single Dispatch,
 * which also remembers the held keys and buttons between events. Escape does not close anything
 * here: it sets a flag that quitRequested reports.
 */
#include "WindowEvents.h"

#include <GLFW/glfw3.h>

#include <unordered_map>

#include "KeyMapping.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofLog.h"

namespace window_events {
namespace {

struct Dispatch {
    ofBaseApp* app = nullptr;
    // The code each held key reported when it went down, so its release reports the same
    // code even if Shift changed in between.
    std::unordered_map<int, int> heldKeys;
    unsigned heldButtons = 0;  // bit per kit button
    bool quit = false;
};

// GLFW's callbacks are plain functions that cannot capture anything, so their state lives in this
// one static, shared by every window installed.
Dispatch& dispatch() {
    static Dispatch d;
    return d;
}

// GLFW numbers the right button 1 and the middle 2; the kit has middle 1 and right 2.
int kitButton(int glfwButton) {
    if (glfwButton == GLFW_MOUSE_BUTTON_RIGHT) {
        return 2;
    }
    if (glfwButton == GLFW_MOUSE_BUTTON_MIDDLE) {
        return 1;
    }
    // The left button is 0 on both sides, and extra buttons from 3 up keep their numbers.
    return glfwButton;
}

// `held` must not be 0, or the loop would never end; onCursor checks this first. Bits 110 (middle
// and right held) give 1.
int lowestHeldButton(unsigned held) {
    int button = 0;
    while ((held & 1u) == 0) {
        held >>= 1;
        ++button;
    }
    return button;
}

void onKey(GLFWwindow*, int key, int, int action, int mods) {
    Dispatch& d = dispatch();
    auto held = d.heldKeys.find(key);
    if (action == GLFW_RELEASE) {
        int code = key_map::toKitKey(key, mods);
        if (held != d.heldKeys.end()) {
            code = held->second;
            d.heldKeys.erase(held);
        }
        if (code != key_map::kNone) {
            d.app->keyReleased(code);
        }
        return;
    }
    // A repeat also reports the code of the first press, whatever the modifiers are now.
    int code = held != d.heldKeys.end() ? held->second : key_map::toKitKey(key, mods);
    if (code == key_map::kNone) {
        return;
    }
    d.heldKeys[key] = code;
    d.app->keyPressed(code);
    // The app sees the key first. Only a fresh press counts, not a repeat, and once the flag is
    // set the notice is not logged again.
    if (code == OF_KEY_ESC && action == GLFW_PRESS && !d.quit && ofGetEscapeQuitsApp()) {
        ofLogNotice("ofAppRunner", "OF app is being terminated!");
        d.quit = true;
    }
}

void onCursor(GLFWwindow*, double x, double y) {
    Dispatch& d = dispatch();
    ofWindowState& state = ofGetWindowState();
    // Stored before the app is called, so a handler that reads the window state finds the new
    // position.
    state.mouseX = static_cast<int>(x);
    state.mouseY = static_cast<int>(y);
    if (d.heldButtons != 0) {
        d.app->mouseDragged(state.mouseX, state.mouseY, lowestHeldButton(d.heldButtons));
    } else {
        d.app->mouseMoved(state.mouseX, state.mouseY);
    }
}

void onButton(GLFWwindow* window, int glfwButton, int action, int) {
    Dispatch& d = dispatch();
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    int button = kitButton(glfwButton);
    auto ix = static_cast<int>(x);
    auto iy = static_cast<int>(y);
    if (action == GLFW_PRESS) {
        // The bit changes before the app is told, so a drag is reported for as long as any button
        // stays down.
        d.heldButtons |= 1u << button;
        d.app->mousePressed(ix, iy, button);
    } else {
        d.heldButtons &= ~(1u << button);
        d.app->mouseReleased(ix, iy, button);
        // The app has two release handlers, with and without arguments, and both are called.
        d.app->mouseReleased();
    }
}

void onFramebufferSize(GLFWwindow*, int width, int height) {
    ofGetWindowState().width = width;
    ofGetWindowState().height = height;
    dispatch().app->windowResized(width, height);
}

void onCursorEnter(GLFWwindow*, int entered) {
    dispatch().app->windowEntry(entered);
}

void onDrop(GLFWwindow* window, int count, const char** paths) {
    ofDragInfo info;
    info.files.assign(paths, paths + count);
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    info.x = static_cast<float>(x);
    info.y = static_cast<float>(y);
    dispatch().app->dragEvent(info);
}

}  // namespace

void install(GLFWwindow* window, ofBaseApp* app) {
    // Set before the callbacks are registered, since they use the pointer without checking it.
    dispatch().app = app;
    // Makes GLFW include Caps Lock and Num Lock in the `mods` that onKey hands to the key mapping.
    glfwSetInputMode(window, GLFW_LOCK_KEY_MODS, GLFW_TRUE);
    glfwSetKeyCallback(window, onKey);
    glfwSetCursorPosCallback(window, onCursor);
    glfwSetMouseButtonCallback(window, onButton);
    glfwSetFramebufferSizeCallback(window, onFramebufferSize);
    glfwSetCursorEnterCallback(window, onCursorEnter);
    glfwSetDropCallback(window, onDrop);
}

bool quitRequested() {
    return dispatch().quit;
}

}  // namespace window_events
