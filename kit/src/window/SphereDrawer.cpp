#include "SphereDrawer.h"

#include <cmath>
#include <cstddef>

#include "Shaders.h"

namespace {
constexpr GLuint kCentreAttribute = 0;
constexpr GLuint kColorAttribute = 1;
static_assert(sizeof(ofSphereInstance) == 16 && offsetof(ofSphereInstance, rgba) == 12,
              "instances are uploaded as they lie in memory");

// Whether the eye is inside (or within 1% of) any sphere of the set; the shaders for the
// usual case leave that out. A scan of 100,000 centres takes well under a millisecond.
bool eyeInsideAny(const ofSphereInstances& spheres, const ofMatrix4x4& modelView) {
    const ofVec3f eye = modelView.getInverse().transformPoint({0, 0, 0});
    const float limit = spheres.getRadius() * spheres.getRadius() * 1.0201f;
    const ofSphereInstance* s = spheres.data();
    for (size_t i = 0, n = spheres.size(); i < n; ++i) {
        if ((s[i].centre - eye).lengthSquared() <= limit) {
            return true;
        }
    }
    return false;
}

// Uniform scale of the model-view, so the radius is right in eye units.
float eyeScale(const ofMatrix4x4& m) {
    float det = m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
                m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
                m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
    return std::cbrt(std::fabs(det));
}
}  // namespace

SphereDrawer::Set::~Set() {
    if (vertexArray != 0) {
        gl::DeleteVertexArrays(1, &vertexArray);
    }
}

SphereDrawer::Program::Program(const char* name, const char* defines) {
    id = shaders::build(name, shaders::kSphereVertex, shaders::kSphereFragment, defines);
    modelView = gl::GetUniformLocation(id, "uModelView");
    projection = gl::GetUniformLocation(id, "uProjection");
    inverseProjection = gl::GetUniformLocation(id, "uInverseProjection");
    radius = gl::GetUniformLocation(id, "uRadius");
    clipZ = gl::GetUniformLocation(id, "uClipZ");
    clipW = gl::GetUniformLocation(id, "uClipW");
}

SphereDrawer::Program::~Program() {
    gl::DeleteProgram(id);
}

SphereDrawer::SphereDrawer(ofGLUploadStats& stats)
    : stats_(stats),
      outside_("sphere", ""),
      eyeInside_("sphere (eye inside)", "#define EYE_INSIDE\n"),
      ortho_("sphere (orthographic)", "#define ORTHO\n") {}

void SphereDrawer::update(Set& set, const ofSphereInstances& spheres) {
    const size_t count = spheres.size();
    if (count == set.count && set.vertexArray != 0) {
        return;
    }
    // A set never shrinks; if one ever did, sending it whole is still right.
    const size_t kept = count < set.count ? 0 : set.count;
    bool replaced = set.instances.write(kept * sizeof(ofSphereInstance), spheres.data() + kept,
                                        (count - kept) * sizeof(ofSphereInstance));
    stats_.sphereInstancesSent += count - kept;
    set.count = count;
    if (set.vertexArray == 0) {
        gl::GenVertexArrays(1, &set.vertexArray);
        replaced = true;
    }
    if (replaced) {
        gl::BindVertexArray(set.vertexArray);
        gl::BindBuffer(GL_ARRAY_BUFFER, set.instances.id());
        gl::VertexAttribPointer(kCentreAttribute, 3, GL_FLOAT, GL_FALSE, sizeof(ofSphereInstance),
                                nullptr);
        gl::VertexAttribPointer(kColorAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE,
                                sizeof(ofSphereInstance),
                                reinterpret_cast<const void*>(offsetof(ofSphereInstance, rgba)));
        for (GLuint attribute : {kCentreAttribute, kColorAttribute}) {
            gl::EnableVertexAttribArray(attribute);
            gl::VertexAttribDivisor(attribute, 1);
        }
        gl::BindVertexArray(0);
    }
}

void SphereDrawer::draw(const ofSphereInstances& spheres, const ofMatrix4x4& modelView,
                        const ofMatrix4x4& projection) {
    if (spheres.size() == 0) {
        return;
    }
    Set& set = sets_.try_emplace(spheres.getId()).first->second;
    update(set, spheres);

    const bool perspective = projection.at(3, 2) != 0.f;
    const Program& program =
        !perspective ? ortho_ : (eyeInsideAny(spheres, modelView) ? eyeInside_ : outside_);
    gl::UseProgram(program.id);
    gl::UniformMatrix4fv(program.modelView, 1, GL_FALSE, modelView.getPtr());
    gl::UniformMatrix4fv(program.projection, 1, GL_FALSE, projection.getPtr());
    if (&program == &eyeInside_) {
        gl::UniformMatrix4fv(program.inverseProjection, 1, GL_FALSE,
                             projection.getInverse().getPtr());
    }
    gl::Uniform1f(program.radius, spheres.getRadius() * eyeScale(modelView));
    gl::Uniform4f(program.clipZ, projection.at(2, 0), projection.at(2, 1), projection.at(2, 2),
                  projection.at(2, 3));
    gl::Uniform4f(program.clipW, projection.at(3, 0), projection.at(3, 1), projection.at(3, 2),
                  projection.at(3, 3));

    // The quads may reach past the near plane; the fragment shader does that clipping.
    glEnable(GL_DEPTH_CLAMP);
    gl::BindVertexArray(set.vertexArray);
    gl::DrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(set.count));
    gl::BindVertexArray(0);
    glDisable(GL_DEPTH_CLAMP);
}
