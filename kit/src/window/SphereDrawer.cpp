#include "SphereDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Shaders.h"

namespace {
constexpr GLuint kCentreAttribute = 0;
constexpr GLuint kColorAttribute = 1;
static_assert(sizeof(ofSphereInstance) == 16 && offsetof(ofSphereInstance, rgba) == 12,
              "instances are uploaded as they lie in memory");

// How far back a new sphere's centre is looked for among the set's earlier ones. Trees
// append the children of a fork one after the other, and a young tree's whole layer of
// new branches at one point; 32 finds all but a few repeats of grown trees, at no memory.
constexpr size_t kRepeatWindow = 32;

bool sameCentre(const ofSphereInstance& a, const ofSphereInstance& b) {
    // Bitwise: equal bits go through the same arithmetic to the same depth.
    return std::memcmp(&a.centre, &b.centre, sizeof a.centre) == 0;
}

// Uniform scale of the model-view, so the radius is right in eye units.
float eyeScale(const ofMatrix4x4& m) {
    float det = m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
                m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
                m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
    return std::cbrt(std::fabs(det));
}

float dot4(const float plane[4], const ofVec3f& p) {
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}
}  // namespace

// What one draw needs to know about its view.
struct SphereDrawer::View {
    bool perspective = false;
    // The projection is an upright perspective (last row 0 0 -k 0, no skew, depth from z
    // alone): the form the point and WHOLE quad shaders assume.
    bool upright = false;
    bool points = false;  // and points may be used
    float radius = 0;     // model units
    float eyeRadius = 0;  // eye units
    // The frustum in model units: left, right, bottom, top, near, far; inside >= 0.
    float planes[6][4] = {};
    ofVec3f eye;                  // model units
    float nearDistance = 0;       // model units
    float pixelsPerSlope = 0;     // the larger of the two axes
    float largestPoint = 0;       // pixels, with margin
    float slopeToWindow[4] = {};  // see the point shader
    float viewportRect[4] = {};
    float windowToNdc[4] = {};
    float windowToRay[4] = {};
    float depth[4] = {};
    float quadDepth[4] = {};  // the WHOLE quad shader's
};

SphereDrawer::Copy::~Copy() {
    if (pointArray != 0) {
        glDeleteVertexArrays(1, &pointArray);
    }
    if (quadArray != 0) {
        glDeleteVertexArrays(1, &quadArray);
    }
}

SphereDrawer::Program::Program(const char* name, const char* vertex, const char* fragment,
                               const char* defines) {
    id = shaders::build(name, vertex, fragment, defines);
    const char* names[kUniformCount] = {
        "uModelView",     "uProjection",   "uInverseProjection", "uRadius",      "uClipZ", "uClipW",
        "uSlopeToWindow", "uViewportRect", "uWindowToNdc",       "uWindowToRay", "uDepth"};
    for (int i = 0; i < kUniformCount; ++i) {
        location[i] = glGetUniformLocation(id, names[i]);
    }
}

SphereDrawer::Program::~Program() {
    glDeleteProgram(id);
}

void SphereDrawer::Program::set(Uniform uniform, const float* values, int count) {
    GLint at = location[uniform];
    size_t bytes = static_cast<size_t>(count) * sizeof(float);
    if (at < 0 || (known[uniform] && std::memcmp(sent[uniform], values, bytes) == 0)) {
        return;
    }
    std::memcpy(sent[uniform], values, bytes);
    known[uniform] = true;
    if (count == 16) {
        glUniformMatrix4fv(at, 1, GL_FALSE, values);
    } else if (count == 4) {
        glUniform4f(at, values[0], values[1], values[2], values[3]);
    } else {
        glUniform1f(at, values[0]);
    }
}

