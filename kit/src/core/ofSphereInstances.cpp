/*
 * Represents many equal spheres as one shared icosphere plus a centre and a packed colour for each
 * instance. draw hands the set to the renderer as it is; getVertex, getColor and getIndex work out
 * what toMesh would store at a position without building the merged mesh.
 */
#include "ofSphereInstances.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "ofBaseRenderer.h"
#include "ofGraphics.h"

uint64_t ofNewDrawableId();

namespace {
// One icosphere per size for every set: sets are many, their spheres all alike. Kept for
// the whole process (never destroyed), so no renderer is asked about it during exit.
const ofMesh* sharedSphere(float radius, int iterations) {
    static std::mutex guard;
    static auto* spheres = new std::map<std::pair<float, int>, std::unique_ptr<ofMesh>>;
    std::lock_guard<std::mutex> lock(guard);
    // The first request for a size inserts a null entry, filled below. The mesh lives behind a
    // unique_ptr, so returned pointers hold as the map grows.
    auto& sphere = (*spheres)[{radius, iterations}];
    if (!sphere) {
        sphere = std::make_unique<ofMesh>(ofMesh::icosphere(radius, iterations));
    }
    return sphere.get();
}
}  // namespace

ofSphereInstances::ofSphereInstances(float radius, int iterations)
    : id_(ofNewDrawableId()), radius_(radius), sphere_(sharedSphere(radius, iterations)) {}

ofSphereInstances::~ofSphereInstances() {
    ofGetRenderer().forget(id_);
}

// With 12 vertices per sphere, i = 30 is vertex 6 of instance 2.
ofVec3f ofSphereInstances::getVertex(size_t i) const {
    size_t n = sphere_->getNumVertices();
    return instances_[i / n].centre + sphere_->getVertex(i % n);
}

ofFloatColor ofSphereInstances::getColor(size_t i) const {
    uint32_t c = instances_[i / sphere_->getNumVertices()].rgba;
    // Red is the lowest byte and alpha the highest: 0xff0000ff is opaque red.
    return ofColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff, c >> 24).toFloat();
}

// With 12 vertices and 60 indices per sphere, i = 125 reads index 5 and adds 24 for the two
// spheres before it.
ofIndexType ofSphereInstances::getIndex(size_t i) const {
    size_t n = sphere_->getNumIndices();
    return sphere_->getIndices()[i % n] +
           static_cast<ofIndexType>((i / n) * sphere_->getNumVertices());
}

ofMesh ofSphereInstances::toMesh() const {
    ofMesh merged;
    for (const ofSphereInstance& s : instances_) {
        // Colouring and moving need a copy, because other sets use the same sphere.
        ofMesh copy = *sphere_;
        uint32_t c = s.rgba;
        copy.setColorForIndices(0, copy.getNumIndices(),
                                ofColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff, c >> 24));
        ofVec3f* vertices = copy.getVerticesPointer();
        for (size_t i = 0; i < copy.getNumVertices(); ++i) {
            vertices[i] += s.centre;
        }
        merged.append(copy);
    }
    return merged;
}

void ofSphereInstances::draw() const {
    if (!instances_.empty()) {
        ofGetRenderer().drawSpheres(*this, ofGetModelViewMatrix(), ofGetProjectionMatrix());
    }
}
