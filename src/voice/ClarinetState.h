// A clarinet voice as plain state: STK's clarinet model (breath envelope with noise and
// vibrato, reed table, one-zero reflection filter, delay line read at a fractional delay)
// held in fields the batch renderer (ClarinetRender.h) loads into SIMD lanes and stores back,
// so any set of voices can be rendered side by side. Samples are single precision.
#pragma once

#include <array>
#include <cstdint>

struct ClarinetState {
    // Delay line length, a power of two: delays up to kRingSize - 2 samples (pitches down to
    // about 11 Hz at 44.1 kHz); lower pitches are held at that delay.
    static constexpr int kRingSize = 2048;
    static constexpr uint32_t kRingMask = kRingSize - 1;
    // Pitches above about 7 kHz at 44.1 kHz are held at this delay, so a voice always reads
    // at least two samples behind what it writes.
    static constexpr double kMinDelay = 1.5;
    // The vibrato phasor is set from its double-precision value every kVibratoSegment samples.
    static constexpr int kVibratoSegment = 64;
    static constexpr int kVibratoJumps = 14;  // rotations by 2^0 .. 2^13 samples

    // Silent and at rest, at the current stk::Stk sample rate.
    ClarinetState();

    // As stk::Clarinet::noteOn and noteOff.
    void noteOn(double frequency, double amplitude);
    void noteOff(double amplitude);
    // Restarts the breath noise from a seed, for renderings that must repeat exactly.
    void setNoiseSeed(uint32_t seed) { noise = seed ? seed : 1u; }

    // No breath and nothing left in the bore: every sample until the next note is zero.
    bool isAtRest() const;
    // For a voice at rest, instead of computing `frames` zeros: the breath noise and the
    // vibrato move on as computing them would have moved them.
    void rest(int frames);
    // Rotates the vibrato phasor by `samples` samples.
    void advanceVibrato(uint32_t samples);

    // Envelope: moves from value towards target by rate per sample.
    float envelopeValue = 0.f;
    float envelopeTarget = 0.f;
    float envelopeRate = 0.f;
    uint32_t noise;  // xorshift32 state
    // Vibrato: the phasor (cos, sin) of the next sample, its rotation per sample in single
    // precision, and rotations by powers of two samples in double precision.
    double vibratoCos = 1.0;
    double vibratoSin = 0.0;
    float vibratoStepCos;
    float vibratoStepSin;
    std::array<std::array<double, 2>, kVibratoJumps> vibratoJumps;
    // Delay line: the next write position; the read position trails it by readLag samples
    // and moves alpha of the way to the sample after it (alpha in two parts: one float alone
    // would detune a held note against the double-precision clarinet).
    uint32_t writeIndex = 0;
    uint32_t readLag = 2;
    float readAlpha = 0.f;
    float readAlphaLow = 0.f;
    float delayOut = 0.f;  // the delay line's last output
    float filterIn = 0.f;  // the reflection filter's previous input
    float outputGain = 1.f;
    uint32_t quietSamples;  // the delay line's inputs have been zero this long, at least
    alignas(32) float ring[kRingSize] = {};
};
