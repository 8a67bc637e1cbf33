// Thin front end: reads and writes the score board, nothing else. The server runs regardless.
#include "window_frontend.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <csignal>
#include <cstdio>

#include "core/program_name.h"

namespace emulator {
namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

std::string glfwProblem() {
    const char* description = nullptr;
    glfwGetError(&description);
    return description != nullptr ? description : "unknown GLFW error";
}

// The OSC source's state under the sliders: why there is no data, if so, and what arrives.
void showOsc(OscReceiver& osc, const ScoreServer& server) {
    const OscSnapshot shown = osc.snapshot();
    ImGui::Separator();
    ImGui::Text("OSC udp :%u  %s", unsigned{osc.port()}, shown.status.c_str());
    ImGui::Text("raw      %.3f %.3f %.3f", double{shown.latest.excitement},
                double{shown.latest.engagement}, double{shown.latest.valence});
    ImGui::Text("smoothed %.3f %.3f %.3f", double{shown.smoothed.excitement},
                double{shown.smoothed.engagement}, double{shown.smoothed.valence});
    ImGui::Text("contact TP9 %d AF7 %d AF8 %d TP10 %d (1 good, 4 off, 0 unknown)", shown.contact[0],
                shown.contact[1], shown.contact[2], shown.contact[3]);
    if (shown.secondsSinceMessage < 0.0) {
        ImGui::Text("%.0f messages/s, %zu dropped, none read yet", shown.messagesPerSecond,
                    shown.drops.total());
    } else {
        ImGui::Text("%.0f messages/s, %zu dropped, last %.0f ms ago", shown.messagesPerSecond,
                    shown.drops.total(), shown.secondsSinceMessage * 1000.0);
    }
    const std::string delay = describeDelay(server.deliveryDelay());
    ImGui::Text("latency %s", delay.empty() ? "(no state sent with OSC input yet)" : delay.c_str());
    // A resting baseline from here, as the calibrate command and --osc-calibrate do.
    static char profileFile[256] = "resting-baseline.profile";
    ImGui::InputText("profile file", profileFile, sizeof profileFile);
    if (ImGui::Button("Record a resting baseline (60 s)")) {
        const std::string problem = osc.recordBaseline(60.0, profileFile);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", programName(), problem.c_str());
        }
    }
    const char* names[] = {"excitement", "engagement", "valence"};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::vector<float>& line = shown.history[i];
        ImGui::PlotLines(names[i], line.data(), static_cast<int>(line.size()), 0, "last minute",
                         0.0f, 1.0f, ImVec2(0, 40));
    }
}

}  // namespace

std::unique_ptr<SliderWindow> SliderWindow::open(std::string& error) {
    if (!glfwInit()) {
        error = "cannot open a window (" + glfwProblem() + "); use --headless without a display";
        return nullptr;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    GLFWwindow* window = glfwCreateWindow(480, 480, "Headset emulator", nullptr, nullptr);
    if (window == nullptr) {
        error = "cannot open a window (" + glfwProblem() + "); use --headless without a display";
        glfwTerminate();
        return nullptr;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini litter in the working directory
    ImGui::StyleColorsDark();
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 130");
    return std::unique_ptr<SliderWindow>(new SliderWindow(window));
}

SliderWindow::~SliderWindow() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window_);
    glfwTerminate();
}

int SliderWindow::run(ScoreBoard& board, ScoreDriver* driver, const ScoreServer& server,
                      OscReceiver* osc) {
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    bool playing = driver != nullptr;
    double driverSeconds = 0.0;
    double lastFrame = glfwGetTime();
    const std::string playLabel =
        std::string("Play the ") + (driver != nullptr ? driver->description() : "");

    while (!glfwWindowShouldClose(window_) && stopRequested == 0) {
        // Waiting instead of polling keeps an idle emulator off the CPU.
        glfwWaitEventsTimeout(1.0 / 30.0);
        const double now = glfwGetTime();
        if (playing) {
            driverSeconds += now - lastFrame;
            driver->advance(driverSeconds, board);
        }
        lastFrame = now;

        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("scores", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings);
        ImGui::Text("Serving 127.0.0.1:%u", unsigned{server.port()});
        if (server.enginePort()) {
            ImGui::SameLine();
            ImGui::Text("and local engine :%u", unsigned{*server.enginePort()});
        }
        ImGui::Text("%zu client(s) connected", server.clientCount());
        ImGui::Separator();

        Scores scores = board.get();
        const ScoreName names[] = {ScoreName::Excitement, ScoreName::Engagement,
                                   ScoreName::Valence};
        const char* labels[] = {"Excitement", "Engagement", "Valence"};
        for (int i = 0; i < 3; ++i) {
            if (ImGui::SliderFloat(labels[i], &scoreOf(scores, names[i]), 0.0f, 1.0f, "%.3f")) {
                board.set(names[i], scoreOf(scores, names[i]));
                playing = false;  // the hand on the slider wins over the driver
            }
        }
        if (driver != nullptr) {
            ImGui::Checkbox(playLabel.c_str(), &playing);
        }
        if (osc != nullptr) {
            showOsc(*osc, server);
        }
        ImGui::End();

        ImGui::Render();
        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(window_, &width, &height);
        glViewport(0, 0, width, height);
        glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window_);
    }
    return 0;
}

}  // namespace emulator
