// Mixes a fixed number of buffers of a garden on the calling thread alone, for counting
// instructions with callgrind (docs/performance.md):
//   mix_instructions scene|mixer TREES BUFFERS
// `scene` is mixScene, `mixer` a ParallelMixer with no helper. Only runBuffers is meant to be
// counted (--collect-atstart=no --toggle-collect='runBuffers*'); it also runs four buffers
// first, so count two runs and take the difference.
#include <stk/Stk.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "AudioMixer.h"
#include "ParallelMixer.h"
#include "Tree.h"
#include "ofDenormals.h"

namespace {
constexpr int kFrames = 256;

// As in audio_bench: trees on a grid around the listener, every one sounding all the time.
struct Garden {
    explicit Garden(int count) {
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

__attribute__((noinline)) float runBuffers(bool viaMixer, ParallelMixer& mixer, MixScratch& scratch,
                                           const AudioScene& scene, int buffers, int& time) {
    std::vector<float> out(2 * kFrames);
    float first = 0;
    for (int b = 0; b < buffers; ++b) {
        std::fill(out.begin(), out.end(), 0.f);
        if (viaMixer) {
            mixer.mix(scene, time, out.data(), kFrames);
        } else {
            mixScene(scene, time, scratch, out.data(), kFrames);
        }
        time = (time + 1) % 10000;
        first += out[0];
    }
    return first;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "scene") != 0 && std::strcmp(argv[1], "mixer") != 0) ||
        std::atoi(argv[2]) <= 0 || std::atoi(argv[3]) <= 0) {
        std::cerr << "usage: mix_instructions scene|mixer TREES BUFFERS\n";
        return 2;
    }
    const bool viaMixer = std::strcmp(argv[1], "mixer") == 0;
    stk::Stk::setSampleRate(44100.0);
    ofEnableDenormalFlushing();
    Garden garden(std::atoi(argv[2]));
    ParallelMixer mixer;  // never started: the audio thread alone
    MixScratch scratch;
    int time = 0;
    float sum = runBuffers(viaMixer, mixer, scratch, garden.scene, 4, time);
    sum += runBuffers(viaMixer, mixer, scratch, garden.scene, std::atoi(argv[3]), time);
    std::cout << sum << "\n";  // keeps the mix from being optimised away
    return 0;
}