SphereDrawer::SphereDrawer(ofGLUploadStats& stats)
    : stats_(stats),
      points_("sphere points", shaders::kSpherePointVertex, shaders::kSpherePointFragment, ""),
      wholeQuads_("sphere quads (in depth range)", shaders::kSphereQuadVertex,
                  shaders::kSphereQuadFragment, "#define WHOLE\n"),
      quads_("sphere quads", shaders::kSphereQuadVertex, shaders::kSphereQuadFragment, ""),
      ortho_("sphere quads (orthographic)", shaders::kSphereQuadVertex,
             shaders::kSphereQuadFragment, "#define ORTHO\n") {
    float range[2] = {1, 1};
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
    maxPointSize_ = range[1];
    glEnable(GL_PROGRAM_POINT_SIZE);
    glGenBuffers(1, &indexBuffer_);
}

SphereDrawer::~SphereDrawer() {
    glDeleteBuffers(1, &indexBuffer_);
}

void SphereDrawer::depthCleared(const ofRectangle& viewport) {
    const int cell = DepthBound::kCell;
    bound_.columns = static_cast<int>(std::ceil((viewport.x + viewport.width) / cell));
    bound_.rows = static_cast<int>(std::ceil((viewport.y + viewport.height) / cell));
    bound_.valid = bound_.columns > 0 && bound_.rows > 0;
    bound_.cells.assign(bound_.valid ? static_cast<size_t>(bound_.columns) * bound_.rows : 0, 1.f);
}

void SphereDrawer::setOptions(const ofGLSphereOptions& options) {
    options_ = options;
    sets_.clear();  // what a copy holds depends on the options
}

void SphereDrawer::update(Set& set, Copy& copy, const ofSphereInstances& spheres,
                          bool skipRepeats) {
    const size_t total = spheres.size();
    if (total < copy.seen) {
        // A set never shrinks; if one ever did, starting over is still right.
        copy.seen = 0;
        copy.count = 0;
        if (skipRepeats) {
            set.repeats.clear();
        }
    }
    bool replaced = false;
    if (total > copy.seen) {
        const ofSphereInstance* s = spheres.data();
        const ofSphereInstance* fresh = s + copy.seen;
        size_t sending = total - copy.seen;
        if (skipRepeats) {
            staging_.clear();
            set.repeats.resize((total + 63) / 64);
            for (size_t i = copy.seen; i < total; ++i) {
                bool repeat = false;
                for (size_t j = i; j > 0 && j + kRepeatWindow > i && !repeat; --j) {
                    repeat = sameCentre(s[j - 1], s[i]);
                }
                if (repeat) {
                    set.repeats[i / 64] |= uint64_t{1} << (i % 64);
                } else {
                    staging_.push_back(s[i]);
                }
            }
            stats_.sphereRepeatsSkipped += sending - staging_.size();
            fresh = staging_.data();
            sending = staging_.size();
        }
        replaced = copy.buffer.write(copy.count * sizeof(ofSphereInstance), fresh,
                                     sending * sizeof(ofSphereInstance));
        stats_.sphereInstancesSent += sending;
        copy.count += sending;
        copy.seen = total;
        if (staging_.capacity() > 65536) {
            staging_ = {};  // a first upload of a large set: do not keep its size around
        }
    }
    if (copy.pointArray == 0) {
        glGenVertexArrays(1, &copy.pointArray);
        glGenVertexArrays(1, &copy.quadArray);
        replaced = true;
    }
    if (replaced && copy.buffer.id() != 0) {
        // The same buffer read per vertex (points) and per instance (quads).
        for (GLuint array : {copy.pointArray, copy.quadArray}) {
            glBindVertexArray(array);
            glBindBuffer(GL_ARRAY_BUFFER, copy.buffer.id());
            glVertexAttribPointer(kCentreAttribute, 3, GL_FLOAT, GL_FALSE, sizeof(ofSphereInstance),
                                  nullptr);
            glVertexAttribPointer(kColorAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE,
                                  sizeof(ofSphereInstance),
                                  reinterpret_cast<const void*>(offsetof(ofSphereInstance, rgba)));
            for (GLuint attribute : {kCentreAttribute, kColorAttribute}) {
                glEnableVertexAttribArray(attribute);
                glVertexAttribDivisor(attribute, array == copy.quadArray ? 1 : 0);
            }
        }
        glBindVertexArray(0);
    }
}

