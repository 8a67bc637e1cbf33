// Thin front end: reads and writes the score board and reads what the OSC receiver and the
// server measured. The server runs regardless.
#include "window_frontend.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "core/program_name.h"
#include "view/contact_level.h"
#include "view/head_view.h"
#include "view/latency_rows.h"
#include "view/latency_view.h"
#include "view/score_plot_view.h"
#include "view/service_layout.h"

namespace emulator {
namespace {

// Runs the emulator's window: open() brings up GLFW, an OpenGL context and Dear ImGui, run()
// redraws the interface until the window closes or a signal arrives, and the destructor takes
// everything down. With an OSC receiver a frame shows the service view, built from one snapshot;
// without one it shows plain sliders and, given a driver, a playback switch. Sliders and driver
// both write to the score board, and touching a slider in the plain view stops the driver.
volatile std::sig_atomic_t stopRequested = 0;

// Sets a flag and no more, since little else is allowed in a signal handler; the loop in run()
// sees it after its wait. Nothing clears the flag, so a later run() in the same process would
// return at once.
void requestStop(int) {
    stopRequested = 1;
}

std::string glfwProblem() {
    const char* description = nullptr;
    glfwGetError(&description);
    return description != nullptr ? description : "unknown GLFW error";
}

// The service window's lettering: a clear sans-serif where the system has one, else Dear
// ImGui's own font at the same size.
constexpr float kTextPixels = 20.0f;
constexpr float kTitlePixels = 30.0f;
constexpr const char* kSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

ImFont* addFont(float pixels) {
    ImGuiIO& io = ImGui::GetIO();
    // Checked first because AddFontFromFileTTF asserts on a file it cannot load.
    if (::access(kSansFont, R_OK) == 0) {
        if (ImFont* font = io.Fonts->AddFontFromFileTTF(kSansFont, pixels)) {
            return font;
        }
    }
    ImFontConfig config;
    config.SizePixels = pixels;
    return io.Fonts->AddFontDefault(&config);
}

// Must keep the order of the labels in showScoreSliders, which indexes both with the same number.
const ScoreName kScoreOrder[] = {ScoreName::Excitement, ScoreName::Engagement, ScoreName::Valence};

void showScoreSliders(ScoreBoard& board, bool& playing) {
    // The sliders edit a local copy, and just the score that was moved is written back, so the
    // other two are not overwritten with values read earlier.
    Scores scores = board.get();
    const char* labels[] = {"Excitement", "Engagement", "Valence"};
    for (int i = 0; i < 3; ++i) {
        if (ImGui::SliderFloat(labels[i], &scoreOf(scores, kScoreOrder[i]), 0.0f, 1.0f, "%.3f")) {
            board.set(kScoreOrder[i], scoreOf(scores, kScoreOrder[i]));
            playing = false;  // the hand on the slider wins over the driver
        }
    }
}

// The service window's controls: where it serves, the sliders (which hold while OSC has no
// data), the OSC status and the baseline recording.
void showServiceControls(const view::Rect& area, ScoreBoard& board, const ScoreServer& server,
                         OscReceiver& osc, const OscSnapshot& shown) {
    ImGui::SetCursorScreenPos({area.x, area.y});
    ImGui::BeginChild("controls", {area.width, area.height}, false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const std::string engine =
        server.enginePort() ? " and local engine :" + std::to_string(*server.enginePort()) : "";
    ImGui::Text("Serving 127.0.0.1:%u%s, %zu client(s)", unsigned{server.port()}, engine.c_str(),
                server.clientCount());
    ImGui::PushItemWidth(area.width * 0.6f);
    // There is no playback switch in this view, so the flag showScoreSliders clears is thrown
    // away.
    bool unusedPlaying = false;
    showScoreSliders(board, unusedPlaying);
    ImGui::PopItemWidth();
    ImGui::Text("OSC udp :%u  %s", unsigned{osc.port()}, shown.status.c_str());
    // A negative age means no message has been read, so there is no time to show.
    if (shown.secondsSinceMessage < 0.0) {
        ImGui::Text("%.0f messages/s, %zu dropped, none read yet", shown.messagesPerSecond,
                    shown.drops.total());
    } else {
        ImGui::Text("%.0f messages/s, %zu dropped, last %.0f ms ago", shown.messagesPerSecond,
                    shown.drops.total(), shown.secondsSinceMessage * 1000.0);
    }
    // A resting baseline from here, as the calibrate command and --osc-calibrate do.
    static char profileFile[256] = "resting-baseline.profile";
    ImGui::PushItemWidth(area.width * 0.6f);
    // InputText edits the buffer in place and the size limits it to 255 characters plus the
    // terminator. The buffer is static so that the typed name survives from frame to frame.
    ImGui::InputText("profile file", profileFile, sizeof profileFile);
    ImGui::PopItemWidth();
    if (ImGui::Button("Record a resting baseline (60 s)")) {
        // An empty string means the recording was accepted; otherwise the reason goes to stderr
        // and the window carries on.
        const std::string problem = osc.recordBaseline(60.0, profileFile);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", programName(), problem.c_str());
        }
    }
    ImGui::EndChild();
}

void showService(ScoreBoard& board, const ScoreServer& server, OscReceiver& osc,
                 view::CountRate& sendRate, ImFont* titleFont) {
    // Taken once per frame so that the status, contacts, plots and table agree. The plots point
    // into its histories, so it has to outlive the drawing below.
    const OscSnapshot shown = osc.snapshot();
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    // The row height passed is that of a framed widget with its spacing, not of bare text, because
    // the controls include sliders, an input field and a button.
    const view::ServiceLayout layout =
        view::serviceLayout(size.x, size.y, ImGui::GetFrameHeightWithSpacing());
    showServiceControls(layout.controls, board, server, osc, shown);

    // Fetched after the controls' child window has ended, so it is the list of the enclosing
    // window and the head and plots are not clipped to the controls.
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    std::array<view::ContactLevel, 4> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = view::contactLevel(shown.contact[i], shown.secondsSinceMessage);
    }
    view::drawContactHead(draw, layout.head, levels, titleFont);

