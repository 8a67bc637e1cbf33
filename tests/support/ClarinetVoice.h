// STK's clarinet with a breath-noise generator of its own: the stock one calls the C
// library's rand() on the audio thread, which takes a process-wide lock. The garden renders
// ClarinetState; this double-precision voice is what its tests and benchmarks measure it by.
#pragma once

#include <stk/Clarinet.h>

#include <cstdint>

class ClarinetVoice final : public stk::Clarinet {
public:
    ClarinetVoice();  // lowest playing frequency 8 Hz

    // Restarts the breath noise from a seed, for renderings that must repeat exactly.
    void setNoiseSeed(uint32_t seed) { noiseState_ = seed ? seed : 1u; }

    stk::StkFloat tick(unsigned int channel = 0) override;
    // Once a released note has died away completely the clarinet's whole state is zero and
    // stays so until the next note: the buffer is filled with zeros without computing them,
    // the breath noise and the vibrato moving on as if they had been.
    stk::StkFrames& tick(stk::StkFrames& frames, unsigned int channel = 0) override;

    bool isAtRest() const;

private:
    stk::StkFloat nextNoise();
    uint32_t noiseState_;
    unsigned long zeroRun_ = 0;  // consecutive output samples that were exactly zero
};
