// Many equal spheres stored compactly (centre and colour each) and drawn in one call.
// Reads like the merged world-coordinate mesh of copies of one icosphere, without storing it.
#pragma once

#include <cstdint>

#include "ofColor.h"
#include "ofGrowth.h"
#include "ofMesh.h"
#include "ofVec3f.h"

struct ofSphereInstance {
    ofVec3f centre;
    uint32_t rgba;  // ofColor::packed()
};

class ofSphereInstances {
public:
    ofSphereInstances(float radius, int iterations);
    ofSphereInstances(const ofSphereInstances&) = delete;
    ofSphereInstances& operator=(const ofSphereInstances&) = delete;
    ~ofSphereInstances();

    void append(const ofVec3f& centre, const ofColor& color) {
        instances_.push_back(ofSphereInstance{centre, color.packed()});
    }
    // Adds `count` instances for the caller to fill in place; returns the first of them.
    ofSphereInstance* extend(size_t count) { return instances_.extend(count); }
    std::pair<void*, size_t> roomFor(size_t count) { return instances_.roomFor(count); }
    // Instances as stored, e.g. read back from a file.
    void append(const ofSphereInstance* instances, size_t count) {
        instances_.append(instances, count);
    }
    // Takes `instances` in place of those held.
    void assign(ofGrowArray<ofSphereInstance>&& instances) { instances_ = std::move(instances); }
    void reserve(size_t count) { instances_.reserve(count); }
    size_t size() const { return instances_.size(); }
    const ofSphereInstance* data() const { return instances_.data(); }
    const ofSphereInstance& operator[](size_t i) const { return instances_[i]; }
    float getRadius() const { return radius_; }
    size_t capacityBytes() const { return instances_.capacityBytes(); }
    // The instances so far, for readers on other threads (ofGrowArray::share).
    std::pair<std::shared_ptr<const void>, const ofSphereInstance*> share() const {
        return instances_.share();
    }

    // The unit every instance repeats (centred on the origin), shared by all sets alike.
    const ofMesh& getSphere() const { return *sphere_; }

    // The merged-mesh view: one icosphere per instance, in world coordinates.
    size_t getNumVertices() const { return size() * sphere_->getNumVertices(); }
    size_t getNumIndices() const { return size() * sphere_->getNumIndices(); }
    ofVec3f getVertex(size_t i) const;
    ofFloatColor getColor(size_t i) const;
    ofIndexType getIndex(size_t i) const;
    ofMesh toMesh() const;

    void draw() const;

    uint64_t getId() const { return id_; }

private:
    uint64_t id_;
    float radius_;
    const ofMesh* sphere_;
    ofGrowArray<ofSphereInstance> instances_;
};
