#include "Shaders.h"

#include <stdexcept>
#include <string>

namespace shaders {

const char* const kFlatVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uModelViewProjection;
out vec4 vColor;
void main() {
    gl_Position = uModelViewProjection * vec4(aPosition, 1.0);
    vColor = aColor;
}
)";

const char* const kFlatFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vColor;
}
)";

const char* const kTextVertex = R"(#version 330 core
layout(location = 0) in vec4 aCorner;  // xy: window pixel, zw: font texel
uniform vec4 uViewport;                // x, y, width, height in window pixels
out vec2 vTexel;
void main() {
    vec2 ndc = (aCorner.xy - uViewport.xy) / uViewport.zw * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
    vTexel = aCorner.zw;
}
)";

const char* const kTextFragment = R"(#version 330 core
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
const char* const kSphereVertex = R"(#version 330 core
layout(location = 0) in vec3 aCentre;
layout(location = 1) in vec4 aColor;
uniform mat4 uModelView;
uniform mat4 uProjection;
uniform mat4 uInverseProjection;
uniform float uRadius;  // in eye units
uniform bool uPerspective;
out vec3 vPoint;  // eye-space point of the quad under the fragment
flat out vec3 vCentre;
flat out vec4 vColor;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1)) * 2.0 - 1.0;
    vec3 c = (uModelView * vec4(aCentre, 1.0)).xyz;
    vCentre = c;
    vColor = aColor;
    if (!uPerspective) {
        vPoint = c + vec3(corner * uRadius, 0.0);
        gl_Position = uProjection * vec4(vPoint, 1.0);
        return;
    }
    float d2 = dot(c, c);
    float r2 = uRadius * uRadius;
    if (d2 <= r2 * 1.001) {
        // The eye is inside: any pixel may see the sphere's far side.
        vec4 nearPoint = uInverseProjection * vec4(corner, -1.0, 1.0);
        vPoint = nearPoint.xyz / nearPoint.w;
        gl_Position = vec4(corner, 0.0, 1.0);
        return;
    }
    // A square across the cone of rays that touch the sphere, through its centre, so it
    // covers the whole perspective silhouette (an ellipse off the view axis).
    vec3 axis = c * inversesqrt(d2);
    vec3 side = normalize(cross(abs(axis.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0),
                                axis));
    vec3 up = cross(axis, side);
    float extent = uRadius * sqrt(d2 / (d2 - r2));
    vPoint = c + (corner.x * side + corner.y * up) * extent;
    gl_Position = uProjection * vec4(vPoint, 1.0);
}
)";

// Depth clamping is on while this runs, so the quad is never cut by the near or far plane;
// each hit is checked against them here instead.
const char* const kSphereFragment = R"(#version 330 core
in vec3 vPoint;
flat in vec3 vCentre;
flat in vec4 vColor;
uniform float uRadius;
uniform bool uPerspective;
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
    vec3 origin = uPerspective ? vec3(0.0) : vec3(vPoint.xy, 0.0);
    vec3 dir = uPerspective ? normalize(vPoint) : vec3(0.0, 0.0, -1.0);
    // Distance to the centre measured off the ray directly: no cancellation far away.
    vec3 toCentre = vCentre - origin;
    float along = dot(toCentre, dir);
    vec3 offRay = toCentre - along * dir;
    float disc = uRadius * uRadius - dot(offRay, offRay);
    if (disc < 0.0) {
        discard;
    }
    float root = sqrt(disc);
    // The near side, or the far side where the near one is clipped away, as a mesh would be.
    float depth;
    if (!visibleDepth(origin + dir * (along - root), depth) &&
        !visibleDepth(origin + dir * (along + root), depth)) {
        discard;
    }
    gl_FragDepth = depth;
    fragColor = vColor;
}
)";

namespace {
GLuint compile(const char* name, GLenum stage, const char* source) {
    GLuint shader = gl::CreateShader(stage);
    gl::ShaderSource(shader, 1, &source, nullptr);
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

GLuint build(const char* name, const char* vertexSource, const char* fragmentSource) {
    GLuint vertex = compile(name, GL_VERTEX_SHADER, vertexSource);
    GLuint fragment = compile(name, GL_FRAGMENT_SHADER, fragmentSource);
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
