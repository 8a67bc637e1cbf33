/*
 * Holds a voice's state between buffers and turns notes into it. noteOn converts pitch into a read
 * position behind the write point and amplitude into envelope and gain; noteOff aims the envelope
 * at zero. Once isAtRest holds, rest can stand in for rendering by moving only noise, vibrato and
 * the quiet count. The STK sample rate must be set before a voice is constructed, since the
 * vibrato rotations are worked out only there.
 */
#include "ClarinetState.h"

#include <stk/Stk.h>

#include <atomic>
#include <cmath>
#include <limits>

#include "ClarinetConstants.h"
#include "ClarinetNoise.h"

namespace {
uint32_t nextNoiseSeed() {
    static std::atomic<uint32_t> counter{0x9e3779b9u};
    // The odd step takes the counter through all 2^32 values before a seed repeats. Zero is
    // replaced because xorshift would stay at zero.
    uint32_t s = counter.fetch_add(0x6d2b79f5u, std::memory_order_relaxed);
    return s ? s : 1u;
}

// The one-zero filter's phase delay at `frequency`, worked out as stk::Filter::phaseDelay
// does for its coefficients, so delays come out as the stock clarinet's.
double reflectionPhaseDelay(double frequency, double sampleRate) {
    // Also keeps omegaT above zero for the division at the end.
    if (frequency <= 0.0 || frequency > 0.5 * sampleRate) {
        return 0.0;
    }
    const double omegaT = 2 * stk::PI * frequency / sampleRate;
    constexpr double b = clarinet::kFilterCoefficient;
    const double real = b * std::cos(0.0) + b * std::cos(omegaT);
    const double imag = -b * std::sin(0.0) - b * std::sin(omegaT);
    double phase = std::atan2(imag, real);
    phase -= std::atan2(0.0, 0.0);
    phase = std::fmod(-phase, 2 * stk::PI);
    return phase / omegaT;
}
}  // namespace

ClarinetState::ClarinetState()
    : noise(nextNoiseSeed()), quietSamples(std::numeric_limits<uint32_t>::max()) {
    const double omega = stk::TWO_PI * clarinet::kVibratoHz / stk::Stk::sampleRate();
    vibratoStepCos = static_cast<float>(std::cos(omega));
    vibratoStepSin = static_cast<float>(std::sin(omega));
    for (int j = 0; j < kVibratoJumps; ++j) {
        const double angle = omega * static_cast<double>(1u << j);
        vibratoJumps[static_cast<size_t>(j)] = {std::cos(angle), std::sin(angle)};
    }
    noteOn(220.0, 0.0);  // as the stock clarinet starts: tuned to 220 Hz, no breath
    // Replaces the gain noteOn has just set from zero amplitude.
    outputGain = 1.f;
}

void ClarinetState::noteOn(double frequency, double amplitude) {
    // Asked before anything changes, since isAtRest depends on readLag and envelopeTarget, both
    // rewritten below.
    const bool wasAtRest = isAtRest();
    const double sampleRate = stk::Stk::sampleRate();
    double delay =
        (sampleRate / frequency) * 0.5 - reflectionPhaseDelay(frequency, sampleRate) - 1.0;
    // Written as a negation so that NaN also ends up at kMinDelay.
    if (!(delay >= kMinDelay)) {
        delay = kMinDelay;
    } else if (delay > kRingSize - 2) {
        delay = kRingSize - 2;
    }
    // As stk::DelayL::setDelay: the read point, integer and fraction, behind the write point.
    double readPoint = static_cast<double>(writeIndex) - delay;
    while (readPoint < 0) {
        readPoint += kRingSize;
    }
    // With writeIndex 0 and a delay of 98.727, the read point is 1949.273: readLag becomes 99 and
    // alpha 0.273.
    auto whole = static_cast<uint32_t>(readPoint);
    const double alpha = readPoint - whole;
    readLag = (writeIndex - whole) & kRingMask;
    readAlpha = static_cast<float>(alpha);
    readAlphaLow = static_cast<float>(alpha - static_cast<double>(readAlpha));
    // rest leaves the ring and writeIndex alone, so slots further back may still hold an earlier
    // note, which a longer delay would reach.
    if (wasAtRest) {
        // What the new delay reads before fresh input reaches it: zeros, as if the voice had
        // been computed all through its rest rather than left alone.
        for (uint32_t i = 1; i <= readLag + 1; ++i) {
            ring[(writeIndex - i) & kRingMask] = 0.f;
        }
    }

    const double target = clarinet::kBreathBase + amplitude * clarinet::kBreathPerAmplitude;
    const double rate = amplitude * clarinet::kAttackRate;
    // Zero amplitude leaves the envelope as it was. The current value is not reset, so a new note
    // starts from the level already reached.
    if (target > 0.0 && rate > 0.0) {
        envelopeTarget = static_cast<float>(target);
        envelopeRate = static_cast<float>(rate);
    }
    outputGain = static_cast<float>(amplitude + clarinet::kOutputGainFloor);
}

void ClarinetState::noteOff(double amplitude) {
    const double rate = amplitude * clarinet::kReleaseRate;
    if (rate > 0.0) {
        envelopeRate = static_cast<float>(rate);
        envelopeTarget = 0.f;
    }
}

bool ClarinetState::isAtRest() const {
    // The last test covers the whole stretch the delay line still has to read, including the extra
    // sample used for interpolation.
    return envelopeValue == 0.f && envelopeTarget == 0.f && delayOut == 0.f && filterIn == 0.f &&
           quietSamples > readLag + 1;
}

void ClarinetState::advanceVibrato(uint32_t samples) {
    auto rotate = [this](size_t j) {
        const auto& r = vibratoJumps[j];
        const double c = vibratoCos * r[0] - vibratoSin * r[1];
        vibratoSin = vibratoSin * r[0] + vibratoCos * r[1];
        vibratoCos = c;
    };
    // Splits the count into powers of two: 100 samples take the rotations by 4, 32 and 64. Taking
    // off whole steps of 8192 first keeps j inside the table.
    constexpr uint32_t kLargest = 1u << (kVibratoJumps - 1);
    for (; samples >= kLargest; samples -= kLargest) {
        rotate(kVibratoJumps - 1);
    }
    for (size_t j = 0; samples != 0; ++j, samples >>= 1) {
        if (samples & 1u) {
            rotate(j);
        }
    }
}

void ClarinetState::rest(int frames) {
    // Expects frames not to be negative; the cast would turn -1 into 4294967295.
    const auto n = static_cast<uint32_t>(frames);
    noise = clarinet_noise::jump(noise, n);
    advanceVibrato(n);
    // Compared before adding, so the count stops at the maximum; wrapping to a small number would
    // make a silent voice look active.
    quietSamples = quietSamples > std::numeric_limits<uint32_t>::max() - n
                       ? std::numeric_limits<uint32_t>::max()
                       : quietSamples + n;
}
