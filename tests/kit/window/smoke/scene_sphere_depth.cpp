#include <cmath>

#include "scenes.h"

void sceneSphereDepth(Checker& check) {
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    ofCamera camera;
    camera.setPosition(0, 0, 300);
    camera.lookAt({0, 0, 0});
    camera.begin(ofRectangle(0, 0, kWidth, kHeight));
    ofEnableDepthTest();

    ofMesh ground = ofMesh::plane(400, 300, 1, 1);
    fill(kWhite);
    ground.draw();

    ofSphereInstances spheres(30, 2);
    spheres.append({-100, 0, 0}, kRed);    // half through the ground
    spheres.append({0, 0, -15}, kGreen);   // only its cap shows through
    spheres.append({100, 0, -40}, kBlue);  // wholly behind the ground
    ofSphereInstances glass(20, 2);
    glass.append({0, 90, 30}, ofColor(255, 255, 0, 128));
    spheres.draw();
    glass.draw();

    // In front of the ground but behind the red sphere's middle.
    ofMesh card = ofMesh::plane(60, 40, 1, 1);
    fill(kBlack);
    ofPushMatrix();
    ofTranslate(-100, 0, 20);
    card.draw();
    ofPopMatrix();
    camera.end();
    ofDisableDepthTest();

    expectSeen(
        check, camera,
        {
            {"sphere front in front of a later quad", {-100, 0, 30}, kRed, 1},
            {"later quad in front of the sphere's flank", {-74, 0, 15}, kBlack, 1},
            {"sphere beside its silhouette leaves the ground", {-100, 34, 0}, kWhite, 1},
            {"sphere cap through the ground", {0, 0, 15}, kGreen, 1},
            {"sphere flank under the ground", {0, 28, -4}, kWhite, 1},
            {"sphere behind the ground is hidden", {100, 0, -10}, kWhite, 1},
            {"translucent sphere blends over the ground", {0, 90, 50}, ofColor(228, 228, 100), 3},
        });
}

// An off-axis sphere close to the eye: its silhouette is a stretched ellipse, wider than
// the sphere's radius seen at its centre's depth.
void sceneSphereSilhouette(Checker& check) {
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    ofCamera camera;  // at the origin looking down -z: world and eye coordinates agree
    camera.begin(ofRectangle(0, 0, kWidth, kHeight));
    ofEnableDepthTest();
    // Close enough that the tangent cone is 9% wider than the radius at the centre; off to
    // the side, where a square quad is no wider than its half-size.
    const ofVec3f centre(10, 0, -60);
    const float radius = 24;
    ofSphereInstances sphere(radius, 2);
    sphere.append(centre, kRed);
    sphere.draw();
    camera.end();
    ofDisableDepthTest();

    // The ray grazing the sphere farthest from the view axis.
    const ofVec3f axis(0, 0, -1);
    ofVec3f toCentre = centre.getNormalized();
    ofVec3f outward = (toCentre - axis * toCentre.dot(axis)).getNormalized();
    float angle = std::acos(toCentre.dot(axis)) + std::asin(radius / centre.length());
    ofVec3f graze = axis * std::cos(angle) + outward * std::sin(angle);
    ofVec3f edge = toWindow(camera, graze);
    ofVec3f middle = toWindow(camera, centre);
    ofVec3f inward = (middle - edge).getNormalized();
    ofVec3f inside = edge + inward * 2.5f;
    ofVec3f outside = edge - inward * 2.5f;
    expectPixels(
        check, {
                   {"off-axis sphere centre", middle.x, middle.y, kRed, 1},
                   {"off-axis sphere just inside its far silhouette", inside.x, inside.y, kRed, 1},
                   {"off-axis sphere ends at its silhouette", outside.x, outside.y, kBackground, 1},
               });

    // The eye inside a sphere sees its far side all around.
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    camera.begin(ofRectangle(0, 0, kWidth, kHeight));
    ofEnableDepthTest();
    ofSphereInstances around(20, 2);
    around.append({0, 0, -5}, kGreen);
    around.draw();
    camera.end();
    ofDisableDepthTest();
    expectPixels(check, {
                            {"eye inside a sphere sees it all around, centre", kWidth / 2.f,
                             kHeight / 2.f, kGreen, 1},
                            {"eye inside a sphere sees it all around, corner", 2, 2, kGreen, 1},
                        });
}
