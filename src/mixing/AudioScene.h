// Hands the audio thread an immutable picture of what it mixes (each tree's voice and
// position, and the listener's position) and frees what the main thread replaced or removed
// only once the audio thread can no longer be using it. The audio side never blocks or
// allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ofVec3f.h"

class Tree;
class TreeVoice;

// One sounding tree as the audio thread sees it: the voice it renders and where it stands.
struct VoiceSource {
    TreeVoice* voice;
    ofVec3f position;
};

struct AudioScene {
    std::vector<VoiceSource> voices;
    ofVec3f listener;
    uint64_t generation = 0;

    // Main thread, while building the picture: lists the tree's voice.
    void add(Tree& tree);
};

class AudioSceneExchange {
public:
    AudioSceneExchange() = default;
    AudioSceneExchange(const AudioSceneExchange&) = delete;
    AudioSceneExchange& operator=(const AudioSceneExchange&) = delete;
    // Frees everything; the audio thread must have stopped calling acquire.
    ~AudioSceneExchange();

    // Main thread. `removed` are trees absent from the new picture; they are deleted once no
    // picture that still lists them can be in use.
    void publish(const std::vector<Tree*>& trees, const ofVec3f& listener,
                 std::vector<Tree*> removed);
    // Main thread: frees what the audio thread has let go of. Cheap; call once a frame.
    void collect();

    // Audio thread: the latest picture (nullptr before the first publish), held until release.
    const AudioScene* acquire();
    // Audio thread: lets go of what acquire returned.
    void release();
    // Audio thread: pictures that another thread it handed them to may still read (the
    // mixing helper), by place (index < kHolds); each stays alive, with its trees, while
    // named here. A picture moved from acquire or from one place to another is named at the
    // new place before it leaves the old, and only ever to a higher place.
    static constexpr size_t kHolds = 16;
    void hold(size_t index, const AudioScene* scene);

private:
    struct RetiredTree {
        Tree* tree;
        uint64_t firstGenerationWithout;
    };

    std::atomic<const AudioScene*> published_{nullptr};
    std::atomic<const AudioScene*> inUse_{nullptr};
    std::array<std::atomic<const AudioScene*>, kHolds> held_{};
    uint64_t nextGeneration_ = 1;
    std::vector<std::unique_ptr<AudioScene>> retiredScenes_;
    std::unique_ptr<AudioScene> current_;
    std::vector<RetiredTree> retiredTrees_;
};
