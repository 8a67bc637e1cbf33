#include "SphereDrawer.h"

#include <cstddef>
#include <cstring>

namespace {
// The sphere shaders read these attribute locations.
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

float dot4(const float plane[4], const ofVec3f& p) {
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}
}  // namespace

SphereDrawer::Copy::~Copy() {
    if (pointArray != 0) {
        glDeleteVertexArrays(1, &pointArray);
    }
    if (quadArray != 0) {
        glDeleteVertexArrays(1, &quadArray);
    }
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
                                            const SphereView& view) const {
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

    const SphereView view(spheres.getRadius(), modelView, projection, viewport, points_.maxSize(),
                          options_.points);
    const Path path = choosePath(spheres, view);
    if (path == Path::Points) {
        ++stats_.sphereDrawsAsPoints;
        bool culled = false;
        if (depthTest && options_.cullHidden) {
            culled = culler_.cull(skipRepeats ? &set.repeats : nullptr, spheres, view, modelView);
            stats_.spheresHidden += culler_.hidden();
        }
        if (!culled || !culler_.visible().empty()) {
            points_.draw(copy.pointArray, copy.count, culled ? &culler_.visible() : nullptr, view,
                         modelView);
        }
    } else if (path != Path::Nothing) {
        ++stats_.sphereDrawsAsQuads;
        quads_.draw(copy.quadArray, copy.count, view, modelView, projection,
                    path == Path::WholeQuads);
    } else {
        ++stats_.sphereDrawsSkipped;
    }
}
