// Hands the audio thread an immutable picture of what it mixes (each tree's voice and
// position, and the listener's position) and frees what the main thread replaced or removed
// only once the audio thread can no longer be using it. The audio side never blocks or
// allocates.
#pragma once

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
    // `stillInUse`: a picture the audio thread acquired earlier that another thread it
    // handed it to may still read (the mixing helper, late); it stays alive, with its trees,
    // until a later release no longer names it.
    void release(const AudioScene* stillInUse = nullptr);

private:
    struct RetiredTree {
        Tree* tree;
        uint64_t firstGenerationWithout;
    };

    std::atomic<const AudioScene*> published_{nullptr};
    std::atomic<const AudioScene*> inUse_{nullptr};
    std::atomic<const AudioScene*> lent_{nullptr};
    uint64_t nextGeneration_ = 1;
    std::vector<std::unique_ptr<AudioScene>> retiredScenes_;
    std::unique_ptr<AudioScene> current_;
    std::vector<RetiredTree> retiredTrees_;
};
