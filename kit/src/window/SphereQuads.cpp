#include "SphereQuads.h"

namespace {

// One quad per instance, corners from gl_VertexID (a 4-vertex strip). With a perspective projection
// the quad is a square through the centre across the cone of rays that touch the sphere, so its
// inscribed circle holds the whole outline (an ellipse off the view axis); with the eye inside (or
// on) a sphere, any pixel may see its far side, so the quad covers the viewport on the near plane.
// Depth clamping is on, so no quad is cut by the near or far plane. ORTHO: view-aligned squares of
// the radius. WHOLE: every sphere that can show lies wholly between the near and far planes
// (spheres too big for a point), so only the near hit counts.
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
// point. A miss writes the far depth and no colour, as in the point shader.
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

}  // namespace

SphereQuads::SphereQuads()
    : whole_("sphere quads (in depth range)", kSphereQuadVertex, kSphereQuadFragment,
             "#define WHOLE\n"),
      perspective_("sphere quads", kSphereQuadVertex, kSphereQuadFragment, ""),
      ortho_("sphere quads (orthographic)", kSphereQuadVertex, kSphereQuadFragment,
             "#define ORTHO\n") {}

void SphereQuads::draw(GLuint vertexArray, size_t count, const SphereView& view,
                       const ofMatrix4x4& modelView, const ofMatrix4x4& projection, bool whole) {
    SphereProgram& program = whole ? whole_ : (view.perspective ? perspective_ : ortho_);
    program.use();
    program.set(SphereProgram::kDepth, view.quadDepth, 4);
    program.set(SphereProgram::kModelView, modelView.getPtr(), 16);
    program.set(SphereProgram::kProjection, projection.getPtr(), 16);
    if (view.perspective) {
        program.set(SphereProgram::kInverseProjection, projection.getInverse().getPtr(), 16);
    }
    program.set(SphereProgram::kRadius, &view.eyeRadius, 1);
    const float clipZ[4] = {projection.at(2, 0), projection.at(2, 1), projection.at(2, 2),
                            projection.at(2, 3)};
    const float clipW[4] = {projection.at(3, 0), projection.at(3, 1), projection.at(3, 2),
                            projection.at(3, 3)};
    program.set(SphereProgram::kClipZ, clipZ, 4);
    program.set(SphereProgram::kClipW, clipW, 4);

    // The quads may reach past the near plane; the fragment shader does that clipping.
    glEnable(GL_DEPTH_CLAMP);
    glBindVertexArray(vertexArray);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(count));
    glBindVertexArray(0);
    glDisable(GL_DEPTH_CLAMP);
}
