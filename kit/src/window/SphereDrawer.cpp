#include "SphereDrawer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "ofSimd.h"
#if OF_SIMD_X86
#include <emmintrin.h>
#endif

namespace {
// The sphere shaders read these attribute locations.
constexpr GLuint kCentreAttribute = 0;
constexpr GLuint kColorAttribute = 1;
static_assert(sizeof(ofSphereInstance) == 16 && offsetof(ofSphereInstance, rgba) == 12,
              "instances are uploaded as they lie in memory");

// How far back a new sphere's centre is looked for among the set's earlier ones. Branching
// shapes append the spheres of a fork one after the other, and a young shape's whole layer
// at one point; 32 finds all but a few repeats of grown shapes, at no memory.
constexpr size_t kRepeatWindow = 32;

// From this many visible spheres on, a recalled cull copies back the cells it lowered (at
// most a 1024x768 window's 49,152, or 196,608 in fine cells: microseconds) rather than
// replaying them (about 0.15 us each).
constexpr size_t kPatchFrom = 1024;

// A draw that sends this many spheres is flushed at once: the software rasterizer's
// threads shade it while this thread culls and sends the next set, instead of after the
// whole frame has been sent.
constexpr size_t kFlushFrom = 16384;

// No sphere before the first: a NaN's bits, and a false match only costs the full check.
constexpr uint32_t kNoX = ~uint32_t{0};

uint32_t xBits(const ofSphereInstance& sphere) {
    uint32_t bits;
    std::memcpy(&bits, &sphere.centre.x, sizeof bits);
    return bits;
}

// Whether any of the window's x bits is `x`: eight 4-lane compares where SSE2 is there (the
// compiler keeps the plain loop scalar, a compare and a branch-free or per sphere before).
bool windowHas(const uint32_t (&window)[kRepeatWindow], uint32_t x) {
#if OF_SIMD_X86
    const __m128i wanted = _mm_set1_epi32(static_cast<int>(x));
    __m128i hit = _mm_setzero_si128();
    for (size_t k = 0; k < kRepeatWindow; k += 4) {
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + k));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi32(lanes, wanted));
    }
    return _mm_movemask_epi8(hit) != 0;
#else
    bool hit = false;
    for (uint32_t seen : window) {
        hit |= seen == x;
    }
    return hit;
#endif
}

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
    if (visibleIndices != 0) {
        glDeleteBuffers(1, &visibleIndices);
    }
    if (visibleQuadArray != 0) {
        glDeleteVertexArrays(1, &visibleQuadArray);
    }
    if (visibleInstances != 0) {
        glDeleteBuffers(1, &visibleInstances);
    }
}

void SphereDrawer::pointAt(GLuint array, GLuint buffer, bool perInstance) {
    glBindVertexArray(array);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glVertexAttribPointer(kCentreAttribute, 3, GL_FLOAT, GL_FALSE, sizeof(ofSphereInstance),
                          nullptr);
    glVertexAttribPointer(kColorAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ofSphereInstance),
                          reinterpret_cast<const void*>(offsetof(ofSphereInstance, rgba)));
    for (GLuint attribute : {kCentreAttribute, kColorAttribute}) {
        glEnableVertexAttribArray(attribute);
        glVertexAttribDivisor(attribute, perInstance ? 1 : 0);
    }
    glBindVertexArray(0);
}

bool SphereDrawer::DrawKey::operator==(const DrawKey& other) const {
    return count == other.count && depthTest == other.depthTest &&
           std::memcmp(modelView, other.modelView, sizeof modelView) == 0 &&
           std::memcmp(projection, other.projection, sizeof projection) == 0 &&
           std::memcmp(viewport, other.viewport, sizeof viewport) == 0;
}

void SphereDrawer::depthCleared(const ofRectangle& viewport) {
    const bool still = drawsSinceClear_ > 0 && stillSinceClear_;
    culler_.cleared(viewport, still ? DepthBoundCuller::kFineCell : DepthBoundCuller::kCoarseCell);
    drawsSinceClear_ = 0;
    stillSinceClear_ = true;
}

void SphereDrawer::setOptions(const ofGLSphereOptions& options) {
    options_ = options;
    sets_.clear();  // what a copy holds depends on the options
}

