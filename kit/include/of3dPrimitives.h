// Nodes that carry a mesh in local coordinates and draw it under their own transform.
#pragma once

#include "ofMesh.h"
#include "ofNode.h"

class of3dPrimitive : public ofNode {
public:
    const ofMesh& getMesh() const { return mesh_; }
    void draw() const;

protected:
    ofMesh mesh_;
};

// A flat width x height grid in the local x-y plane (200 x 100 in 6 x 3 cells by default).
class ofPlanePrimitive : public of3dPrimitive {
public:
    ofPlanePrimitive(float width = 200, float height = 100, int columns = 6, int rows = 3);
    float getWidth() const { return width_; }
    float getHeight() const { return height_; }

private:
    float width_, height_;
};
