/*
 * Draws a primitive's mesh with its global transform applied on top of the current model-view
 * matrix, which is restored afterwards.
 */
#include "of3dPrimitives.h"

#include "ofGraphics.h"

void of3dPrimitive::draw() const {
    ofPushMatrix();
    ofSetMatrices(ofGetProjectionMatrix(), ofGetModelViewMatrix() * getGlobalTransformMatrix());
    mesh_.draw();
    ofPopMatrix();
}

ofPlanePrimitive::ofPlanePrimitive(float width, float height, int columns, int rows)
    : width_(width), height_(height) {
    mesh_ = ofMesh::plane(width, height, columns, rows);
}