void SphereDrawer::update(Copy& copy, const ofSphereInstances& spheres, bool skipRepeats) {
    const size_t total = spheres.size();
    if (total < copy.seen) {
        // A set never shrinks; if one ever did, starting over is still right.
        copy.seen = 0;
        copy.count = 0;
        copy.bins.clear();
    }
    bool replaced = false;
    if (total > copy.seen) {
        const ofSphereInstance* s = spheres.data();
        const ofSphereInstance* fresh = s + copy.seen;
        size_t sending = total - copy.seen;
        if (copy.seen == 0) {
            copy.bins.reserve(total);
        }
        if (skipRepeats) {
            staging_.clear();
            // The x bits of the window's spheres, by number modulo the window: a centre whose x
            // matches none is no repeat, found in one pass over a small array. A match is
            // checked in full, so the spheres skipped are exactly the repeats.
            uint32_t windowX[kRepeatWindow];
            std::fill(std::begin(windowX), std::end(windowX), kNoX);
            for (size_t j = copy.seen > kRepeatWindow ? copy.seen - kRepeatWindow : 0;
                 j < copy.seen; ++j) {
                windowX[j % kRepeatWindow] = xBits(s[j]);
            }
            for (size_t i = copy.seen; i < total; ++i) {
                const uint32_t x = xBits(s[i]);
                const bool maybe = windowHas(windowX, x);
                windowX[i % kRepeatWindow] = x;
                bool repeat = false;
                for (size_t j = i; maybe && j > 0 && j + kRepeatWindow > i && !repeat; --j) {
                    repeat = sameCentre(s[j - 1], s[i]);
                }
                if (!repeat) {
                    staging_.push_back(s[i]);
                    copy.bins.add(s[i].centre, static_cast<uint32_t>(i));
                }
            }
            stats_.sphereRepeatsSkipped += sending - staging_.size();
            fresh = staging_.data();
            sending = staging_.size();
        } else {
            for (size_t i = copy.seen; i < total; ++i) {
                copy.bins.add(s[i].centre, static_cast<uint32_t>(i));
            }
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
        pointAt(copy.pointArray, copy.buffer.id(), false);
        pointAt(copy.quadArray, copy.buffer.id(), true);
    }
}

// Points need every sphere that can show to lie wholly between the near and far planes and
// to fit the largest point; quads without clipping need the first only; a sphere outside
// the frustum shows nowhere. Checked in model units with margins, so the shaders' own
// checks never disagree. A bin's box of centres settles most bins at once; the spheres of
// the others are looked at one by one.
SphereDrawer::Path SphereDrawer::choosePath(const SphereBins& bins, const SphereView& view) const {
    const float r = view.radius;
    const float nearNeed = 1.01f * r + 0.01f * view.nearDistance;
    const float farNeed = 1.01f * r;
    const float pointScale = view.pixelsPerSlope * view.pixelsPerSlope * 4.f * r * r;
    const float largest = view.largestPoint * view.largestPoint;
    bool anyShown = false, tooBig = false;
    auto outsideSides = [&](const ofVec3f& c) {
        for (int i = 0; i < 4; ++i) {
            if (dot4(view.planes[i], c) < -r) {
                return true;
            }
        }
        return false;
    };
    // Whether a point of the given size fits, for a centre at squared distance d2 from the
    // eye and depth w in front of it: outline width <= 2 r sqrt(d2 - r^2) / (w^2 - r^2).
    auto fitsPoint = [&](float d2, float w) {
        const float spare = w * w - r * r;
        return pointScale * (d2 - r * r) <= largest * spare * spare;
    };
    for (const SphereBins::Bin& bin : bins.bins()) {
        float lowest[6], highest[6];
        bool outside = false;
        for (int i = 0; i < 6; ++i) {
            const float* plane = view.planes[i];
            lowest[i] = highest[i] = plane[3];
            for (int axis = 0; axis < 3; ++axis) {
                const float a = plane[axis] * bin.low[axis], b = plane[axis] * bin.high[axis];
                lowest[i] += std::min(a, b);
                highest[i] += std::max(a, b);
            }
            outside = outside || highest[i] < -1.01f * r;
        }
        if (outside) {
            continue;
        }
        if (view.upright && lowest[4] > nearNeed && lowest[5] > farNeed) {
            float d2 = 0;
            for (int axis = 0; axis < 3; ++axis) {
                const float a = bin.low[axis] - view.eye[axis], b = bin.high[axis] - view.eye[axis];
                d2 += std::max(a * a, b * b);
            }
            if (view.points && fitsPoint(d2, lowest[4] + view.nearDistance)) {
                // Every sphere whole and fitting: only whether one shows is left to find.
                bool allInside = true;
                for (int i = 0; i < 4; ++i) {
                    allInside = allInside && lowest[i] >= -r;
                }
                for (size_t k = 0; k < bin.members.size() && !anyShown; ++k) {
                    anyShown = allInside || !outsideSides(bins.centre(bin.members[k]));
                }
                continue;
            }
        }
        for (uint32_t number : bin.members) {
            const ofVec3f& c = bins.centre(number);
            const float toNear = dot4(view.planes[4], c);
            const float toFar = dot4(view.planes[5], c);
            if (toNear < -r || toFar < -r) {
                continue;
            }
            const bool whole = view.upright && toNear > nearNeed && toFar > farNeed;
            const bool fits = whole && view.points &&
                              fitsPoint((c - view.eye).lengthSquared(), toNear + view.nearDistance);
            if ((!fits || !anyShown) && !outsideSides(c)) {
                if (!whole) {
                    return Path::Quads;
                }
                anyShown = true;
                tooBig = tooBig || !fits;
            }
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
    Set& set = sets_.try_emplace(spheres.getId(), spheres.getRadius()).first->second;
    // Without the depth test a repeat blends again, so it must be drawn.
    const bool skipRepeats = depthTest && options_.skipRepeats;
    if (!skipRepeats && !set.all) {
        set.all = std::make_unique<Copy>(spheres.getRadius());
    }
    Copy& copy = skipRepeats ? set.shown : *set.all;
    update(copy, spheres, skipRepeats);
    if (copy.count == 0) {
        return;
    }

    DrawKey key;
    key.count = copy.count;
    std::memcpy(key.modelView, modelView.getPtr(), sizeof key.modelView);
    std::memcpy(key.projection, projection.getPtr(), sizeof key.projection);
    const float rect[4] = {viewport.x, viewport.y, viewport.width, viewport.height};
    std::memcpy(key.viewport, rect, sizeof rect);
    key.depthTest = depthTest;
    Recall& recall = copy.recall;
    ++drawsSinceClear_;
    if (!recall.known || !(recall.key == key)) {
        recall.key = key;
        recall.known = false;
        recall.cullKnown = false;
        stillSinceClear_ = false;
    }

    const SphereView view(spheres.getRadius(), modelView, projection, viewport, points_.maxSize(),
                          options_.points);
    if (!recall.known) {
        recall.path = choosePath(copy.bins, view);
        recall.known = true;
    }
    const Path path = recall.path;
    size_t sent = 0;
    if (path == Path::Points) {
        ++stats_.sphereDrawsAsPoints;
        sent = drawPoints(copy, spheres, view, modelView, depthTest);
    } else if (path != Path::Nothing) {
        ++stats_.sphereDrawsAsQuads;
        sent = drawQuads(copy, spheres, view, modelView, projection, depthTest,
                         path == Path::WholeQuads);
    } else {
        ++stats_.sphereDrawsSkipped;
    }
    if (sent >= kFlushFrom) {
        glFlush();
    }
}

bool SphereDrawer::cullOrRecall(Copy& copy, const SphereView& view, const ofMatrix4x4& modelView,
                                bool nearCrossing) {
    Recall& recall = copy.recall;
    const uint64_t boundBefore = culler_.state();
    bool fresh = false;
    if (recall.cullKnown && recall.boundBefore == boundBefore) {
        if (recall.patched) {
            culler_.restorePatch(recall.lowered);
        } else {
            culler_.replay(copy.bins, view, modelView, recall.visible, nearCrossing);
        }
        ++stats_.sphereCullsRecalled;
    } else {
        recall.culled = culler_.cull(copy.bins, view, modelView, nearCrossing);
        recall.hidden = culler_.hidden();
        recall.visible = culler_.visible();
        recall.boundBefore = boundBefore;
        recall.cullKnown = true;
        recall.patched = recall.visible.size() >= kPatchFrom;
        if (recall.patched) {
            culler_.savePatch(recall.lowered);
        } else {
            recall.lowered = {};
        }
        fresh = true;
    }
    stats_.spheresHidden += recall.hidden;
    return fresh;
}

void SphereDrawer::advanceCuller(const Copy& copy, const ofSphereInstances& spheres) {
    // The bound now holds what this draw left: named by what it depended on.
    const Recall& recall = copy.recall;
    uint64_t what = 1469598103934665603ull;
    auto fold = [&what](const void* bytes, size_t size) {
        const unsigned char* b = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < size; ++i) {
            what = (what ^ b[i]) * 1099511628211ull;
        }
    };
    const uint64_t id = spheres.getId();
    fold(&id, sizeof id);
    fold(&recall.key.count, sizeof recall.key.count);
    fold(recall.key.modelView, sizeof recall.key.modelView);
    fold(recall.key.projection, sizeof recall.key.projection);
    fold(recall.key.viewport, sizeof recall.key.viewport);
    culler_.advance(what);
}

// Quads for spheres too big for points or reaching the near plane. The culler's bounds are
// those of the true sphere surfaces, whichever primitive draws them, so the same spheres
// may be left out; the ones left are sent as instances of their own, in the copy's order.
size_t SphereDrawer::drawQuads(Copy& copy, const ofSphereInstances& spheres, const SphereView& view,
                               const ofMatrix4x4& modelView, const ofMatrix4x4& projection,
                               bool depthTest, bool whole) {
    if (!depthTest || !options_.cullHidden || !view.upright) {
        quads_.draw(copy.quadArray, copy.count, view, modelView, projection, whole);
        return copy.count;
    }
    Recall& recall = copy.recall;
    if (cullOrRecall(copy, view, modelView, !whole) && recall.culled && !recall.visible.empty()) {
        staging_.clear();
        const ofSphereInstance* s = spheres.data();
        for (uint32_t number : recall.visible) {
            staging_.push_back(s[copy.bins.setIndex(number)]);
        }
        if (copy.visibleInstances == 0) {
            glGenBuffers(1, &copy.visibleInstances);
            glGenVertexArrays(1, &copy.visibleQuadArray);
            pointAt(copy.visibleQuadArray, copy.visibleInstances, true);
        }
        // A fresh store: the last one may still be in use.
        glBindBuffer(GL_COPY_WRITE_BUFFER, copy.visibleInstances);
        glBufferData(GL_COPY_WRITE_BUFFER,
                     static_cast<GLsizeiptr>(staging_.size() * sizeof(ofSphereInstance)),
                     staging_.data(), GL_STREAM_DRAW);
        if (staging_.capacity() > 65536) {
            staging_ = {};
        }
    }
    advanceCuller(copy, spheres);
    if (!recall.culled) {
        quads_.draw(copy.quadArray, copy.count, view, modelView, projection, whole);
        return copy.count;
    }
    if (!recall.visible.empty()) {
        quads_.draw(copy.visibleQuadArray, recall.visible.size(), view, modelView, projection,
                    whole);
    }
    return recall.visible.size();
}

size_t SphereDrawer::drawPoints(Copy& copy, const ofSphereInstances& spheres,
                                const SphereView& view, const ofMatrix4x4& modelView,
                                bool depthTest) {
    if (!depthTest || !options_.cullHidden) {
        points_.draw(copy.pointArray, copy.count, 0, view, modelView);
        return copy.count;
    }
    Recall& recall = copy.recall;
    if (cullOrRecall(copy, view, modelView, false) && recall.culled && !recall.visible.empty()) {
        static_assert(sizeof(uint32_t) == sizeof(GLuint), "indices are sent as GL_UNSIGNED_INT");
        if (copy.visibleIndices == 0) {
            glGenBuffers(1, &copy.visibleIndices);
        }
        // A fresh store: the last one may still be in use.
        glBindBuffer(GL_COPY_WRITE_BUFFER, copy.visibleIndices);
        glBufferData(GL_COPY_WRITE_BUFFER,
                     static_cast<GLsizeiptr>(recall.visible.size() * sizeof(GLuint)),
                     recall.visible.data(), GL_STREAM_DRAW);
    }
    advanceCuller(copy, spheres);
    if (!recall.culled) {
        points_.draw(copy.pointArray, copy.count, 0, view, modelView);
        return copy.count;
    }
    if (!recall.visible.empty()) {
        points_.draw(copy.pointArray, recall.visible.size(), copy.visibleIndices, view, modelView);
    }
    return recall.visible.size();
}
