// The clarinet loop one voice at a time, in plain single-precision arithmetic: the path for
// processors without AVX2, and the reference the SIMD paths are tested against.
#include <cstring>

#include "ClarinetConstants.h"
#include "ClarinetKernels.h"
#include "ClarinetNoise.h"

namespace {

// Noise and filter state run in locals and are stored back after the loop, so the next buffer
// continues where this one ended. Either of mix and own may be null.
void renderVoice(ClarinetState& v, float weight, int frames, float* mix, float* own) {
    const float target = v.envelopeTarget;
    const float sign = v.envelopeValue > target ? 1.f : -1.f;
    const float distance =
        v.envelopeValue > target ? v.envelopeValue - target : target - v.envelopeValue;
    const float rate = v.envelopeRate;
    const float stepCos = v.vibratoStepCos, stepSin = v.vibratoStepSin;
    const float alpha = v.readAlpha, alphaLow = v.readAlphaLow;
    const float gain = v.outputGain;
    float last = v.delayOut, previous = v.filterIn;
    float vibratoCos = 1.f, vibratoSin = 0.f;
    uint32_t noise = v.noise;
    uint32_t written = 0;
    const uint32_t write = v.writeIndex;
    const uint32_t read = v.writeIndex - v.readLag;

    for (int k = 0; k < frames; ++k) {
        // The fields are advanced as soon as they are copied, so they already hold the phasor of
        // the next segment; 100 frames advance them by 64 and then 36.
        if (k % ClarinetState::kVibratoSegment == 0) {
            vibratoCos = static_cast<float>(v.vibratoCos);
            vibratoSin = static_cast<float>(v.vibratoSin);
            const int segment = frames - k < ClarinetState::kVibratoSegment
                                    ? frames - k
                                    : ClarinetState::kVibratoSegment;
            v.advanceVibrato(static_cast<uint32_t>(segment));
        }
        // Worked out from the frame number, so rounding does not build up over the buffer. From
        // 0.2 towards 1 at 0.005 per frame, k = 99 leaves a gap of 0.8 - 0.5 = 0.3, an envelope of
        // 0.7. The clamp lands exactly on the target; isAtRest compares with exact zero.
        float gap = distance - static_cast<float>(k + 1) * rate;
        gap = gap > 0.f ? gap : 0.f;
        const float envelope = target + sign * gap;

        noise = clarinet_noise::next(noise);
        // Flipping the top bit centres the word on zero: 0xC0000000 becomes 0x40000000, which
        // scales to 0.5.
        const float breathNoise =
            static_cast<float>(static_cast<int32_t>(noise ^ 0x80000000u)) * 0x1p-31f;
        float breath = (envelope * clarinet::kNoiseGainF) * breathNoise + envelope;
        breath = (breath * clarinet::kVibratoGainF) * vibratoSin + breath;
        const float nextCos = vibratoCos * stepCos - vibratoSin * stepSin;
        vibratoSin = vibratoSin * stepCos + vibratoCos * stepSin;
        vibratoCos = nextCos;

        const float filtered = (previous + last) * clarinet::kFilterCoefficientF;
        previous = last;
        const float pressure = clarinet::kReflectionF * filtered - breath;
        float reed = clarinet::kReedOffsetF + clarinet::kReedSlopeF * pressure;
        reed = reed > 1.f ? 1.f : reed;
        reed = reed < -1.f ? -1.f : reed;
        const float input = pressure * reed + breath;
        v.ring[(write + static_cast<uint32_t>(k)) & ClarinetState::kRingMask] = input;
        uint32_t bits;
        std::memcpy(&bits, &input, sizeof bits);
        // Gathers the bits of the inputs, to tell after the loop whether one was nonzero.
        written |= bits;

        // May wrap below zero; the mask still finds the right slot because the ring length divides
        // 2^32.
        const uint32_t at = read + static_cast<uint32_t>(k);
        const float first = v.ring[at & ClarinetState::kRingMask];
        const float step = v.ring[(at + 1) & ClarinetState::kRingMask] - first;
        // A separate term, because alpha + alphaLow in one float would round back to alpha.
        const float out = (first + step * alpha) + step * alphaLow;
        last = out;
        const float sample = out * gain;
        if (own) {
            own[k] = sample;
        }
        if (mix) {
            mix[k] += sample * weight;
        }
    }

    float gap = distance - static_cast<float>(frames) * rate;
    gap = gap > 0.f ? gap : 0.f;
    v.envelopeValue = target + sign * gap;
    v.noise = noise;
    v.delayOut = last;
    v.filterIn = previous;
    v.writeIndex = (write + static_cast<uint32_t>(frames)) & ClarinetState::kRingMask;
    const uint32_t quiet = v.quietSamples + static_cast<uint32_t>(frames);
    // The mask drops the sign bit, so -0 counts as silence. A sum smaller than the old count has
    // wrapped, and the old count is kept.
    v.quietSamples = (written & 0x7fffffffu) != 0 ? 0u
                     : quiet < v.quietSamples     ? v.quietSamples
                                                  : quiet;
}

}  // namespace

void renderClarinetGroupScalar(const ClarinetGroup& group) {
    for (int l = 0; l < group.count; ++l) {
        renderVoice(*group.voices[l], group.weights ? group.weights[l] : 0.f, group.frames,
                    group.mix, group.outs ? group.outs[l] : nullptr);
    }
}