    // Both arrays follow the order of kScoreTitles, kScoreColours and layout.plots, as the loop
    // uses one index for them all.
    const float rawNow[] = {shown.latest.excitement, shown.latest.engagement, shown.latest.valence};
    const float smoothedNow[] = {shown.smoothed.excitement, shown.smoothed.engagement,
                                 shown.smoothed.valence};
    for (std::size_t i = 0; i < 3; ++i) {
        view::ScorePlotData plot;
        plot.title = view::kScoreTitles[i];
        plot.colour = view::kScoreColours[i];
        plot.raw = &shown.rawHistory[i];
        plot.smoothed = &shown.history[i];
        plot.rawNow = rawNow[i];
        plot.smoothedNow = smoothedNow[i];
        plot.hasData = shown.hasData[i];
        plot.stepSeconds = kHistoryStepSeconds;
        view::drawScorePlot(draw, layout.plots[i], plot, titleFont);
    }

    const DeliveryDelay delivery = server.deliveryDelay();
    // The sample count serves as a running total of sent states. sendRate belongs to run() because
    // it has to remember the start of its window across frames.
    const double statesPerSecond = sendRate.update(glfwGetTime(), delivery.samples);
    view::drawLatencyTable(
        layout.latency, view::latencyRows(shown, delivery),
        {view::sendRateText(statesPerSecond), view::messageRateText(shown.messagesPerSecond),
         view::smoothingText(shown.smoothingSeconds)},
        titleFont);
}

void showSliders(ScoreBoard& board, ScoreDriver* driver, const ScoreServer& server, bool& playing,
                 const std::string& playLabel) {
    ImGui::Text("Serving 127.0.0.1:%u", unsigned{server.port()});
    if (server.enginePort()) {
        ImGui::SameLine();
        ImGui::Text("and local engine :%u", unsigned{*server.enginePort()});
    }
    ImGui::Text("%zu client(s) connected", server.clientCount());
    ImGui::Separator();
    // Drawn before the checkbox, so a moved slider clears playing in time for the box to show it
    // in the same frame.
    showScoreSliders(board, playing);
    if (driver != nullptr) {
        ImGui::Checkbox(playLabel.c_str(), &playing);
    }
}

}  // namespace

// On failure returns null with the reason in error; on success the caller owns the window, and
// destroying it shuts GLFW down.
std::unique_ptr<SliderWindow> SliderWindow::open(std::string& error, bool withOsc) {
    if (!glfwInit()) {
        error = "cannot open a window (" + glfwProblem() + "); use --headless without a display";
        return nullptr;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    GLFWwindow* window = withOsc ? glfwCreateWindow(1000, 740, "Headset service", nullptr, nullptr)
                                 : glfwCreateWindow(480, 480, "Headset emulator", nullptr, nullptr);
    if (window == nullptr) {
        // The description is read before glfwTerminate because GLFW keeps that string valid only
        // until then.
        error = "cannot open a window (" + glfwProblem() + "); use --headless without a display";
        glfwTerminate();
        return nullptr;
    }
    // The context must be current before the swap interval is set and before the OpenGL backend
    // starts.
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini litter in the working directory
    ImGui::StyleColorsDark();
    // The destructor shuts down both backends, so no early return may be added between here and
    // their initialisation.
    std::unique_ptr<SliderWindow> opened(new SliderWindow(window));
    if (withOsc) {
        addFont(kTextPixels);  // the first font added is the default
        opened->titleFont_ = addFont(kTitlePixels);
    }
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    // GLSL 1.30 goes with the OpenGL 3.0 context requested above; change the two together.
    ImGui_ImplOpenGL3_Init("#version 130");
    return opened;
}

// Tears down in reverse: the backends still need the ImGui context and the OpenGL context, and the
// window must go before GLFW itself.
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
    // True only while there is a driver: it starts that way, and the checkbox that can set it
    // again is shown only with one. The unchecked driver->advance below relies on it.
    bool playing = driver != nullptr;
    double driverSeconds = 0.0;
    double lastFrame = glfwGetTime();
    const std::string playLabel =
        std::string("Play the ") + (driver != nullptr ? driver->description() : "");
    view::CountRate sendRate;

    while (!glfwWindowShouldClose(window_) && stopRequested == 0) {
        // Waiting instead of polling keeps an idle emulator off the CPU.
        glfwWaitEventsTimeout(1.0 / 30.0);
        const double now = glfwGetTime();
        if (playing) {
            driverSeconds += now - lastFrame;
            // Runs before the frame is built, so the sliders show the driver's new values at once.
            driver->advance(driverSeconds, board);
        }
        // Updated while paused too, so a pause is not counted: stopped at 4 s and resumed 10 s
        // later, the driver goes on from 4 s.
        lastFrame = now;

        // The backends go first, as the GLFW one supplies the display size, time and input that
        // ImGui::NewFrame works with.
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("scores", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings);
        if (osc != nullptr) {
            showService(board, server, *osc, sendRate, titleFont_);
        } else {
            showSliders(board, driver, server, playing, playLabel);
        }
        ImGui::End();

        ImGui::Render();
        int width = 0;
        int height = 0;
        // Asked for in pixels, since on high-density displays the framebuffer can be larger than
        // the window size.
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
