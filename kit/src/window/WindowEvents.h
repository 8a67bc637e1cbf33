// GLFW's input and window callbacks, forwarded to the running app in the kit's terms.
#pragma once

struct GLFWwindow;
class ofBaseApp;

namespace window_events {

// From now on the window's events go to `app` (during glfwPollEvents).
void install(GLFWwindow* window, ofBaseApp* app);
// True once Escape went down: the run loop then ends after this frame's events.
bool quitRequested();

}  // namespace window_events
