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

// Quad corners come from gl_VertexID (a 4-vertex strip), the sphere from the instance.
// The quad is sized so that a point on it sees the sphere exactly when it lies within the
// quad's inscribed circle, so the fragment shader needs no ray-sphere test of its own.
// Built three ways, since llvmpipe pays for every branch on every fragment:
//   ORTHO       an orthographic projection: view-aligned squares of the radius;
//   EYE_INSIDE  perspective where the eye may be inside some sphere;
//   (neither)   perspective with the eye outside every sphere.
const char* const kSphereVertex = R"(
layout(location = 0) in vec3 aCentre;
layout(location = 1) in vec4 aColor;
uniform mat4 uModelView;
uniform mat4 uProjection;
uniform mat4 uInverseProjection;
uniform float uRadius;  // in eye units
out vec3 vPoint;   // eye-space point of the quad under the fragment
out vec2 vSquare;  // the same point in quad units, -1 to 1 across
flat out vec3 vShape;  // squared centre distance, radius * distance, squared quad half-size
flat out vec3 vCentre;
flat out vec4 vColor;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1)) * 2.0 - 1.0;
    vec3 c = (uModelView * vec4(aCentre, 1.0)).xyz;
    vCentre = c;
    vColor = aColor;
    vSquare = corner;
#ifdef ORTHO
    vShape = vec3(0.0);
    vPoint = c + vec3(corner * uRadius, 0.0);
    gl_Position = uProjection * vec4(vPoint, 1.0);
#else
    float d2 = dot(c, c);
    float r2 = uRadius * uRadius;
#ifdef EYE_INSIDE
    if (d2 <= r2 * 1.001) {
        // Any pixel may see the sphere's far side: cover the viewport, on the near plane.
        vSquare = vec2(0.0);
        vShape = vec3(d2, 0.0, -1.0);
        vec4 nearPoint = uInverseProjection * vec4(corner, -1.0, 1.0);
        vPoint = nearPoint.xyz / nearPoint.w;
        gl_Position = vec4(corner, 0.0, 1.0);
        return;
    }
#endif
    // A square across the cone of rays that touch the sphere, through its centre: its
    // inscribed circle is the whole perspective silhouette (an ellipse off the view axis).
    vec3 axis = c * inversesqrt(d2);
    vec3 side = normalize(cross(abs(axis.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0),
                                axis));
    vec3 up = cross(axis, side);
    float extent2 = r2 * d2 / (d2 - r2);
    vShape = vec3(d2, uRadius * sqrt(d2), extent2);
    vPoint = c + (corner.x * side + corner.y * up) * sqrt(extent2);
    gl_Position = uProjection * vec4(vPoint, 1.0);
#endif
}
)";

// For a quad point p = c + q (q across the axis, |q| = e |vSquare|) the ray through p
// meets the sphere at p (d^2 -+ r d sqrt(1 - |vSquare|^2)) / |p|^2. Depth clamping is on
// while this runs, so the quad is never cut by the near or far plane; each hit is checked
// against them here instead: the near side, or the far side where the near one is clipped
// away, as a mesh would show.
const char* const kSphereFragment = R"(
in vec3 vPoint;
in vec2 vSquare;
flat in vec3 vShape;
flat in vec3 vCentre;
flat in vec4 vColor;
uniform float uRadius;
uniform vec4 uClipZ;  // rows 3 and 4 of the projection
uniform vec4 uClipW;
out vec4 fragColor;

bool visibleDepth(vec3 p, out float depth) {
    vec4 p4 = vec4(p, 1.0);
    float w = dot(uClipW, p4);
    float ndc = dot(uClipZ, p4) / w;
    depth = 0.5 * (gl_DepthRange.diff * ndc + gl_DepthRange.near + gl_DepthRange.far);
    return w > 0.0 && abs(ndc) <= 1.0;
}

void main() {
    float k = 1.0 - dot(vSquare, vSquare);  // 1 in the middle, 0 on the outline
    if (k < 0.0) {
        discard;
    }
    float depth;
    bool seen;
#ifdef ORTHO
    vec3 toFront = vec3(0.0, 0.0, uRadius * sqrt(k));
    seen = visibleDepth(vPoint + toFront, depth) || visibleDepth(vPoint - toFront, depth);
#else
#ifdef EYE_INSIDE
    if (vShape.z < 0.0) {
        // From inside, only the far side lies ahead of the eye.
        vec3 dir = normalize(vPoint);
        float along = dot(vCentre, dir);
        float ahead = along + sqrt(max(uRadius * uRadius - (vShape.x - along * along), 0.0));
        seen = visibleDepth(dir * ahead, depth);
    } else
#endif
    {
        float root = vShape.y * sqrt(k);
        float scale = 1.0 / (vShape.x + vShape.z * (1.0 - k));
        seen = visibleDepth(vPoint * ((vShape.x - root) * scale), depth) ||
               visibleDepth(vPoint * ((vShape.x + root) * scale), depth);
    }
#endif
    if (!seen) {
        discard;
    }
    gl_FragDepth = depth;
    fragColor = vColor;
}
)";

namespace {
GLuint compile(const char* name, GLenum stage, const char* defines, const char* source) {
    GLuint shader = gl::CreateShader(stage);
    const char* parts[] = {"#version 330 core\n", defines, source};
    gl::ShaderSource(shader, 3, parts, nullptr);
    gl::CompileShader(shader);
    GLint ok = GL_FALSE;
    gl::GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[2048] = {};
        gl::GetShaderInfoLog(shader, sizeof log, nullptr, log);
        gl::DeleteShader(shader);
        throw std::runtime_error(std::string(name) + " shader: " + log);
    }
    return shader;
}
}  // namespace

GLuint build(const char* name, const char* vertexSource, const char* fragmentSource,
             const char* defines) {
    GLuint vertex = compile(name, GL_VERTEX_SHADER, defines, vertexSource);
    GLuint fragment = compile(name, GL_FRAGMENT_SHADER, defines, fragmentSource);
    GLuint program = gl::CreateProgram();
    gl::AttachShader(program, vertex);
    gl::AttachShader(program, fragment);
    gl::LinkProgram(program);
    gl::DeleteShader(vertex);
    gl::DeleteShader(fragment);
    GLint ok = GL_FALSE;
    gl::GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[2048] = {};
        gl::GetProgramInfoLog(program, sizeof log, nullptr, log);
        gl::DeleteProgram(program);
        throw std::runtime_error(std::string(name) + " program: " + log);
    }
    return program;
}

}  // namespace shaders