// Points need every sphere that can show to lie wholly between the near and far planes and
// to fit the largest point; quads without clipping need the first only; a sphere outside
// the frustum shows nowhere. Checked in model units with margins, so the shaders' own
// checks never disagree. One pass over the centres.
SphereDrawer::Path SphereDrawer::choosePath(const ofSphereInstances& spheres,
                                            const View& view) const {
    const float r = view.radius;
    const float nearNeed = 1.01f * r + 0.01f * view.nearDistance;
    const float farNeed = 1.01f * r;
    const float pointScale = view.pixelsPerSlope * view.pixelsPerSlope * 4.f * r * r;
    const float largest = view.largestPoint * view.largestPoint;
    const ofSphereInstance* s = spheres.data();
    bool anyShown = false, tooBig = false;
    auto outsideSides = [&](const ofVec3f& c) {
        for (int i = 0; i < 4; ++i) {
            if (dot4(view.planes[i], c) < -r) {
                return true;
            }
        }
        return false;
    };
    for (size_t i = 0, n = spheres.size(); i < n; ++i) {
        const ofVec3f& c = s[i].centre;
        const float toNear = dot4(view.planes[4], c);
        const float toFar = dot4(view.planes[5], c);
        if (toNear < -r || toFar < -r) {
            continue;
        }
        const bool whole = view.upright && toNear > nearNeed && toFar > farNeed;
        bool fits = whole && view.points;
        if (fits) {
            // Outline width <= 2 r sqrt(D^2 - r^2) / (w^2 - r^2) slopes, D the distance
            // from the eye and w the depth in front of it.
            const float w = toNear + view.nearDistance;
            const float d2 = (c - view.eye).lengthSquared();
            const float spare = w * w - r * r;
            fits = pointScale * (d2 - r * r) <= largest * spare * spare;
        }
        if ((!fits || !anyShown) && !outsideSides(c)) {
            if (!whole) {
                return Path::Quads;
            }
            anyShown = true;
            tooBig = tooBig || !fits;
        }
    }
    if (!anyShown) {
        return Path::Nothing;
    }
    return tooBig ? Path::WholeQuads : Path::Points;
}

