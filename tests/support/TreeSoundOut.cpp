/*
 * Advances the tree's sequencer by one tick, then renders its clarinet piecewise through a mono
 * buffer into channel 0, leaving other channels as they were.
 */
#include "TreeSoundOut.h"

#include <algorithm>

#include "ClarinetRender.h"

void soundOut(Tree& tree, int time, stk::StkFrames* frames, ofVec3f /*listener*/) {
    TreeVoice& voice = tree.getVoice();
    voice.advance(time);
    constexpr unsigned kPiece = 256;
    float piece[kPiece];
    const unsigned hop = frames->channels();
    for (unsigned done = 0; done < frames->frames(); done += kPiece) {
        // 600 frames take pieces of 256, 256 and 88.
        const unsigned count = std::min(kPiece, frames->frames() - done);
        renderClarinet(voice.clarinet(), piece, static_cast<int>(count));
        for (unsigned i = 0; i < count; ++i) {
            (*frames)[(done + i) * hop] = piece[i];
        }
    }
}
