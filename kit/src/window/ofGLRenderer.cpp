/*
 * Implements the renderer by sharing the work out: meshes go through a cache, sphere sets and text
 * to their own drawers, and simple shapes are streamed from here. Meshes and shapes use one flat
 * program, bound anew for each draw because the other drawers bind their own. Impl holds the state
 * they share, above all the viewport in both top-left and bottom-left form and the depth test
 * setting. The framebuffer height has to be known before setViewport, which uses it to convert
 * between the two.
 */
#include "ofGLRenderer.h"

#include <epoxy/gl.h>

#include "MeshCache.h"
#include "ShaderBuild.h"
#include "SphereDrawer.h"
#include "TextDrawer.h"

namespace {
// These must match the layout locations in the flat vertex shader.
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kColorAttribute = 1;

// Meshes and shapes: positions through one matrix, colour per vertex or constant.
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
}  // namespace

// Owns the OpenGL objects, so it has to be built and destroyed with the context current. Copying
// is disabled because two owners would delete the same names.
struct ofGLRenderer::Impl {
    Impl() : meshes(stats), spheres(stats) {
        flatProgram = buildShaderProgram("flat", kFlatVertex, kFlatFragment);
        flatMatrix = glGetUniformLocation(flatProgram, "uModelViewProjection");
        glGenVertexArrays(1, &shapeArray);
        glGenBuffers(1, &shapeBuffer);
        glBindVertexArray(shapeArray);
        glBindBuffer(GL_ARRAY_BUFFER, shapeBuffer);
        // Only positions are enabled in this array; the colour attribute stays off, so drawShape
        // supplies it as one constant value.
        glVertexAttribPointer(kPositionAttribute, 3, GL_FLOAT, GL_FALSE, sizeof(ofVec3f), nullptr);
        glEnableVertexAttribArray(kPositionAttribute);
        glBindVertexArray(0);
    }
    ~Impl() {
        glDeleteBuffers(1, &shapeBuffer);
        glDeleteVertexArrays(1, &shapeArray);
        glDeleteProgram(flatProgram);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void useFlat(const ofMatrix4x4& modelViewProjection) const {
        glUseProgram(flatProgram);
        glUniformMatrix4fv(flatMatrix, 1, GL_FALSE, modelViewProjection.getPtr());
    }

    // Must stay declared before meshes and spheres: members are built in declaration order, and
    // both take it in their constructors.
    ofGLUploadStats stats;
    MeshCache meshes;
    SphereDrawer spheres;
    TextDrawer text;
    GLuint flatProgram = 0;
    GLint flatMatrix = -1;
    GLuint shapeArray = 0, shapeBuffer = 0;
    ofRectangle viewport{0, 0, 1024, 768};
    ofRectangle viewportGL{0, 0, 1024, 768};  // the same, bottom-left origin
    int framebufferHeight = 768;
    bool depthTest = false;
    ofFloatColor background{0.5f, 0.5f, 0.5f, 1.f};
};

ofGLRenderer::ofGLRenderer() : impl_(std::make_unique<Impl>()) {
    // Blending by alpha also matters to the sphere quads, whose fragments that miss the sphere
    // have alpha 0 and so leave the colour as it was.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
}

ofGLRenderer::~ofGLRenderer() = default;

// Only stores the height. The current viewport is not converted again until the next setViewport.
void ofGLRenderer::setFramebufferHeight(int height) {
    impl_->framebufferHeight = height;
}

ofFloatColor ofGLRenderer::getBackground() const {
    return impl_->background;
}

const ofGLUploadStats& ofGLRenderer::getUploadStats() const {
    return impl_->stats;
}

void ofGLRenderer::setSphereOptions(const ofGLSphereOptions& options) {
    impl_->spheres.setOptions(options);
}

void ofGLRenderer::setViewport(const ofRectangle& viewport) {
    impl_->viewport = viewport;
    // For a framebuffer 768 high, a viewport at y = 100 with height 200 has its bottom edge at 768
    // - 300 = 468.
    float bottom = static_cast<float>(impl_->framebufferHeight) - (viewport.y + viewport.height);
    impl_->viewportGL = ofRectangle(viewport.x, bottom, viewport.width, viewport.height);
    glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(bottom),
               static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
}

void ofGLRenderer::clear(const ofFloatColor& color) {
    impl_->background = color;
    glClearColor(color.r, color.g, color.b, color.a);
    // glClear ignores the viewport, so the whole framebuffer is cleared even when the viewport
    // covers only part of it.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The sphere drawer is told because its culling depends on what was drawn before, and that has
    // just been wiped.
    impl_->spheres.depthCleared(impl_->viewportGL);
}

void ofGLRenderer::setDepthTest(bool enabled) {
    // Remembered as well as applied: drawSpheres passes it on, and drawBitmapString uses it to
    // restore the state.
    impl_->depthTest = enabled;
    if (enabled) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

void ofGLRenderer::drawMesh(const ofMesh& mesh, const ofMatrix4x4& modelViewProjection,
                            const ofFloatColor& color) {
    // Preparing comes first, as it brings the cached copy up to date and says how to draw it; a
    // count of 0 means there is nothing to draw.
    MeshCache::Drawable drawable = impl_->meshes.prepare(mesh);
    if (drawable.count == 0) {
        return;
    }
    impl_->useFlat(modelViewProjection);
    glBindVertexArray(drawable.vertexArray);
    if (!drawable.perVertexColor) {
        // A disabled attribute array takes this constant value instead. It is set for each such
        // draw, since the last value set would otherwise carry over from another mesh or shape.
        glVertexAttrib4f(kColorAttribute, color.r, color.g, color.b, color.a);
    }
    if (drawable.indexed) {
        // The null pointer is an offset of 0 into the index buffer that the vertex array
        // remembers.
        glDrawElements(drawable.mode, drawable.count, GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(drawable.mode, 0, drawable.count);
    }
    glBindVertexArray(0);
}

void ofGLRenderer::drawShape(ofShapeKind kind, const std::vector<ofVec3f>& points,
                             const ofMatrix4x4& modelViewProjection, const ofFloatColor& color) {
    if (points.empty()) {
        return;
    }
    impl_->useFlat(modelViewProjection);
    glBindVertexArray(impl_->shapeArray);
    glBindBuffer(GL_ARRAY_BUFFER, impl_->shapeBuffer);
    // Shapes are not cached: the points are sent again on each call, into fresh storage.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.size() * sizeof(ofVec3f)),
                 points.data(), GL_STREAM_DRAW);
    glVertexAttrib4f(kColorAttribute, color.r, color.g, color.b, color.a);
    // A fan from the first point fills convex outlines. The line loop closes itself, so the first
    // point need not be repeated at the end.
    glDrawArrays(kind == ofShapeKind::FilledPolygon ? GL_TRIANGLE_FAN : GL_LINE_LOOP, 0,
                 static_cast<GLsizei>(points.size()));
    glBindVertexArray(0);
}

void ofGLRenderer::drawSpheres(const ofSphereInstances& spheres, const ofMatrix4x4& modelView,
                               const ofMatrix4x4& projection) {
    // Spheres take the bottom-left viewport, because their window mappings are in OpenGL's own
    // pixels.
    impl_->spheres.draw(spheres, modelView, projection, impl_->viewportGL, impl_->depthTest);
}

void ofGLRenderer::drawBitmapString(const std::string& text, float x, float y,
                                    const ofFloatColor& color) {
    // Text lies on top of the scene, as a label should, whatever the depth test says.
    if (impl_->depthTest) {
        glDisable(GL_DEPTH_TEST);
    }
    // Text takes the top-left viewport instead, since its vertex shader does the flip itself.
    impl_->text.draw(text, x, y, color, impl_->viewport);
    if (impl_->depthTest) {
        glEnable(GL_DEPTH_TEST);
    }
}

void ofGLRenderer::forget(uint64_t id) {
    // The id alone does not say whether it belongs to a mesh or a sphere set, so both are told.
    impl_->meshes.forget(id);
    impl_->spheres.forget(id);
}
