#include "Shaders.h"

#include <stdexcept>
#include <string>

namespace shaders {

const char* const kFlatVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uModelViewProjection;
out vec4 vColor;
void main() {
    gl_Position = uModelViewProjection * vec4(aPosition, 1.0);
    vColor = aColor;
}
)";

const char* const kFlatFragment = R"(
in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vColor;
}
)";

const char* const kTextVertex = R"(
layout(location = 0) in vec4 aCorner;  // xy: window pixel, zw: font texel
uniform vec4 uViewport;                // x, y, width, height in window pixels
out vec2 vTexel;
void main() {
    vec2 ndc = (aCorner.xy - uViewport.xy) / uViewport.zw * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
    vTexel = aCorner.zw;
}
)";

const char* const kTextFragment = R"(
in vec2 vTexel;
uniform sampler2D uFont;
uniform vec4 uColor;
out vec4 fragColor;
void main() {
    if (texelFetch(uFont, ivec2(vTexel), 0).r < 0.5) {
        discard;
    }
    fragColor = uColor;
}
)";

// Points, the usual way: one per sphere, a window-aligned square over its outline. The
// drawer uses them only when every sphere of the set that can show lies wholly between the
// near and far planes and fits the largest point (it checks on the CPU, with margin), so
// the shader needs no clipping cases. The square is clipped to the viewport first: GL drops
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

// Quads, for every other case: one per instance, corners from gl_VertexID (a 4-vertex
// strip). With a perspective projection the quad is a square through the centre across
// the cone of rays that touch the sphere, so its inscribed circle holds the whole outline
// (an ellipse off the view axis); with the eye inside (or on) a sphere, any pixel may see
// its far side, so the quad covers the viewport on the near plane. Depth clamping is on,
// so no quad is cut by the near or far plane. ORTHO: view-aligned squares of the radius.
// WHOLE: every sphere that can show lies wholly between the near and far planes (spheres
// too big for a point), so only the near hit counts.
const char* const kSphereQuadVertex = R"(
layout(location = 0) in vec3 aCentre;
layout(location = 1) in vec4 aColor;
uniform mat4 uModelView;
uniform mat4 uProjection;
uniform mat4 uInverseProjection;
uniform float uRadius;  // in eye units
out vec3 vPoint;  // eye-space point of the quad under the fragment
#ifdef ORTHO
out vec2 vSquare;  // the same point in quad units, -1 to 1 across
#endif
flat out vec4 vSphere;  // eye-space centre, |c|^2 - r^2
flat out vec4 vColor;
#ifdef WHOLE
uniform vec4 uDepth;  // depth = x + y * gl_FragCoord.w / (near root along vPoint)
flat out vec2 vDepth;
#endif
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1)) * 2.0 - 1.0;
    vec3 c = (uModelView * vec4(aCentre, 1.0)).xyz;
    float d2 = dot(c, c);
    float r2 = uRadius * uRadius;
    vSphere = vec4(c, d2 - r2);
    vColor = aColor;
#ifdef WHOLE
    vDepth = vec2(uDepth.x, uDepth.y / (d2 - r2));
#endif
#ifdef ORTHO
    vSquare = corner;
    vPoint = c + vec3(corner * uRadius, 0.0);
    gl_Position = uProjection * vec4(vPoint, 1.0);
#else
    if (d2 <= r2 * 1.001) {
        vec4 nearPoint = uInverseProjection * vec4(corner, -1.0, 1.0);
        vPoint = nearPoint.xyz / nearPoint.w;
        gl_Position = vec4(corner, 0.0, 1.0);
        return;
    }
    vec3 axis = c * inversesqrt(d2);
    vec3 side = normalize(cross(abs(axis.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0),
                                axis));
    vec3 up = cross(axis, side);
    float extent = sqrt(r2 * d2 / (d2 - r2));
    vPoint = c + (corner.x * side + corner.y * up) * extent;
    gl_Position = uProjection * vec4(vPoint, 1.0);
#endif
}
)";

// Perspective: the ray through the quad point p meets the sphere at p s for the roots of
// s^2 a - 2 s b + q = 0; the near one (negative with the eye inside) is shown if it lies
// between the near and far planes, else the far one, as a mesh would show. WHOLE: the
// near root q / (b + sqrt(disc)) always shows, and gl_FragCoord.w (1 / clip w of p) turns
// it into a depth without a division. ORTHO: the ray runs along -z through the quad
// point. Misses as for points.
const char* const kSphereQuadFragment = R"(
in vec3 vPoint;
#ifdef ORTHO
in vec2 vSquare;
#endif
flat in vec4 vSphere;
flat in vec4 vColor;
#ifdef WHOLE
flat in vec2 vDepth;
#endif
uniform float uRadius;
uniform vec4 uClipZ;  // rows 3 and 4 of the projection
uniform vec4 uClipW;
out vec4 fragColor;

bool visibleDepth(vec3 p, out float ndc) {
    vec4 p4 = vec4(p, 1.0);
    float w = dot(uClipW, p4);
    ndc = dot(uClipZ, p4) / w;
    return w > 0.0 && abs(ndc) <= 1.0;
}

float windowDepth(float ndc) {
    return 0.5 * (gl_DepthRange.diff * ndc + gl_DepthRange.near + gl_DepthRange.far);
}

void main() {
    float depth;
    bool hit;
#if defined(ORTHO)
    float k = 1.0 - dot(vSquare, vSquare);  // 1 in the middle, 0 on the outline
    vec3 toFront = vec3(0.0, 0.0, uRadius * sqrt(k));
    float ndc;
    hit = k >= 0.0 && (visibleDepth(vPoint + toFront, ndc) || visibleDepth(vPoint - toFront, ndc));
    depth = windowDepth(ndc);
#elif defined(WHOLE)
    vec3 p = vPoint;
    float b = dot(p, vSphere.xyz);
    float disc = b * b - dot(p, p) * vSphere.w;
    hit = disc >= 0.0;
    depth = vDepth.x + (b + sqrt(disc)) * vDepth.y * gl_FragCoord.w;
#else
    vec3 p = vPoint;
    float a = dot(p, p);
    float b = dot(p, vSphere.xyz);
    float disc = b * b - a * vSphere.w;
    float root = b + sqrt(disc);
    float nearNdc, farNdc;
    bool nearSeen = visibleDepth(p * (vSphere.w / root), nearNdc);
    bool farSeen = visibleDepth(p * (root / a), farNdc);
    hit = disc >= 0.0 && (nearSeen || farSeen);
    depth = windowDepth(nearSeen ? nearNdc : farNdc);
#endif
    gl_FragDepth = hit ? depth : 1.0;
    fragColor = vec4(vColor.rgb, hit ? vColor.a : 0.0);
}
)";

namespace {
GLuint compile(const char* name, GLenum stage, const char* defines, const char* source) {
    GLuint shader = glCreateShader(stage);
    const char* parts[] = {"#version 330 core\n", defines, source};
    glShaderSource(shader, 3, parts, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        glDeleteShader(shader);
        throw std::runtime_error(std::string(name) + " shader: " + log);
    }
    return shader;
}
}  // namespace

GLuint build(const char* name, const char* vertexSource, const char* fragmentSource,
             const char* defines) {
    GLuint vertex = compile(name, GL_VERTEX_SHADER, defines, vertexSource);
    GLuint fragment = compile(name, GL_FRAGMENT_SHADER, defines, fragmentSource);
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        glDeleteProgram(program);
        throw std::runtime_error(std::string(name) + " program: " + log);
    }
    return program;
}

}  // namespace shaders
