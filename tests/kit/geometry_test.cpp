// Camera, node frame, plane, ray and sphere geometry the picking and drawing rely on.
#include <gtest/gtest.h>

#include <cmath>

#include "ofMain.h"
#include "ofxRay.h"

namespace {
// Degrees in a radian.
constexpr double kDeg = 180.0 / 3.14159265358979323846;

// Turned 90 degrees about x, the upright plane lies flat at y 0. Its unscaled size is 200 by 100,
// so a scale of 50 makes it 10000 by 5000.
ofPlanePrimitive makeGround() {
    ofPlanePrimitive ground;
    ground.rotate(90, 1, 0, 0);
    ground.setScale(50, 50, 50);
    return ground;
}
}  // namespace

// The planes follow from the distance at which the viewport height fills the field of view: 384 /
// tan(30) = 665.1. Near is a hundredth of that, far ten times it.
TEST(Camera, ClipPlanesFollowViewportHeight) {
    ofCamera camera;
    EXPECT_FLOAT_EQ(camera.getFov(), 60.f);
    EXPECT_NEAR(camera.getNearClip(768), 6.651, 1e-3);
    EXPECT_NEAR(camera.getFarClip(768), 6651.075, 1e-2);
}

TEST(Camera, ClipPlanesAreFixedByTheFirstBeginAndSurviveAResize) {
    ofCamera camera;
    // Half the height gives half the distance, so 3.326 here and 6.651 once the first begin has
    // fixed it at 768.
    EXPECT_NEAR(camera.getNearClip(384), 3.326, 1e-3);  // nothing fixed yet
    camera.begin(ofRectangle(0, 0, 1024, 768));
    camera.end();
    const ofRectangle resized(0, 0, 1024, 384);
    EXPECT_NEAR(camera.getNearClip(resized.height), 6.651, 1e-3);
    EXPECT_NEAR(camera.getFarClip(resized.height), 6651.075, 1e-2);
    // Picking after the resize still reaches the far plane of the first frame.
    ofVec3f onFar = camera.screenToWorld({512, 192, 1}, resized);
    // The camera is at the origin looking down negative z, so -z is the distance from the eye.
    EXPECT_NEAR(-onFar.z, 6651.075, 1.0);
    // A second begin with another height must not fix the planes again.
    camera.begin(resized);
    camera.end();
    EXPECT_NEAR(camera.getNearClip(resized.height), 6.651, 1e-3);
}

TEST(Camera, ScreenToWorldDepthsAndCentre) {
    ofCamera camera;
    camera.setPosition(0, 10, 50);
    ofRectangle viewport(0, 0, 1024, 768);
    // Depth runs from -1 on the near plane to 1 on the far one. With n = 6.651 and f = 6651.075,
    // depth 0 is only about 13.29 from the eye, as perspective crowds depth towards the near
    // plane.
    ofVec3f nearMid = camera.screenToWorld({512, 384, 0}, viewport);
    ofVec3f onFar = camera.screenToWorld({512, 384, 1}, viewport);
    ofVec3f onNear = camera.screenToWorld({512, 384, -1}, viewport);
    float n = camera.getNearClip(768), f = camera.getFarClip(768);
    // Depth 0 is the middle of the normalised range: 2nf / (n + f) in front of the eye.
    EXPECT_NEAR(50 - nearMid.z, 2 * n * f / (n + f), 1e-2);
    // The tolerance is wider here because single-precision rounding grows towards the far plane.
    EXPECT_NEAR(50 - onFar.z, f, 1.0);
    EXPECT_NEAR(50 - onNear.z, n, 1e-3);
    EXPECT_NEAR(nearMid.x, 0, 1e-4);
    EXPECT_NEAR(nearMid.y, 10, 1e-4);
    // The top-left corner lies up and to the left, at the 60 degree field of view.
    ofVec3f corner = camera.screenToWorld({0, 0, 1}, viewport);
    ofVec3f dir = (corner - camera.getPosition()).getNormalized();
    EXPECT_LT(dir.x, 0);
    EXPECT_GT(dir.y, 0);
    // Screen y runs downwards, so row 0 is the top edge, half of the 60 degrees above the line of
    // sight.
    EXPECT_NEAR(std::atan2(corner.y - 10, 50 - corner.z) * kDeg, 30, 1e-2);
}

