/*
 * Draws four meshes through one camera and probes each for the colour it should take: its own
 * vertex colours, or the current colour when it has none. The meshes lie apart in the z = 0 plane,
 * so none covers another's probes. The probes run after the camera ends and project their world
 * points through that same camera.
 */
#include "scenes.h"

void sceneMeshes(Checker& check) {
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    ofCamera camera;
    camera.setPosition(0, 0, 300);
    camera.lookAt({0, 0, 0});
    camera.begin(ofRectangle(0, 0, kWidth, kHeight));

    ofMesh coloured;
    const ofVec3f corners[6] = {{-100, -50, 0}, {-20, -50, 0}, {-60, 50, 0},
                                {20, -50, 0},   {100, -50, 0}, {60, 50, 0}};
    for (int i = 0; i < 6; ++i) {
        coloured.addVertex(corners[i]);
        coloured.addColor((i < 3 ? kBlue : kYellow).toFloat());
        coloured.addIndex(static_cast<ofIndexType>(i));
    }
    fill(kRed);  // ignored: the mesh has its own colours
    coloured.draw();

    // The probe sits at the centroid, y = (60 + 60 + 140) / 3 = 86.7, where each corner weighs a
    // third: 255 / 3 = 85 in every channel.
    ofMesh blended = triangle({-60, 60, 0}, {60, 60, 0}, {0, 140, 0});
    blended.addColor(kRed.toFloat());
    blended.addColor(kGreen.toFloat());
    blended.addColor(kBlue.toFloat());
    blended.draw();

    ofMesh plain = triangle({-150, -120, 0}, {-90, -120, 0}, {-120, -60, 0});
    fill(ofColor(255, 0, 255));
    plain.draw();

    // Moved to (100, -100), the plane spans x 60 to 140 and y -120 to -80; the probes take its
    // middle and two opposite corners.
    ofMesh strip = ofMesh::plane(80, 40, 2, 2);
    fill(ofColor(0, 255, 255));
    ofPushMatrix();
    ofTranslate(100, -100, 0);
    strip.draw();
    ofPopMatrix();
    camera.end();

    expectSeen(
        check, camera,
        {
            {"per-vertex colours, first triangle", {-60, -16, 0}, kBlue, 1},
            {"per-vertex colours, second triangle", {60, -16, 0}, kYellow, 1},
            {"per-vertex colours blend inside a triangle", {0, 86.7f, 0}, ofColor(85, 85, 85), 6},
            {"mesh without colours takes the current colour",
             {-120, -100, 0},
             ofColor(255, 0, 255),
             1},
            {"triangle strip covers its plane", {70, -110, 0}, ofColor(0, 255, 255), 1},
            {"triangle strip covers its plane", {130, -90, 0}, ofColor(0, 255, 255), 1},
            {"triangle strip covers its plane", {100, -100, 0}, ofColor(0, 255, 255), 1},
        });
}
