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
#include "SoundingGarden.h"
#include "Tree.h"
#include "ofDenormals.h"
#include "ofSoundStream.h"

namespace {
constexpr int kFrames = 256;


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
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    ofEnableDenormalFlushing();
    SoundingGarden garden(std::atoi(argv[2]));
    ParallelMixer mixer;  // never started: the audio thread alone
    MixScratch scratch;
    int time = 0;
    float sum = runBuffers(viaMixer, mixer, scratch, garden.scene, 4, time);
    sum += runBuffers(viaMixer, mixer, scratch, garden.scene, std::atoi(argv[3]), time);
    std::cout << sum << "\n";  // keeps the mix from being optimised away
    return 0;
}
