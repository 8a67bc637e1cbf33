// Axis labels take a column on the left and a line at the bottom; the title a line on top.
#include "score_plot_view.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "imgui_colour.h"
#include "plot_axes.h"

namespace emulator::view {
namespace {

// Paints one score panel from back to front: background, title, value grid, time grid, raw line,
// smoothed line. drawScorePlot builds a single PlotFrame from the space left by the title and the
// labels, and both grids and both histories are mapped through it, so a sample lines up with its
// ticks. Nothing is kept between frames; the histories are read through pointers that must stay
// valid during the call.
constexpr Rgb kPanel = {32, 33, 38};
constexpr Rgb kGrid = {90, 92, 100};
constexpr Rgb kLabel = {190, 190, 195};
constexpr float kSpanSeconds = 60.0f;

void drawPolyline(ImDrawList& draw, const std::vector<Point>& points, ImU32 colour,
                  float thickness) {
    // A single sample makes no line, so a history shows from its second sample on.
    if (points.size() < 2) {
        return;
    }
    std::vector<ImVec2> line;
    line.reserve(points.size());
    for (const Point& p : points) {
        line.push_back(imVec(p));
    }
    draw.AddPolyline(line.data(), static_cast<int>(line.size()), colour, 0, thickness);
}

void drawTitle(ImDrawList& draw, const Rect& area, const ScorePlotData& data, ImFont* font) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %.2f%s", data.title, double{data.smoothedNow},
                  data.hasData ? "" : " held: no data");
    // With a null font the draw list falls back to the current one, so the size has to come from
    // there too.
    const float size = font != nullptr ? font->FontSize : ImGui::GetFontSize();
    draw.AddText(font, size, {area.x + 4.0f, area.y + 2.0f},
                 data.hasData ? packed(data.colour) : packed(kLabel), text);
    std::snprintf(text, sizeof text, "raw %.2f   thin: raw, thick: smoothed", double{data.rawNow});
    const ImVec2 width = ImGui::CalcTextSize(text);
    // Right-aligned, and lowered by the difference in font sizes so that it sits near the bottom
    // of the larger title.
    draw.AddText({area.right() - width.x - 6.0f, area.y + size - ImGui::GetFontSize()},
                 packed(kLabel), text);
}

}  // namespace

void drawScorePlot(ImDrawList& draw, const Rect& area, const ScorePlotData& data,
                   ImFont* titleFont) {
    draw.AddRectFilled({area.x, area.y}, {area.right(), area.bottom()}, packed(kPanel), 6.0f);
    drawTitle(draw, area, data, titleFont);
    const float line = ImGui::GetTextLineHeight();
    const float titleHeight = (titleFont != nullptr ? titleFont->FontSize : line) + 8.0f;
    // "0.75" stands in for the longest label the value grid produces, which has steps of 0.25 or
    // 0.5.
    const float labelWidth = ImGui::CalcTextSize("0.75").x + 10.0f;
    PlotFrame frame;
    frame.firstSecond = -kSpanSeconds;
    frame.area = {area.x + labelWidth, area.y + titleHeight, area.width - labelWidth - 16.0f,
                  area.height - titleHeight - line - 6.0f};
    // A panel too small for a plot keeps its background and title.
    if (frame.area.width < 20.0f || frame.area.height < 20.0f) {
        return;
    }
    // Four intervals give lines at 0, 0.25, 0.5, 0.75 and 1; a plot less than four text lines high
    // gets 0, 0.5 and 1, so the labels don't crowd.
    const int valueIntervals = frame.area.height >= 4.0f * line ? 4 : 2;
    for (const double value : ticksIn(0.0, 1.0, niceTickStep(1.0, valueIntervals))) {
        const Point left = frame.at(frame.firstSecond, value);
        const Point right = frame.at(frame.lastSecond, value);
        draw.AddLine(imVec(left), imVec(right), packed(kGrid, 160), 1.0f);
        char text[16];
        std::snprintf(text, sizeof text, "%g", value);
        const ImVec2 size = ImGui::CalcTextSize(text);
        draw.AddText({left.x - size.x - 5.0f, left.y - size.y / 2.0f}, packed(kLabel), text);
    }
    // A time label takes about five characters; keep them apart by at least twice that.
    const float labelSpace = 2.0f * ImGui::CalcTextSize("-60 s").x;
    // At least 1, because niceTickStep answers 0 intervals with a step of 0 and the axis would
    // lose its ticks. A plot 500 pixels wide with 45-pixel labels allows 5 intervals, which gives
    // a step of 20 s and ticks at -60, -40, -20 and now.
    const int timeIntervals = std::max(1, static_cast<int>(frame.area.width / labelSpace));
    for (const double second :
         ticksIn(frame.firstSecond, frame.lastSecond, niceTickStep(kSpanSeconds, timeIntervals))) {
        const Point top = frame.at(second, 1.0);
        const Point bottom = frame.at(second, 0.0);
        draw.AddLine(imVec(top), imVec(bottom), packed(kGrid, 110), 1.0f);
        const std::string text = timeTickLabel(second);
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        // Centred on its tick, but kept off the value labels and inside the panel.
        const float x =
            std::clamp(bottom.x - size.x / 2.0f, frame.area.x, area.right() - size.x - 2.0f);
        draw.AddText({x, bottom.y + 3.0f}, packed(kLabel), text.c_str());
    }
    // Either history may be null and is then skipped. The raw line is also more transparent, so
    // the smoothed one stands out where they cross.
    if (data.raw != nullptr) {
        drawPolyline(draw, historyLine(frame, *data.raw, data.stepSeconds),
                     packed(data.colour, 110), 1.5f);
    }
    if (data.smoothed != nullptr) {
        drawPolyline(draw, historyLine(frame, *data.smoothed, data.stepSeconds),
                     packed(data.colour), 3.0f);
    }
}

}  // namespace emulator::view
