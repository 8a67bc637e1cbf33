#include "AudioScene.h"

#include <algorithm>

#include "Tree.h"

AudioSceneExchange::~AudioSceneExchange() {
    for (RetiredTree& r : retiredTrees_) {
        delete r.tree;
    }
}

void AudioScene::add(Tree& tree) {
    voices.push_back({&tree.getVoice(), tree.getPosition()});
}

void AudioSceneExchange::publish(const std::vector<Tree*>& trees, const ofVec3f& listener,
                                 std::vector<Tree*> removed) {
    auto next = std::make_unique<AudioScene>();
    next->voices.reserve(trees.size());
    for (Tree* tree : trees) {
        next->add(*tree);
    }
    next->listener = listener;
    next->generation = nextGeneration_++;
    for (Tree* tree : removed) {
        retiredTrees_.push_back({tree, next->generation});
    }
    published_.store(next.get(), std::memory_order_seq_cst);
    if (current_) {
        retiredScenes_.push_back(std::move(current_));
    }
    current_ = std::move(next);
    collect();
}

void AudioSceneExchange::collect() {
    // The audio thread announces the picture it reads before it reads it (see acquire), so
    // whatever it does not announce now it can never reach again. The announced pointer is
    // only compared, never followed: it may name a picture freed before the audio thread
    // noticed a newer one, which it then drops without reading. A held picture is named at
    // its new place before it leaves the old, and places are read in the order pictures move
    // through them (acquire's first): seeing one gone means seeing it at the next.
    std::array<const AudioScene*, kHolds + 1> held;
    held[0] = inUse_.load(std::memory_order_seq_cst);
    for (size_t i = 0; i < kHolds; ++i) {
        held[i + 1] = held_[i].load(std::memory_order_seq_cst);
    }
    auto isHeld = [&held](const AudioScene* s) {
        return s != nullptr && std::find(held.begin(), held.end(), s) != held.end();
    };
    uint64_t heldGeneration = UINT64_MAX;
    auto hold = [&](const AudioScene* s) {
        if (isHeld(s)) {
            heldGeneration = std::min(heldGeneration, s->generation);
        }
    };
    hold(current_.get());
    for (const auto& scene : retiredScenes_) {
        hold(scene.get());
    }
    retiredScenes_.erase(std::remove_if(retiredScenes_.begin(), retiredScenes_.end(),
                                        [&isHeld](const std::unique_ptr<AudioScene>& s) {
                                            return !isHeld(s.get());
                                        }),
                         retiredScenes_.end());
    retiredTrees_.erase(std::remove_if(retiredTrees_.begin(), retiredTrees_.end(),
                                       [heldGeneration](const RetiredTree& r) {
                                           if (r.firstGenerationWithout > heldGeneration) {
                                               return false;
                                           }
                                           delete r.tree;
                                           return true;
                                       }),
                        retiredTrees_.end());
}

const AudioScene* AudioSceneExchange::acquire() {
    const AudioScene* scene = published_.load(std::memory_order_seq_cst);
    for (;;) {
        inUse_.store(scene, std::memory_order_seq_cst);
        const AudioScene* again = published_.load(std::memory_order_seq_cst);
        if (again == scene) {
            return scene;
        }
        scene = again;  // a newer picture came in between: announce that one instead
    }
}

void AudioSceneExchange::release() {
    inUse_.store(nullptr, std::memory_order_release);
}

void AudioSceneExchange::hold(size_t index, const AudioScene* scene) {
    if (index < kHolds && held_[index].load(std::memory_order_relaxed) != scene) {
        held_[index].store(scene, std::memory_order_seq_cst);
    }
}