// A level side vector means the node has no roll. An upside-down frame would pass the length and
// right-angle checks too, which is why up.y must be positive.
TEST(Node, LookAtKeepsSideHorizontalAndAxesOrthonormal) {
    ofNode node;
    node.setPosition(3, 4, 5);
    node.lookAt({10, -2, -7}, {0, 1, 0});
    ofVec3f look = node.getLookAtDir(), side = node.getSideDir(), up = node.getUpDir();
    EXPECT_NEAR(side.y, 0, 1e-6);
    EXPECT_NEAR(look.length(), 1, 1e-6);
    EXPECT_NEAR(side.length(), 1, 1e-6);
    EXPECT_NEAR(up.length(), 1, 1e-6);
    EXPECT_NEAR(look.dot(side), 0, 1e-6);
    EXPECT_NEAR(look.dot(up), 0, 1e-6);
    EXPECT_GT(up.y, 0);
    ofVec3f expected = (ofVec3f(10, -2, -7) - ofVec3f(3, 4, 5)).getNormalized();
    EXPECT_NEAR(look.distance(expected), 0, 1e-6);
    // lookAt only turns the node.
    EXPECT_EQ(node.getPosition(), ofVec3f(3, 4, 5));
}

TEST(Node, DefaultFrameLooksDownNegativeZ) {
    ofNode node;
    // Exact comparison works because a node that was never turned has nothing to round.
    EXPECT_EQ(node.getLookAtDir(), ofVec3f(0, 0, -1));
    EXPECT_EQ(node.getSideDir(), ofVec3f(1, 0, 0));
    EXPECT_EQ(node.getUpDir(), ofVec3f(0, 1, 0));
}

// The direction is parallel to the up vector, so their cross product is zero, and normalising it
// blindly would give NaN.
TEST(Node, LookingStraightUpKeepsTheFrameFinite) {
    ofNode node;
    node.lookAt({0, 1, 0}, {0, 1, 0});
    EXPECT_FALSE(std::isnan(node.getSideDir().x));
    EXPECT_NEAR(node.getLookAtDir().length(), 1, 1e-6);
}

TEST(PlanePrimitive, GroundCoversTheExpectedRectangle) {
    ofPlanePrimitive ground = makeGround();
    ofxRay::Plane plane;
    plane.setFrom(ground);
    EXPECT_FALSE(plane.getInfinite());
    // Which way the normal points along y isn't fixed here, so only its size is checked.
    EXPECT_NEAR(std::fabs(plane.getNormal().y), 1, 1e-6);
    EXPECT_FLOAT_EQ(plane.getHalfWidth(), 5000);
    EXPECT_FLOAT_EQ(plane.getHalfHeight(), 2500);
    // The mesh, through the node's transform, spans x -5000..5000 and z -2500..2500 at y 0.
    ofMatrix4x4 m = ground.getGlobalTransformMatrix();
    // Start values lie outside any vertex, so the first one replaces them all.
    float minX = 1e9, maxX = -1e9, minZ = 1e9, maxZ = -1e9;
    for (const ofVec3f& v : ground.getMesh().getVertices()) {
        ofVec3f w = m.transformPoint(v);
        EXPECT_NEAR(w.y, 0, 1e-3);
        minX = std::min(minX, w.x), maxX = std::max(maxX, w.x);
        minZ = std::min(minZ, w.z), maxZ = std::max(maxZ, w.z);
    }
    EXPECT_NEAR(minX, -5000, 1e-2);
    EXPECT_NEAR(maxX, 5000, 1e-2);
    EXPECT_NEAR(minZ, -2500, 1e-2);
    EXPECT_NEAR(maxZ, 2500, 1e-2);
    // A grid of 7 by 4 points.
    EXPECT_EQ(ground.getMesh().getNumVertices(), 7u * 4u);
}

// The point is compared only for a hit, so misses leave it empty.
struct RayCase {
    const char* name;
    ofVec3f start, direction;
    bool infinite;
    bool hit;
    ofVec3f point;
};

// A finite ray reaches only as far as its direction is long: from y 10, a step of -20 crosses the
// ground, while -5 stops at y 5 and needs the infinite flag to hit. Points exactly on the edge
// count as hits.
TEST(RayPlane, IntersectionRule) {
    ofxRay::Plane plane;
    plane.setFrom(makeGround());
    const RayCase cases[] = {
        {"straight down", {1, 10, 2}, {0, -20, 0}, false, true, {1, 0, 2}},
        {"from below", {1, -10, 2}, {0, 20, 0}, false, true, {1, 0, 2}},
        {"too short", {1, 10, 2}, {0, -5, 0}, false, false, {}},
        {"too short but infinite", {1, 10, 2}, {0, -5, 0}, true, true, {1, 0, 2}},
        {"pointing away", {1, 10, 2}, {0, 20, 0}, false, false, {}},
        {"parallel", {1, 10, 2}, {5, 0, 0}, false, false, {}},
        {"edge x 5000 inclusive", {5000, 10, 0}, {0, -20, 0}, false, true, {5000, 0, 0}},
        {"beyond x 5000.5", {5000.5f, 10, 0}, {0, -20, 0}, false, false, {}},
        {"edge z -2500 inclusive", {0, 10, -2500}, {0, -20, 0}, false, true, {0, 0, -2500}},
        {"beyond z 2501", {0, 10, 2501}, {0, -20, 0}, false, false, {}},
    };
    for (const RayCase& c : cases) {
        ofVec3f p(-1, -1, -1);
        bool hit = plane.intersect(ofxRay::Ray(c.start, c.direction, c.infinite), p);
        EXPECT_EQ(hit, c.hit) << c.name;
        if (c.hit) {
            EXPECT_NEAR(p.distance(c.point), 0, 1e-3) << c.name;
        }
    }
}

