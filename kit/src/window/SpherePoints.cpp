#include "SpherePoints.h"

namespace {

// One point per sphere, a window-aligned square over its outline. The sphere drawer uses
// points only when every sphere of the set that can show lies wholly between the near and
// far planes and fits the largest point (it checks on the CPU, with margin), so the shader
// needs no clipping cases. The square is clipped to the viewport first: GL drops
// a point whose centre is outside the view, however much of it would show.
const char* const kSpherePointVertex = R"(
layout(location = 0) in vec3 aCentre;
layout(location = 1) in vec4 aColor;
uniform mat4 uModelView;
uniform float uRadius;        // in eye units
uniform vec4 uSlopeToWindow;  // window pixel = slope * xy + zw, slope = eye (x, y) / -z
uniform vec4 uViewportRect;   // x0, y0, x1, y1 in window pixels
uniform vec4 uWindowToNdc;    // ndc = window pixel * xy + zw
uniform vec4 uWindowToRay;    // eye ray (x, y, -1) through a window pixel: pixel * xy + zw
uniform vec4 uDepth;          // window depth = x + y / (-z); z, w: near and far -z
flat out vec4 vRay;     // ray at point coordinate (0, 0), and its change across the point
flat out vec4 vSphere;  // b = ray . centre at (0, 0), its change, |c|^2 - r^2
flat out vec2 vDepth;   // depth = x + (b + sqrt(disc)) * y
flat out vec4 vColor;
void main() {
    vec3 c = (uModelView * vec4(aCentre, 1.0)).xyz;
    float w = -c.z;
    float r2 = uRadius * uRadius;
    float wr = w * w - r2;
    // The tangent lines from the eye in the x-z and y-z planes bound the outline.
    vec2 middle = c.xy * (w / wr);
    vec2 halfSize = sqrt(r2 * (c.xy * c.xy + wr)) / wr;
    vec2 a = (middle - halfSize) * uSlopeToWindow.xy + uSlopeToWindow.zw;
    vec2 b = (middle + halfSize) * uSlopeToWindow.xy + uSlopeToWindow.zw;
    vec2 low = max(min(a, b), uViewportRect.xy);
    vec2 high = min(max(a, b), uViewportRect.zw);
    vec2 centre = (low + high) * 0.5;
    float size = max(high.x - low.x, high.y - low.y) + 0.25;
    bool shown = all(lessThan(low, high)) && w - uRadius > uDepth.z && w - uRadius < uDepth.w;

    // Point coordinates run from the upper-left corner, y downwards.
    vec2 corner = centre + vec2(-0.5, 0.5) * size;
    vec2 ray = corner * uWindowToRay.xy + uWindowToRay.zw;
    vec2 step = vec2(size, -size) * uWindowToRay.xy;
    float q = dot(c, c) - r2;
    vRay = vec4(ray, step);
    vSphere = vec4(dot(ray, c.xy) + w, step * c.xy, q);
    vDepth = vec2(uDepth.x, uDepth.y / q);
    vColor = aColor;
    gl_Position = shown ? vec4(centre * uWindowToNdc.xy + uWindowToNdc.zw, 0.0, 1.0)
                        : vec4(2.0, 2.0, 2.0, 1.0);
    gl_PointSize = size;
}
)";

// The ray d = (x, y, -1) meets the sphere where t^2 a - 2 t b + q = 0 (a = d.d, b = d.c,
// q = c.c - r^2); the near root t = q / (b + sqrt(disc)) gives the depth without a
// division. A miss writes the far depth and no colour instead of discarding, which
// llvmpipe makes dear: with GL_LESS (the renderer never changes it) the far depth always
// fails, and with the depth test off, alpha 0 under the renderer's blending leaves the
// pixel as it was. On a miss sqrt(disc) is NaN, but the selects drop it.
const char* const kSpherePointFragment = R"(
flat in vec4 vRay;
flat in vec4 vSphere;
flat in vec2 vDepth;
flat in vec4 vColor;
out vec4 fragColor;
void main() {
    vec2 p = gl_PointCoord;
    vec2 d = vRay.xy + p * vRay.zw;
    float b = vSphere.x + dot(p, vSphere.yz);
    float disc = b * b - vSphere.w * (1.0 + dot(d, d));
    bool hit = disc >= 0.0;
    gl_FragDepth = hit ? vDepth.x + (b + sqrt(disc)) * vDepth.y : 1.0;
    fragColor = vec4(vColor.rgb, hit ? vColor.a : 0.0);
}
)";

}  // namespace

SpherePoints::SpherePoints()
    : program_("sphere points", kSpherePointVertex, kSpherePointFragment, "") {
    float range[2] = {1, 1};
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
    maxSize_ = range[1];
    glEnable(GL_PROGRAM_POINT_SIZE);
}

SpherePoints::~SpherePoints() = default;

void SpherePoints::draw(GLuint vertexArray, size_t count, GLuint indices, const SphereView& view,
                        const ofMatrix4x4& modelView) {
    program_.use();
    program_.set(SphereProgram::kModelView, modelView.getPtr(), 16);
    program_.set(SphereProgram::kRadius, &view.eyeRadius, 1);
    program_.set(SphereProgram::kSlopeToWindow, view.slopeToWindow, 4);
    program_.set(SphereProgram::kViewportRect, view.viewportRect, 4);
    program_.set(SphereProgram::kWindowToNdc, view.windowToNdc, 4);
    program_.set(SphereProgram::kWindowToRay, view.windowToRay, 4);
    program_.set(SphereProgram::kDepth, view.depth, 4);
    glBindVertexArray(vertexArray);
    if (indices != 0) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        glDrawElements(GL_POINTS, static_cast<GLsizei>(count), GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
    }
    glBindVertexArray(0);
}