void SphereDrawer::draw(const ofSphereInstances& spheres, const ofMatrix4x4& modelView,
                        const ofMatrix4x4& projection, const ofRectangle& viewport,
                        bool depthTest) {
    if (spheres.size() == 0) {
        return;
    }
    Set& set = sets_.try_emplace(spheres.getId()).first->second;
    // Without the depth test a repeat blends again, so it must be drawn.
    const bool skipRepeats = depthTest && options_.skipRepeats;
    if (!skipRepeats && !set.all) {
        set.all = std::make_unique<Copy>();
    }
    Copy& copy = skipRepeats ? set.shown : *set.all;
    update(set, copy, spheres, skipRepeats);
    if (copy.count == 0) {
        return;
    }

    View view;
    const float scale = eyeScale(modelView);
    view.radius = spheres.getRadius();
    view.eyeRadius = view.radius * scale;
    view.perspective = projection.at(3, 2) != 0.f;
    const ofMatrix4x4 mvp = projection * modelView;
    for (int i = 0; i < 6; ++i) {
        const int row = i / 2;
        const float sign = i % 2 == 0 ? 1.f : -1.f;
        float* plane = view.planes[i];
        for (int col = 0; col < 4; ++col) {
            plane[col] = mvp.at(3, col) + sign * mvp.at(row, col);
        }
        float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        for (int col = 0; col < 4 && length > 0.f; ++col) {
            plane[col] /= length;
        }
    }
    view.eye = modelView.getInverse().transformPoint({0, 0, 0});

    // An upright perspective, scaled so the last row is 0 0 -1 0.
    const float k = -projection.at(3, 2);
    const auto p = [&](int row, int col) { return projection.at(row, col) / k; };
    view.upright = k > 0.f && projection.at(3, 0) == 0.f && projection.at(3, 1) == 0.f &&
                   projection.at(3, 3) == 0.f && projection.at(2, 0) == 0.f &&
                   projection.at(2, 1) == 0.f && projection.at(0, 1) == 0.f &&
                   projection.at(1, 0) == 0.f && scale > 0.f && viewport.width > 0 &&
                   viewport.height > 0;
    if (view.upright) {
        // For the eye point (u, v, -1): ndc x = P00 u + P03 - P02, and so on.
        const float ax = 0.5f * viewport.width * p(0, 0);
        const float ay = 0.5f * viewport.height * p(1, 1);
        const float bx = viewport.x + 0.5f * viewport.width * (1.f + p(0, 3) - p(0, 2));
        const float by = viewport.y + 0.5f * viewport.height * (1.f + p(1, 3) - p(1, 2));
        const float eyeNear = p(2, 3) / (p(2, 2) - 1.f);
        const float eyeFar = p(2, 3) / (p(2, 2) + 1.f);
        const float slope[4] = {ax, ay, bx, by};
        const float rect[4] = {viewport.x, viewport.y, viewport.x + viewport.width,
                               viewport.y + viewport.height};
        const float toNdc[4] = {2.f / viewport.width, 2.f / viewport.height,
                                -1.f - 2.f * viewport.x / viewport.width,
                                -1.f - 2.f * viewport.y / viewport.height};
        const float toRay[4] = {1.f / ax, 1.f / ay, -bx / ax, -by / ay};
        // Window depth for the default depth range (the renderer keeps it).
        const float depth[4] = {0.5f * (1.f - p(2, 2)), 0.5f * p(2, 3), eyeNear, eyeFar};
        std::memcpy(view.slopeToWindow, slope, sizeof slope);
        std::memcpy(view.viewportRect, rect, sizeof rect);
        std::memcpy(view.windowToNdc, toNdc, sizeof toNdc);
        std::memcpy(view.windowToRay, toRay, sizeof toRay);
        std::memcpy(view.depth, depth, sizeof depth);
        view.nearDistance = eyeNear / scale;
        view.pixelsPerSlope = std::max(std::fabs(ax), std::fabs(ay));
        view.largestPoint = 0.9f * maxPointSize_ - 1.f;
        view.upright = eyeNear > 0.f && eyeFar > eyeNear;
        view.points = view.upright && options_.points && view.largestPoint > 1.f;
        view.quadDepth[0] = depth[0];
        view.quadDepth[1] = depth[1] * k;
    }

    const Path path = choosePath(spheres, view);
    if (path == Path::Points) {
        ++stats_.sphereDrawsAsPoints;
        const bool culled =
            depthTest && options_.cullHidden &&
            cullHidden(skipRepeats ? &set.repeats : nullptr, spheres, view, modelView);
        if (!culled || !drawn_.empty()) {
            drawPoints(copy, view, modelView, culled);
        }
    } else if (path != Path::Nothing) {
        ++stats_.sphereDrawsAsQuads;
        drawQuads(copy, view, modelView, projection, path == Path::WholeQuads);
    } else {
        ++stats_.sphereDrawsSkipped;
    }
}

