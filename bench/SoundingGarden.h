// A garden for the mixing benchmarks: trees on a grid around the listener, every one sounding
// all the time (no rests, each note held to the next).
#pragma once

#include <memory>
#include <vector>

#include "AudioScene.h"
#include "Tree.h"

struct SoundingGarden {
    explicit SoundingGarden(int count) {
        for (int i = 0; i < count; ++i) {
            trees.push_back(std::make_unique<Tree>(
                ofVec3f(static_cast<float>(i % 40) * 10.f, 0, static_cast<float>(i / 40) * -10.f),
                1.f));
            trees.back()->getVoice().setSoundParams({200, 200, 0, 4});
            scene.add(*trees.back());
        }
        scene.listener = ofVec3f(200, 10, 50);
    }
    std::vector<std::unique_ptr<Tree>> trees;
    AudioScene scene;
};
