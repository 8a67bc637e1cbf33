// ofSetupOpenGL and ofRunApp on GLFW: the window, its context, the frame loop and the exit.
#include <GLFW/glfw3.h>
#include <epoxy/gl.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "FramePacer.h"
#include "WindowEvents.h"
#include "ofAppRunner.h"
#include "ofGLRenderer.h"
#include "ofGraphics.h"
#include "ofLog.h"
#include "ofSoundStream.h"
#include "ofUtils.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Window {
    GLFWwindow* handle = nullptr;
    std::unique_ptr<ofGLRenderer> renderer;
};

Window& window() {
    static Window w;
    return w;
}

volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) {
    stopSignal = signal;
}

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // A second signal kills outright, should the clean exit ever hang.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void logGlfwError(int code, const char* description) {
    ofLogError("GLFW", std::string(description) + " (error " + std::to_string(code) + ")");
}

[[noreturn]] void failSetup(const std::string& why) {
    ofLogError("ofAppRunner", "cannot open the window: " + why);
    if (window().handle != nullptr) {
        glfwDestroyWindow(window().handle);
    }
    glfwTerminate();
    std::exit(1);
}

// Framebuffer size and pointer position for the ofGet* queries.
void syncWindowState() {
    ofWindowState& state = ofGetWindowState();
    glfwGetFramebufferSize(window().handle, &state.width, &state.height);
    double x = 0, y = 0;
    glfwGetCursorPos(window().handle, &x, &y);
    state.mouseX = static_cast<int>(x);
    state.mouseY = static_cast<int>(y);
    window().renderer->setFramebufferHeight(state.height);
}

bool stopRequested() {
    return stopSignal != 0 || window_events::quitRequested() || ofGetWindowState().exitRequested ||
           glfwWindowShouldClose(window().handle);
}

// The rest of a paced frame is spent waiting on the window's events rather than asleep, so a
// key or a click that comes meanwhile is handled at once instead of after the next frame has
// been drawn: it is still handled between two frames, as one polled after the swap is. An app
// that takes frames on demand is asked every millisecond whether the next one should start.
void napHandlingEvents(Clock::time_point until, ofBaseApp* app, bool onDemand) {
    constexpr double kAskEvery = 0.001;
    while (!stopRequested()) {
        if (onDemand && app->frameWantedNow()) {
            return;
        }
        const double left = std::chrono::duration<double>(until - Clock::now()).count();
        if (left <= 0) {
            return;
        }
        glfwWaitEventsTimeout(onDemand ? std::min(left, kAskEvery) : left);
    }
}

double refreshRate(GLFWmonitor* monitor) {
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    return mode != nullptr && mode->refreshRate > 0 ? mode->refreshRate : 60.0;
}

// The audio thread calls into the app, so the stream closes before the app goes; GL
// objects go while the context still exists.
[[noreturn]] void finish(ofBaseApp* app) {
    app->exit();
    ofSoundStreamClose();
    delete app;
    ofSetAppPtr(nullptr);
    ofSetRenderer(nullptr);
    window().renderer.reset();
    glfwDestroyWindow(window().handle);
    window().handle = nullptr;
    glfwTerminate();
    std::exit(0);
}

}  // namespace

void ofSetupOpenGL(int width, int height, int mode) {
    // llvmpipe allocates and frees large blocks every frame; keeping them in the heap
    // instead of returning them to the system made frames 1.5-2.9 times faster.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);

    glfwSetErrorCallback(logGlfwError);
    if (glfwInit() != GLFW_TRUE) {
        failSetup("no display could be opened (is DISPLAY set to a running X server?)");
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);

    GLFWmonitor* monitor = mode == OF_WINDOW ? nullptr : glfwGetPrimaryMonitor();
    if (mode == OF_FULLSCREEN && monitor != nullptr) {
        // The desktop's own resolution, so the display does not switch modes.
        if (const GLFWvidmode* desktop = glfwGetVideoMode(monitor)) {
            width = desktop->width;
            height = desktop->height;
            glfwWindowHint(GLFW_REFRESH_RATE, desktop->refreshRate);
        }
    }
    window().handle = glfwCreateWindow(width, height, "", monitor, nullptr);
    if (window().handle == nullptr) {
        failSetup("no " + std::to_string(width) + "x" + std::to_string(height) +
                  " window with an OpenGL 3.3 context could be created");
    }
    glfwMakeContextCurrent(window().handle);
    glfwSwapInterval(1);
    if (epoxy_gl_version() < 33) {
        failSetup("the OpenGL driver offers version " + std::to_string(epoxy_gl_version()) +
                  ", the renderer needs 3.3");
    }
    try {
        window().renderer = std::make_unique<ofGLRenderer>();
    } catch (const std::exception& e) {
        failSetup(e.what());
    }
    ofSetRenderer(window().renderer.get());

    // Grey until the app draws its first frame.
    syncWindowState();
    const ofWindowState& state = ofGetWindowState();
    ofViewport(
        ofRectangle(0, 0, static_cast<float>(state.width), static_cast<float>(state.height)));
    window().renderer->clear(ofFloatColor(0.5f, 0.5f, 0.5f));
    glfwSwapBuffers(window().handle);
}

void ofRunApp(ofBaseApp* app) {
    if (window().handle == nullptr) {
        ofLogError("ofAppRunner", "ofRunApp needs ofSetupOpenGL first");
        std::exit(1);
    }
    ofSetAppPtr(app);
    ofSeedRandomFromClock();
    installStopSignals();
    window_events::install(window().handle, app);
    app->setup();
    const bool paced = ofGetFramePacing();
    const bool onDemand = ofGetFrameOnDemand();
    if (!paced) {
        glfwSwapInterval(0);
    }

    GLFWmonitor* monitor = glfwGetWindowMonitor(window().handle);
    FramePacer pacer(refreshRate(monitor != nullptr ? monitor : glfwGetPrimaryMonitor()));
    ofWindowState& state = ofGetWindowState();
    Clock::time_point previousStart;
    bool firstFrame = true;
    while (!stopRequested()) {
        const Clock::time_point start = Clock::now();
        if (!firstFrame) {
            const double interval = std::chrono::duration<double>(start - previousStart).count();
            state.frameRate = ofNextFrameRate(state.frameRate, interval);
        }
        previousStart = start;
        firstFrame = false;

        syncWindowState();
        app->update();
        ofViewport(
            ofRectangle(0, 0, static_cast<float>(state.width), static_cast<float>(state.height)));
        window().renderer->clear(window().renderer->getBackground());
        ofSetupScreen();
        app->draw();
        glfwSwapBuffers(window().handle);
        glfwPollEvents();

        const Clock::time_point busyEnd = Clock::now();
        const double busy = std::chrono::duration<double>(busyEnd - start).count();
        const double nap = paced ? pacer.sleepAfter(busy) : 0.0;
        if (nap > 0) {
            napHandlingEvents(busyEnd + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(nap)),
                              app, onDemand);
        }
    }
    if (stopSignal != 0) {
        ofLogNotice("ofAppRunner", "ending on signal " + std::to_string(stopSignal));
    }
    finish(app);
}