bool SphereDrawer::cullHidden(const std::vector<uint64_t>* repeats,
                              const ofSphereInstances& spheres, const View& view,
                              const ofMatrix4x4& modelView) {
    drawn_.clear();
    const float cell = DepthBound::kCell;
    const float* rect = view.viewportRect;
    // The bounds compare window depths, which must grow with distance.
    if (!bound_.valid || view.depth[1] >= 0.f || rect[0] < 0.f || rect[1] < 0.f ||
        rect[2] > static_cast<float>(bound_.columns) * cell ||
        rect[3] > static_cast<float>(bound_.rows) * cell) {
        return false;
    }
    float m[3][4];
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            m[row][col] = modelView.at(row, col);
        }
    }
    const float r = view.eyeRadius;
    const float r2 = r * r;
    const float* toWindow = view.slopeToWindow;
    const float* toRay = view.windowToRay;
    const float depth0 = view.depth[0], depth1 = view.depth[1];
    const float eyeNear = view.depth[2];
    const int columns = bound_.columns;
    float* cells = bound_.cells.data();
    // Window depth of eye distance w, pushed out by a hair either way: the GPU's own sums
    // round differently.
    auto nearDepth = [&](float w) { return depth0 + depth1 / (w * (1.f - 1e-4f)); };
    auto farDepth = [&](float w) { return depth0 + depth1 / (w * (1.f + 1e-4f)); };
    std::vector<uint8_t>& hits = cornerHits_;

    const ofSphereInstance* s = spheres.data();
    GLuint index = 0;
    size_t hidden = 0;
    for (size_t i = 0, n = spheres.size(); i < n; ++i) {
        if (repeats != nullptr && ((*repeats)[i / 64] >> (i % 64) & 1) != 0) {
            continue;
        }
        const GLuint self = index++;
        const ofVec3f& p = s[i].centre;
        const float cx = m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3];
        const float cy = m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3];
        const float w = -(m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
        if (!(w - r > eyeNear)) {
            continue;  // wholly outside the view (the path check saw to that)
        }
        // The outline's window box, as the point shader finds it, within the viewport.
        const float wr = w * w - r2;
        const float midX = cx * w / wr, midY = cy * w / wr;
        const float halfX = std::sqrt(r2 * (cx * cx + wr)) / wr;
        const float halfY = std::sqrt(r2 * (cy * cy + wr)) / wr;
        const float ax = (midX - halfX) * toWindow[0] + toWindow[2];
        const float bx = (midX + halfX) * toWindow[0] + toWindow[2];
        const float ay = (midY - halfY) * toWindow[1] + toWindow[3];
        const float by = (midY + halfY) * toWindow[1] + toWindow[3];
        const float lowX = std::max(std::min(ax, bx), rect[0]);
        const float highX = std::min(std::max(ax, bx), rect[2]);
        const float lowY = std::max(std::min(ay, by), rect[1]);
        const float highY = std::min(std::max(ay, by), rect[3]);
        if (!(lowX < highX && lowY < highY)) {
            continue;
        }

        // Hidden when every cell it touches (half a pixel to spare) already holds depths
        // no farther than its nearest point.
        const int c0 = static_cast<int>((lowX - 0.5f) / cell);
        const int c1 = std::min(static_cast<int>((highX + 0.5f) / cell), columns - 1);
        const int r0 = static_cast<int>((lowY - 0.5f) / cell);
        const int r1 = std::min(static_cast<int>((highY + 0.5f) / cell), bound_.rows - 1);
        const float nearest = nearDepth(w - r);
        bool covered = true;
        for (int row = std::max(r0, 0); row <= r1 && covered; ++row) {
            for (int col = std::max(c0, 0); col <= c1 && covered; ++col) {
                covered = cells[row * columns + col] <= nearest;
            }
        }
        if (covered) {
            ++hidden;
            continue;
        }
        drawn_.push_back(self);

        // Cells wholly inside the outline now hold at most the depth of its far side.
        const int in0 = static_cast<int>(std::ceil(lowX / cell));
        const int in1 = static_cast<int>(highX / cell);  // one past the last
        const int inRow0 = static_cast<int>(std::ceil(lowY / cell));
        const int inRow1 = static_cast<int>(highY / cell);
        if (in1 <= in0 || inRow1 <= inRow0) {
            continue;
        }
        // Window point (x, y) sees the sphere, with margin, where b^2 - a q > a * margin.
        const float q = cx * cx + cy * cy + w * w - r2;
        const float margin = 0.02f * r2 + 1e-5f * (q + r2);
        const int across = in1 - in0 + 1;
        hits.resize(static_cast<size_t>(across) * (inRow1 - inRow0 + 1));
        for (int row = inRow0; row <= inRow1; ++row) {
            const float dy = static_cast<float>(row) * cell * toRay[1] + toRay[3];
            for (int col = in0; col <= in1; ++col) {
                const float dx = static_cast<float>(col) * cell * toRay[0] + toRay[2];
                const float a = 1.f + dx * dx + dy * dy;
                const float b = dx * cx + dy * cy + w;
                hits[static_cast<size_t>(row - inRow0) * across + (col - in0)] =
                    b * b - a * q > a * margin ? 1 : 0;
            }
        }
        const float farthest = farDepth(w + r);
        for (int row = inRow0; row < inRow1; ++row) {
            const uint8_t* top = &hits[static_cast<size_t>(row - inRow0) * across];
            const uint8_t* bottom = top + across;
            for (int col = in0; col < in1; ++col) {
                const int k = col - in0;
                if ((top[k] & top[k + 1] & bottom[k] & bottom[k + 1]) != 0) {
                    float& bound = cells[row * columns + col];
                    bound = std::min(bound, farthest);
                }
            }
        }
    }
    stats_.spheresHidden += hidden;
    return drawn_.size() < index;
}