// Each subdivision splits a triangle into four, so two turn the 20 faces into 320. Shared corners
// are stored once, giving 12, 42 and 162 vertices.
TEST(Mesh, IcosphereShape) {
    ofMesh sphere = ofMesh::icosphere(3, 2);
    EXPECT_EQ(sphere.getNumVertices(), 162u);
    EXPECT_EQ(sphere.getNumNormals(), 162u);
    EXPECT_EQ(sphere.getNumTexCoords(), 162u);
    EXPECT_EQ(sphere.getNumIndices(), 320u * 3u);
    for (size_t i = 0; i < sphere.getNumVertices(); ++i) {
        EXPECT_NEAR(sphere.getVertex(i).length(), 3, 1e-5);
        // On a sphere round the origin the normal is the position divided by the radius.
        EXPECT_NEAR(sphere.getNormals()[i].distance(sphere.getVertex(i) / 3), 0, 1e-5);
    }
    for (ofIndexType i : sphere.getIndices()) {
        EXPECT_LT(i, 162u);
    }
    EXPECT_EQ(ofMesh::icosphere(1, 0).getNumVertices(), 12u);
    EXPECT_EQ(ofMesh::icosphere(1, 1).getNumVertices(), 42u);
}

TEST(Mesh, AppendShiftsIndicesAndColourSetsEveryVertex) {
    ofMesh a = ofMesh::icosphere(1, 0);
    ofMesh b = ofMesh::icosphere(1, 0);
    // The range counts indices, not vertices; covering all 60 colours each of the 12 vertices.
    b.setColorForIndices(0, b.getNumIndices(), ofColor(255, 0, 51, 200));
    a.append(b);
    EXPECT_EQ(a.getNumVertices(), 24u);
    // The first mesh has 60 indices and 12 vertices, so entry 60 is the first of the appended
    // mesh, moved up by 12.
    EXPECT_EQ(a.getIndices()[60], b.getIndices()[0] + 12);
    ASSERT_EQ(b.getNumColors(), 12u);
    // Bytes become fractions of 255: 51 is 0.2.
    EXPECT_EQ(b.getColor(5), ofFloatColor(1, 0, 0.2f, 200 / 255.f));
}

// The instances must give the same values as the merged mesh, compared exactly, so code reading
// vertices or indices can use either one.
TEST(SphereInstances, ReadLikeTheMergedMesh) {
    ofSphereInstances spheres(3, 2);
    spheres.append({1, 2, 3}, ofColor(10, 20, 30, 200));
    spheres.append({-5, 0, 7}, ofColor(40, 50, 60, 255));
    ofMesh merged = spheres.toMesh();
    ASSERT_EQ(spheres.getNumVertices(), merged.getNumVertices());
    ASSERT_EQ(spheres.getNumIndices(), merged.getNumIndices());
    for (size_t i = 0; i < merged.getNumVertices(); ++i) {
        EXPECT_EQ(spheres.getVertex(i), merged.getVertex(i));
        EXPECT_EQ(spheres.getColor(i), merged.getColor(i));
    }
    for (size_t i = 0; i < merged.getNumIndices(); ++i) {
        EXPECT_EQ(spheres.getIndex(i), merged.getIndices()[i]);
    }
    // Each sphere has 162 vertices, so number 162 is the first of the second sphere.
    EXPECT_EQ(spheres.getVertex(162), ofVec3f(-5, 0, 7) + spheres.getSphere().getVertex(0));
}

TEST(Utils, FloatsFormatLikeADefaultStream) {
    EXPECT_EQ(ofToString(60.f), "60");
    // A default stream prints six significant digits, which hides that 59.94 has no exact float
    // and turns 1234567 into exponent form.
    EXPECT_EQ(ofToString(59.94f), "59.94");
    EXPECT_EQ(ofToString(1234567.f), "1.23457e+06");
}
