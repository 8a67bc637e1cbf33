// Indexed triangle mesh with per-vertex colours, normals and texture coordinates.
// Renderers cache its GPU copy: appends are uploaded incrementally, any other change
// marks the whole mesh for a fresh upload.
#pragma once

#include <cstdint>
#include <vector>

#include "ofColor.h"
#include "ofVec3f.h"

using ofIndexType = uint32_t;

enum ofPrimitiveMode { OF_PRIMITIVE_TRIANGLES, OF_PRIMITIVE_TRIANGLE_STRIP };

class ofMesh {
public:
    ofMesh();
    ofMesh(const ofMesh& other);
    ofMesh& operator=(const ofMesh& other);
    ~ofMesh();

    // An icosahedron subdivided `iterations` times, projected onto the sphere.
    static ofMesh icosphere(float radius, int iterations);
    // A width x height grid in the x-y plane, centred on the origin.
    static ofMesh plane(float width, float height, int columns, int rows);

    void setMode(ofPrimitiveMode mode) { mode_ = mode; }
    ofPrimitiveMode getMode() const { return mode_; }

    void addVertex(const ofVec3f& v) { vertices_.push_back(v); }
    void addNormal(const ofVec3f& n) { normals_.push_back(n); }
    void addTexCoord(const ofVec2f& t) { texCoords_.push_back(t); }
    void addColor(const ofFloatColor& c) { colors_.push_back(c); }
    void addIndex(ofIndexType i) { indices_.push_back(i); }
    void addTriangle(ofIndexType a, ofIndexType b, ofIndexType c);

    // Appends another mesh; its indices are shifted by this mesh's vertex count.
    void append(const ofMesh& other);
    // Colours every vertex referenced by indices [start, end); sizes the colour list first.
    void setColorForIndices(size_t start, size_t end, const ofColor& color);
    void clear();

    size_t getNumVertices() const { return vertices_.size(); }
    size_t getNumNormals() const { return normals_.size(); }
    size_t getNumTexCoords() const { return texCoords_.size(); }
    size_t getNumColors() const { return colors_.size(); }
    size_t getNumIndices() const { return indices_.size(); }

    const std::vector<ofVec3f>& getVertices() const { return vertices_; }
    const std::vector<ofVec3f>& getNormals() const { return normals_; }
    const std::vector<ofVec2f>& getTexCoords() const { return texCoords_; }
    const std::vector<ofFloatColor>& getColors() const { return colors_; }
    const std::vector<ofIndexType>& getIndices() const { return indices_; }
    ofVec3f getVertex(size_t i) const { return vertices_[i]; }
    ofFloatColor getColor(size_t i) const { return colors_[i]; }
    // Writable vertex data: counts as a change of the whole mesh.
    ofVec3f* getVerticesPointer();

    // Draws filled, with per-vertex colours when present, else in the current colour.
    void draw() const;

    // For renderers: a process-unique identity and a counter of non-append changes.
    uint64_t getId() const { return id_; }
    uint64_t getRewriteCount() const { return rewrites_; }

private:
    uint64_t id_;
    uint64_t rewrites_ = 0;
    ofPrimitiveMode mode_ = OF_PRIMITIVE_TRIANGLES;
    std::vector<ofVec3f> vertices_;
    std::vector<ofVec3f> normals_;
    std::vector<ofVec2f> texCoords_;
    std::vector<ofFloatColor> colors_;
    std::vector<ofIndexType> indices_;
};
