/*
 * Checks GPU uploads by counting them: stats is a live reference, before a copy taken ahead of a
 * step, and their difference is what that step sent. One mesh goes through first draw, append and
 * rewrite, each step building on the buffers the previous one left, so the order matters; a sphere
 * set follows. Pixel checks confirm that the data kept on the GPU still draws.
 */
#include "scenes.h"

// GPU caching: unchanged meshes are not sent again, appends send their tail only, and what
// was kept or appended still draws.
void sceneCaching(Checker& check) {
    ofGLRenderer* renderer = installedRenderer(check);
    if (renderer == nullptr) {
        return;
    }
    const ofGLUploadStats& stats = renderer->getUploadStats();
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    fill(kRed);

    ofMesh mesh = triangle({10, 10, 0}, {50, 10, 0}, {10, 50, 0});
    ofGLUploadStats before = stats;
    mesh.draw();
    mesh.draw();
    check.expectEqual("first draw sends the mesh whole",
                      stats.meshFullUploads - before.meshFullUploads, uint64_t{1});
    // Covers both draws: 3 vertices from the first and 0 from the second, where a resend would
    // make 6.
    check.expectEqual("drawing it again sends nothing",
                      stats.meshVerticesSent - before.meshVerticesSent, uint64_t{3});

    // Enough triangles that the buffer has to grow, keeping what it held.
    before = stats;
    for (int i = 1; i <= 10; ++i) {
        // x runs from 100 to 460; the last triangle reaches 490, past the 480 edge, but the probe
        // at 465,15 lies in its visible part.
        float x = 60.f + 40.f * static_cast<float>(i);
        // Taken before the vertices are added, so the first appended triangle uses indices 3, 4
        // and 5.
        auto base = static_cast<ofIndexType>(mesh.getNumVertices());
        mesh.addVertex({x, 10, 0});
        mesh.addVertex({x + 30, 10, 0});
        mesh.addVertex({x, 40, 0});
        mesh.addTriangle(base, base + 1, base + 2);
    }
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    mesh.draw();
    check.expectEqual("an appended mesh sends one tail",
                      stats.meshAppendUploads - before.meshAppendUploads, uint64_t{1});
    check.expectEqual("the tail is only the appended vertices",
                      stats.meshVerticesSent - before.meshVerticesSent, uint64_t{30});
    check.expectEqual("and only the appended indices",
                      stats.meshIndicesSent - before.meshIndicesSent, uint64_t{30});
    check.expectEqual("no whole upload for an append",
                      stats.meshFullUploads - before.meshFullUploads, uint64_t{0});
    check.expectPixel("the kept part still draws after growing", 15, 15, kRed);
    check.expectPixel("the appended part draws", 465, 15, kRed);

    before = stats;
    ofVec3f* vertices = mesh.getVerticesPointer();
    // The count stays at 33, so size alone cannot reveal this change.
    for (size_t i = 0; i < mesh.getNumVertices(); ++i) {
        vertices[i].y += 100;
    }
    // Without a fresh background, red from the earlier draw would remain at 15,15 and fail the
    // last check below.
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    mesh.draw();
    check.expectEqual("a rewritten mesh is sent whole",
                      stats.meshVerticesSent - before.meshVerticesSent, uint64_t{33});
    check.expectPixel("the rewritten mesh draws where it moved", 15, 115, kRed);
    check.expectPixel("and not where it was", 15, 15, kBackground);

    ofSphereInstances spheres(10, 1);
    spheres.append({100, 200, 0}, kGreen);
    spheres.append({140, 200, 0}, kGreen);
    before = stats;
    spheres.draw();
    spheres.append({180, 200, 0}, kBlue);
    spheres.draw();
    spheres.draw();
    // The three draws send 2, 1 and 0 instances; resending the whole set after the append would
    // give 5 or more.
    check.expectEqual("sphere sets send each instance once",
                      stats.sphereInstancesSent - before.sphereInstancesSent, uint64_t{3});
    check.expectPixel("the kept spheres draw", 100, 200, kGreen);
    check.expectPixel("the appended sphere draws", 180, 200, kBlue);
}
