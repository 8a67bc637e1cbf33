// How a tree looks: the colour of a new branch by mood, and the shiver while it sings.
#include "RandomDraw.h"
#include "Tree.h"
#include "ofGraphics.h"

namespace {
constexpr double kYellowFrom = 0.7;  // from here on (and for NaN) no colour is drawn
}

bool Tree::colorTakesDraws(float valence) {
    return static_cast<double>(valence) < kYellowFrom;
}

ofVec3f Tree::computeColor(float valence, float /*excitement*/, float /*engagement*/) {
    return colorFor(valence, gardenRandom());
}

ofVec3f Tree::colorFor(float valence, ofRandomStream& random) {
    const double v = valence;  // thresholds are compared in double precision
    ofVec3f c;
    if (v < 0.3) {
        c = ofVec3f(0.4f, 0.4f, 0.4f);  // grey
    } else if (v < 0.5) {
        c = ofVec3f(62.f / 255.f, 25.f / 255.f, 0.4f);  // deep violet
    } else if (v < kYellowFrom) {
        c = ofVec3f(0.5f, 0.1f, 0.1f);  // dark red
    } else {
        c = ofVec3f(1.f, 1.f, 0.01f);  // yellow, also for a valence that is not a number
    }
    if (colorTakesDraws(valence)) {
        // Lower moods vary: each channel drops by up to 0.2, then all brighten or darken.
        for (int i = 0; i < 3; ++i) {
            c[i] = static_cast<float>(c[i] + (randomDraw(random) * 0.2 - 0.2));
            if (c[i] < 0) {
                c[i] = 0;
            }
        }
        float brightness = static_cast<float>(randomDraw(random) + 0.5);
        c *= brightness;
    }
    for (int i = 0; i < 3; ++i) {
        if (c[i] > 1) {
            c[i] = 1;
        }
    }
    return c;
}

void Tree::draw() {
    ofPushMatrix();
    if (voice.isPlaying()) {
        double u = lookDraw();
        if (u > 0.7) {
            // The shiver turns the tree about an axis through the world origin.
            float angle = static_cast<float>(lookDraw() * 4.0);
            float x = static_cast<float>(lookDraw());
            float y = static_cast<float>(lookDraw());
            float z = static_cast<float>(lookDraw());
            ofRotate(angle, x, y, z);
        }
    }
    treeMesh.draw();
    ofPopMatrix();
}
