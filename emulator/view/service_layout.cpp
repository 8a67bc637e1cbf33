// Proportions first, then what text needs: the head column takes two fifths of the width,
// the controls exactly their lines.
#include "service_layout.h"

#include <algorithm>

namespace emulator::view {
namespace {

constexpr float kMargin = 10.0f;

Rect clampedRect(float x, float y, float width, float height) {
    return {x, y, std::max(0.0f, width), std::max(0.0f, height)};
}

}  // namespace

ServiceLayout serviceLayout(float width, float height, float lineHeight) {
    width = std::max(0.0f, width);
    height = std::max(0.0f, height);
    lineHeight = std::max(0.0f, lineHeight);
    ServiceLayout layout;
    const float inner = std::max(0.0f, height - 2.0f * kMargin);
    const float leftWidth = std::max(0.0f, std::min(0.4f * width, width - 3.0f * kMargin));
    // The head gets what a square of the column's width needs, leaving the latency table at
    // least a title and six rows.
    const float latencyMinimum = 8.0f * lineHeight;
    const float headHeight = std::clamp(inner - kMargin - latencyMinimum, 0.0f, 1.08f * leftWidth);
    layout.head = clampedRect(kMargin, kMargin, leftWidth, headHeight);
    const float latencyTop = layout.head.bottom() + kMargin;
    layout.latency = clampedRect(kMargin, latencyTop, leftWidth, height - kMargin - latencyTop);

    const float rightX = layout.head.right() + kMargin;
    const float rightWidth = width - kMargin - rightX;
    const float controlsHeight = std::min(inner, kControlLines * lineHeight);
    layout.controls = clampedRect(rightX, kMargin, rightWidth, controlsHeight);
    const float plotsTop = layout.controls.bottom() + kMargin;
    const float plotHeight = (height - kMargin - plotsTop - 2.0f * kMargin) / 3.0f;
    for (std::size_t i = 0; i < layout.plots.size(); ++i) {
        const float top = plotsTop + static_cast<float>(i) * (std::max(0.0f, plotHeight) + kMargin);
        layout.plots[i] = clampedRect(rightX, top, rightWidth, plotHeight);
    }
    return layout;
}

}  // namespace emulator::view
