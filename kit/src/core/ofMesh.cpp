/*
 * Stores geometry as parallel per-vertex arrays plus an index list, and generates spheres and
 * planes in that form. A mesh draws through the current renderer and, when destroyed, tells it to
 * forget the mesh's id. rewrites_ counts up where existing data is replaced or opened to change,
 * while addTriangle and append leave it alone.
 */
#include "ofMesh.h"

#include <atomic>
#include <cmath>
#include <map>
#include <utility>

#include "ofBaseRenderer.h"
#include "ofGraphics.h"

namespace {
std::atomic<uint64_t> nextMeshId{1};
}

uint64_t ofNewDrawableId() {
    // Relaxed order is enough: the ids must differ between threads but order no other memory.
    return nextMeshId.fetch_add(1, std::memory_order_relaxed);
}

ofMesh::ofMesh() : id_(ofNewDrawableId()) {}

// A copy takes a new id; with a shared one, destroying either mesh would make the renderer forget
// the id of the other.
ofMesh::ofMesh(const ofMesh& other)
    : id_(ofNewDrawableId()),
      mode_(other.mode_),
      vertices_(other.vertices_),
      normals_(other.normals_),
      texCoords_(other.texCoords_),
      colors_(other.colors_),
      indices_(other.indices_) {}

// The target keeps its own id and counts the change in rewrites_ instead.
ofMesh& ofMesh::operator=(const ofMesh& other) {
    if (this != &other) {
        mode_ = other.mode_;
        vertices_ = other.vertices_;
        normals_ = other.normals_;
        texCoords_ = other.texCoords_;
        colors_ = other.colors_;
        indices_ = other.indices_;
        ++rewrites_;
    }
    return *this;
}

ofMesh::~ofMesh() {
    ofGetRenderer().forget(id_);
}

void ofMesh::addTriangle(ofIndexType a, ofIndexType b, ofIndexType c) {
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
}

// The offset is taken before the vertices go in: appended to a mesh of 4 vertices, index 2 becomes
// 6. The mode of other is not looked at.
void ofMesh::append(const ofMesh& other) {
    auto offset = static_cast<ofIndexType>(vertices_.size());
    vertices_.insert(vertices_.end(), other.vertices_.begin(), other.vertices_.end());
    normals_.insert(normals_.end(), other.normals_.begin(), other.normals_.end());
    texCoords_.insert(texCoords_.end(), other.texCoords_.begin(), other.texCoords_.end());
    colors_.insert(colors_.end(), other.colors_.begin(), other.colors_.end());
    for (ofIndexType i : other.indices_) {
        indices_.push_back(i + offset);
    }
}

// start and end are positions in the index list, end excluded, not vertex numbers. Vertices shared
// with triangles outside the range change there too. Positions past the list and indices without a
// vertex are skipped.
void ofMesh::setColorForIndices(size_t start, size_t end, const ofColor& color) {
    colors_.resize(vertices_.size());
    ofFloatColor c = color.toFloat();
    for (size_t i = start; i < end && i < indices_.size(); ++i) {
        if (indices_[i] < colors_.size()) {
            colors_[indices_[i]] = c;
        }
    }
    ++rewrites_;
}

void ofMesh::clear() {
    vertices_.clear();
    normals_.clear();
    texCoords_.clear();
    colors_.clear();
    indices_.clear();
    ++rewrites_;
}

// Counts a rewrite up front, since writes through the pointer can't be seen. Ask again for each
// round of edits: later writes through a kept pointer are not counted, and growth of the array can
// invalidate it.
ofVec3f* ofMesh::getVerticesPointer() {
    ++rewrites_;
    return vertices_.data();
}

void ofMesh::draw() const {
    ofGetRenderer().drawMesh(*this, ofGetProjectionMatrix() * ofGetModelViewMatrix(),
                             ofGetStyleColor().toFloat());
}

