// STK's clarinet with a breath-noise generator of its own. The stock one calls the C
// library's rand() on the audio thread, which takes a process-wide lock and consumes the
// main thread's seeded random stream; building one also reseeds that stream from the clock.
#pragma once

#include <stk/Clarinet.h>

#include <cstdint>

namespace detail {
// Puts a scratch C-generator state in place for as long as the clarinet is being built.
class ScratchRandomScope {
protected:
    ScratchRandomScope();
    void restoreRandomState();

private:
    char* previous_;
};
}  // namespace detail

class ClarinetVoice final : private detail::ScratchRandomScope, public stk::Clarinet {
public:
    ClarinetVoice();  // lowest playing frequency 8 Hz

    // Restarts the breath noise from a seed, for renderings that must repeat exactly.
    void setNoiseSeed(uint32_t seed) { noiseState_ = seed ? seed : 1u; }

    stk::StkFloat tick(unsigned int channel = 0) override;
    // Once a released note has died away completely the clarinet's whole state is zero and
    // stays so until the next note: the buffer is filled with zeros without computing them.
    stk::StkFrames& tick(stk::StkFrames& frames, unsigned int channel = 0) override;

    bool isAtRest() const;

private:
    stk::StkFloat nextNoise();
    uint32_t noiseState_;
    unsigned long zeroRun_ = 0;  // consecutive output samples that were exactly zero
};