void SphereDrawer::drawPoints(const Copy& copy, const View& view, const ofMatrix4x4& modelView,
                              bool culled) {
    Program& program = points_;
    glUseProgram(program.id);
    program.set(kModelView, modelView.getPtr(), 16);
    program.set(kRadius, &view.eyeRadius, 1);
    program.set(kSlopeToWindow, view.slopeToWindow, 4);
    program.set(kViewportRect, view.viewportRect, 4);
    program.set(kWindowToNdc, view.windowToNdc, 4);
    program.set(kWindowToRay, view.windowToRay, 4);
    program.set(kDepth, view.depth, 4);
    glBindVertexArray(copy.pointArray);
    if (culled) {
        // A fresh store each draw: the last one may still be in use.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(drawn_.size() * sizeof(GLuint)), drawn_.data(),
                     GL_STREAM_DRAW);
        glDrawElements(GL_POINTS, static_cast<GLsizei>(drawn_.size()), GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(copy.count));
    }
    glBindVertexArray(0);
}

void SphereDrawer::drawQuads(const Copy& copy, const View& view, const ofMatrix4x4& modelView,
                             const ofMatrix4x4& projection, bool whole) {
    Program& program = whole ? wholeQuads_ : (view.perspective ? quads_ : ortho_);
    glUseProgram(program.id);
    program.set(kDepth, view.quadDepth, 4);
    program.set(kModelView, modelView.getPtr(), 16);
    program.set(kProjection, projection.getPtr(), 16);
    if (view.perspective) {
        program.set(kInverseProjection, projection.getInverse().getPtr(), 16);
    }
    program.set(kRadius, &view.eyeRadius, 1);
    const float clipZ[4] = {projection.at(2, 0), projection.at(2, 1), projection.at(2, 2),
                            projection.at(2, 3)};
    const float clipW[4] = {projection.at(3, 0), projection.at(3, 1), projection.at(3, 2),
                            projection.at(3, 3)};
    program.set(kClipZ, clipZ, 4);
    program.set(kClipW, clipW, 4);

    // The quads may reach past the near plane; the fragment shader does that clipping.
    glEnable(GL_DEPTH_CLAMP);
    glBindVertexArray(copy.quadArray);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(copy.count));
    glBindVertexArray(0);
    glDisable(GL_DEPTH_CLAMP);
}
