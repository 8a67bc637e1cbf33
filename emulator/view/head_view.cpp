// The outline is a circle with a nose and two ears; each sensor a disc in its contact colour
// with its name and the level in words under it.
#include "head_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "head_geometry.h"
#include "imgui_colour.h"

namespace emulator::view {
namespace {

// Draws the contact picture straight into a draw list and keeps no state between frames. The
// title, when a font is given, takes a strip off the top; headShapeIn fits the head into what
// remains, drawOutline strokes it, and the sensor discs and labels go on top. Sensors, names and
// levels are matched by index, so the caller must pass levels in kSensorNames order.
constexpr Rgb kOutline = {200, 200, 205};
constexpr Rgb kText = {235, 235, 235};
constexpr float kPi = 3.14159265f;

void drawOutline(ImDrawList& draw, const HeadShape& head) {
    const float r = head.radius;
    const ImVec2 c = imVec(head.centre);
    // Scales with the head but never drops below 2 pixels: r = 100 gives 2.5, and from r = 80 down
    // it stays at 2.
    const float thickness = std::max(2.0f, 0.025f * r);
    draw.AddCircle(c, r, packed(kOutline), 64, thickness);
    // The nose points to the top of the picture: the wearer faces up.
    const ImVec2 nose[] = {{c.x - 0.16f * r, c.y - 0.985f * r},
                           {c.x, c.y - 1.17f * r},
                           {c.x + 0.16f * r, c.y - 0.985f * r}};
    draw.AddPolyline(nose, 3, packed(kOutline), 0, thickness);
    for (const float side : {-1.0f, 1.0f}) {
        const ImVec2 ear = {c.x + side * 1.0f * r, c.y};
        // With y pointing down, angles grow clockwise on screen. The left ear runs from its bottom
        // through its left side to its top, the right ear from top through right to bottom, so
        // both bulge outwards.
        const float start = side < 0.0f ? 0.5f * kPi : -0.5f * kPi;
        draw.PathArcTo(ear, 0.14f * r, start, start + kPi, 16);
        // PathStroke also empties the path; without it inside the loop the second ear would be
        // joined to the first.
        draw.PathStroke(packed(kOutline), 0, thickness);
    }
}

}  // namespace

void drawContactHead(ImDrawList& draw, const Rect& area, const std::array<ContactLevel, 4>& levels,
                     ImFont* titleFont) {
    const float titleHeight = titleFont != nullptr ? titleFont->FontSize + 6.0f : 0.0f;
    if (titleFont != nullptr) {
        draw.AddText(titleFont, titleFont->FontSize, {area.x, area.y}, packed(kText),
                     "Sensor contact");
    }
    const HeadShape head = headShapeIn(
        {area.x, area.y + titleHeight, area.width, std::max(0.0f, area.height - titleHeight)});
    // The title is already drawn, so a tiny area still shows that much.
    if (head.radius < 8.0f) {
        return;
    }
    drawOutline(draw, head);
    const float lineHeight = ImGui::GetTextLineHeight();
    for (std::size_t i = 0; i < head.sensors.size(); ++i) {
        const ImVec2 at = imVec(head.sensors[i]);
        draw.AddCircleFilled(at, head.sensorRadius, packed(contactColour(levels[i])), 32);
        draw.AddCircle(at, head.sensorRadius, IM_COL32(20, 20, 24, 255), 32, 2.0f);
        const std::string label = std::string(kSensorNames[i]) + " " + contactWord(levels[i]);
        const ImVec2 size = ImGui::CalcTextSize(label.c_str());
        const float below = at.y + head.sensorRadius + 2.0f;
        const float left = std::clamp(at.x - size.x / 2.0f, area.x, area.right() - size.x);
        // Near the bottom edge the label is lifted until its whole line fits, even if it then
        // covers part of the disc.
        draw.AddText({left, std::min(below, area.bottom() - lineHeight)}, packed(kText),
                     label.c_str());
    }
}

}  // namespace emulator::view
