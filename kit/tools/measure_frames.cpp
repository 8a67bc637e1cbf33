// Measures frame times of the GL renderer in a real 1024x768 window (run under Xvfb):
// an empty garden (sky, ground, help text), and sphere sets drawn as instances versus the
// same spheres merged into one mesh. Drives its own frame loop, unpaced, so the figures are
// the renderer's cost plus the buffer swap. CPU time (all threads) is shown as well: it
// holds still when other work shares the machine, where wall time does not.
//   kit_window_measure [max-spheres]   (default 100000)
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ofGLRenderer.h"
#include "ofMain.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
    double firstMs = 0;  // includes uploads
    double medianMs = 0;
    double meanMs = 0;
    double cpuMs = 0;  // process CPU time per frame, first frame excluded
};

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs `frames` whole frames (clear, draw, swap, events) after one untimed-for-median first.
Timing measure(int frames, const std::function<void()>& draw) {
    GLFWwindow* window = glfwGetCurrentContext();
    std::vector<double> times;
    double cpuStart = 0;
    for (int i = 0; i <= frames; ++i) {
        if (i == 1) {
            cpuStart = processCpuMs();
        }
        Clock::time_point start = Clock::now();
        const ofWindowState& state = ofGetWindowState();
        ofViewport(
            ofRectangle(0, 0, static_cast<float>(state.width), static_cast<float>(state.height)));
        ofSetupScreen();
        draw();
        glfwSwapBuffers(window);
        glfwPollEvents();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    Timing t;
    t.cpuMs = (processCpuMs() - cpuStart) / frames;
    t.firstMs = times.front();
    times.erase(times.begin());
    double sum = 0;
    for (double ms : times) {
        sum += ms;
    }
    t.meanMs = sum / static_cast<double>(times.size());
    std::sort(times.begin(), times.end());
    t.medianMs = times[times.size() / 2];
    return t;
}

void report(const std::string& what, int frames, const Timing& t) {
    std::printf("%-36s %8.2f ms median %8.2f ms mean %8.2f ms cpu (first %7.1f ms, %d frames)\n",
                what.c_str(), t.medianMs, t.meanMs, t.cpuMs, t.firstMs, frames);
    std::fflush(stdout);
}

// The application's view: camera above the sand looking along -z, help text top left.
struct Garden {
    ofCamera camera;
    ofPlanePrimitive ground;
    std::string help;

    Garden() {
        camera.setPosition(0, 10, 50);
        ground.rotate(90, 1, 0, 0);
        ground.setScale(50, 50, 50);
        const char* lines[] = {"FPS: 60",
                               "CONTROLS:",
                               "  look- arrow keys",
                               "  move- wasd",
                               "  grow tree- spacebar",
                               "  destroy tree- r",
                               "  toggle help- h"};
        for (const char* line : lines) {
            help += std::string("\n ") + line;
        }
    }

    void draw(const std::function<void()>& inWorld) {
        ofBackground(99, 217, 240);
        camera.begin(ofGetCurrentViewport());
        ofEnableDepthTest();
        ofSetHexColor(0xFAE289);
        ground.draw();
        inWorld();
        ofDisableDepthTest();
        camera.end();
        ofSetColor(0, 0, 0);
        ofDrawBitmapString(help, 40, 10);
    }
};

// Spheres the way trees hold them (radius 3, 2 subdivisions), spread over crowns ahead.
void fillSpheres(ofSphereInstances& spheres, size_t count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(-120, 120), y(2, 60), z(-400, -20);
    std::uniform_int_distribution<int> channel(0, 255);
    spheres.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        spheres.append({x(random), y(random), z(random)},
                       ofColor(channel(random), channel(random), channel(random), 180));
    }
}

// What toMesh() holds, built in one pass: toMesh() appends sphere by sphere, and each
// append re-reserves the index list exactly, which turns 100,000 spheres into hours.
ofMesh mergedMesh(const ofSphereInstances& spheres) {
    ofMesh merged;
    for (size_t i = 0; i < spheres.getNumVertices(); ++i) {
        merged.addVertex(spheres.getVertex(i));
        merged.addColor(spheres.getColor(i));
    }
    for (size_t i = 0; i < spheres.getNumIndices(); ++i) {
        merged.addIndex(spheres.getIndex(i));
    }
    return merged;
}

}  // namespace

int main(int argc, char** argv) {
    size_t maxSpheres = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    std::printf("renderer: %s, OpenGL %s, window %dx%d\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)), ofGetWindowWidth(),
                ofGetWindowHeight());

    Garden garden;
    report("empty scene (sky, ground, text)", 300, measure(300, [&] { garden.draw([] {}); }));

    for (size_t count : {size_t{1000}, size_t{10000}, size_t{100000}}) {
        if (count > maxSpheres) {
            break;
        }
        ofSphereInstances spheres(3, 2);
        fillSpheres(spheres, count);
        const int instancedFrames = count >= 100000 ? 40 : 100;
        report(std::to_string(count) + " spheres, drawSpheres", instancedFrames,
               measure(instancedFrames, [&] { garden.draw([&] { spheres.draw(); }); }));

        Clock::time_point built = Clock::now();
        ofMesh merged = mergedMesh(spheres);
        double buildMs = std::chrono::duration<double, std::milli>(Clock::now() - built).count();
        const int meshFrames = count >= 100000 ? 3 : (count >= 10000 ? 5 : 30);
        report(std::to_string(count) + " spheres, one merged mesh", meshFrames,
               measure(meshFrames, [&] { garden.draw([&] { merged.draw(); }); }));
        std::printf("%-36s %8.0f ms to build the merged mesh, %zu triangles\n", "", buildMs,
                    merged.getNumIndices() / 3);
    }
    glfwTerminate();
    return 0;
}
