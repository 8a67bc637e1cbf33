#include "ofSphereInstances.h"

#include "ofBaseRenderer.h"
#include "ofGrowth.h"

uint64_t ofNewDrawableId();

ofSphereInstances::ofSphereInstances(float radius, int iterations)
    : id_(ofNewDrawableId()), radius_(radius), sphere_(ofMesh::icosphere(radius, iterations)) {}

ofSphereInstances::~ofSphereInstances() { ofGetRenderer().forget(id_); }

void ofSphereInstances::append(const ofVec3f& centre, const ofColor& color) {
    ofPushBackCompact(instances_, ofSphereInstance{centre, color.packed()});
}

ofVec3f ofSphereInstances::getVertex(size_t i) const {
    size_t n = sphere_.getNumVertices();
    return instances_[i / n].centre + sphere_.getVertex(i % n);
}

ofFloatColor ofSphereInstances::getColor(size_t i) const {
    uint32_t c = instances_[i / sphere_.getNumVertices()].rgba;
    return ofColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff, c >> 24).toFloat();
}

ofIndexType ofSphereInstances::getIndex(size_t i) const {
    size_t n = sphere_.getNumIndices();
    return sphere_.getIndices()[i % n] +
           static_cast<ofIndexType>((i / n) * sphere_.getNumVertices());
}

ofMesh ofSphereInstances::toMesh() const {
    ofMesh merged;
    for (const ofSphereInstance& s : instances_) {
        ofMesh copy = sphere_;
        uint32_t c = s.rgba;
        copy.setColorForIndices(
            0, copy.getNumIndices(),
            ofColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff, c >> 24));
        ofVec3f* vertices = copy.getVerticesPointer();
        for (size_t i = 0; i < copy.getNumVertices(); ++i) {
            vertices[i] += s.centre;
        }
        merged.append(copy);
    }
    return merged;
}
