// A child window at the given place holds a Dear ImGui table, so long texts clip instead of
// spilling over the plots.
#include "latency_view.h"

#include <imgui.h>

namespace emulator::view {

// Lays out the latency title, a five-column table and the notes below it inside a child window,
// using strings that are already formatted. It must run between ImGui::NewFrame and ImGui::Render
// with a parent window open. An area under one pixel either way draws nothing.
void drawLatencyTable(const Rect& area, const std::vector<LatencyRow>& rows,
                      const std::vector<std::string>& notes, ImFont* titleFont) {
    if (area.width < 1.0f || area.height < 1.0f) {
        return;
    }
    ImGui::SetCursorScreenPos({area.x, area.y});
    ImGui::BeginChild("latency", {area.width, area.height}, false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    if (titleFont != nullptr) {
        ImGui::PushFont(titleFont);
    }
    ImGui::TextUnformatted("Latency, ms");
    if (titleFont != nullptr) {
        ImGui::PopFont();
    }
    const ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_PadOuterX;
    // EndTable belongs inside the branch, since it may only follow a BeginTable that returned
    // true; EndChild is due whatever BeginChild returned.
    if (ImGui::BeginTable("stages", 5, flags)) {
        ImGui::TableSetupColumn("stage", ImGuiTableColumnFlags_WidthStretch);
        for (const char* column : {"last", "median", "p99", "worst"}) {
            ImGui::TableSetupColumn(column);
        }
        ImGui::TableHeadersRow();
        for (const LatencyRow& row : rows) {
            ImGui::TableNextRow();
            for (const std::string* cell :
                 {&row.stage, &row.last, &row.median, &row.p99, &row.worst}) {
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(cell->c_str());
            }
        }
        ImGui::EndTable();
    }
    for (const std::string& note : notes) {
        // Passed through "%s" because notes may hold percent signs, as the smoothing text does.
        ImGui::TextWrapped("%s", note.c_str());
    }
    ImGui::EndChild();
}

}  // namespace emulator::view