// Starts from the 12 corners and 20 faces of an icosahedron and splits each triangle into four per
// iteration. Two iterations give 162 vertices and 20 * 16 * 3 = 960 indices.
ofMesh ofMesh::icosphere(float radius, int iterations) {
    const float t = (1.f + std::sqrt(5.f)) / 2.f;
    std::vector<ofVec3f> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                              {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                              {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (auto& p : v) {
        p.normalize();
    }
    std::vector<ofIndexType> f = {0, 11, 5, 0, 5,  1,  0,  1,  7,  0,  7, 10, 0, 10, 11,
                                  1, 5,  9, 5, 11, 4,  11, 10, 2,  10, 7, 6,  7, 1,  8,
                                  3, 9,  4, 3, 4,  2,  3,  2,  6,  3,  6, 8,  3, 8,  9,
                                  4, 9,  5, 2, 4,  11, 6,  2,  10, 8,  6, 7,  9, 8,  1};
    for (int it = 0; it < iterations; ++it) {
        // Shared midpoints keep the vertex count at 10 * 4^n + 2.
        std::map<std::pair<ofIndexType, ofIndexType>, ofIndexType> midpoints;
        auto midpoint = [&](ofIndexType a, ofIndexType b) {
            // Neighbouring triangles walk their common edge in opposite directions; sorting the
            // ends gives both the same key.
            auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto found = midpoints.find(key);
            if (found != midpoints.end()) {
                return found->second;
            }
            // Normalizing lifts the midpoint from the flat edge onto the unit sphere.
            v.push_back(((v[a] + v[b]) * 0.5f).getNormalized());
            auto index = static_cast<ofIndexType>(v.size() - 1);
            midpoints.emplace(key, index);
            return index;
        };
        std::vector<ofIndexType> next;
        next.reserve(f.size() * 4);
        for (size_t i = 0; i < f.size(); i += 3) {
            ofIndexType a = f[i], b = f[i + 1], c = f[i + 2];
            ofIndexType ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            // Three corner triangles, then the middle one, all with the winding of the parent.
            for (ofIndexType idx : {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca}) {
                next.push_back(idx);
            }
        }
        f.swap(next);
    }
    ofMesh mesh;
    const float pi = 3.14159265358979f;
    for (const ofVec3f& n : v) {
        mesh.addVertex(n * radius);
        mesh.addNormal(n);
        float u = std::atan2(n.z, n.x) / (2.f * pi) + 0.5f;
        // Rounding can leave n.y slightly beyond 1, where acos would return NaN. w runs from 0 at
        // +y to 1 at -y.
        float w = std::acos(std::fmax(-1.f, std::fmin(1.f, n.y))) / pi;
        mesh.addTexCoord({u, w});
    }
    for (ofIndexType i : f) {
        mesh.addIndex(i);
    }
    return mesh;
}

// Builds a grid in the xy plane, centred on the origin and facing +z. columns and rows must be at
// least 1, since both are divisors.
ofMesh ofMesh::plane(float width, float height, int columns, int rows) {
    ofMesh mesh;
    mesh.setMode(OF_PRIMITIVE_TRIANGLE_STRIP);
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= columns; ++c) {
            float u = static_cast<float>(c) / static_cast<float>(columns);
            float w = static_cast<float>(r) / static_cast<float>(rows);
            mesh.addVertex({(u - 0.5f) * width, (w - 0.5f) * height, 0});
            mesh.addNormal({0, 0, 1});
            mesh.addTexCoord({u, w});
        }
    }
    // One strip per row, joined by repeated indices (degenerate triangles).
    auto stride = static_cast<ofIndexType>(columns + 1);
    for (int r = 0; r < rows; ++r) {
        auto rowStart = static_cast<ofIndexType>(r) * stride;
        // For 2 by 2 cells the indices are 0 3 1 4 2 5, then 5 3 as the join, then 3 6 4 7 5 8.
        // Two extra indices per join keep the count even, so each row starts with the same
        // winding.
        if (r > 0) {
            mesh.addIndex(rowStart);
        }
        for (ofIndexType c = 0; c < stride; ++c) {
            mesh.addIndex(rowStart + c);
            mesh.addIndex(rowStart + stride + c);
        }
        if (r + 1 < rows) {
            mesh.addIndex(rowStart + stride + stride - 1);
        }
    }
    return mesh;
}
