#include "ClarinetVoice.h"

#include <atomic>

#include "ClarinetConstants.h"
#include "ClarinetNoise.h"

namespace {
uint32_t nextNoiseSeed() {
    static std::atomic<uint32_t> counter{0x9e3779b9u};
    uint32_t s = counter.fetch_add(0x6d2b79f5u, std::memory_order_relaxed);
    return s ? s : 1u;
}

// The draw as a double: exact, since x - 2^31 fits the mantissa.
constexpr double toDouble(uint32_t x) {
    return static_cast<double>(x) * (2.0 / 4294967296.0) - 1.0;
}
}  // namespace

ClarinetVoice::ClarinetVoice() : stk::Clarinet(8.0), noiseState_(nextNoiseSeed()) {}

stk::StkFloat ClarinetVoice::nextNoise() {
    // Uniform in [-1, 1) like the stock breath noise.
    noiseState_ = clarinet_noise::next(noiseState_);
    return toDouble(noiseState_);
}

stk::StkFloat ClarinetVoice::tick(unsigned int) {
    stk::StkFloat breathPressure = envelope_.tick();
    breathPressure += breathPressure * noiseGain_ * nextNoise();
    breathPressure += breathPressure * vibratoGain_ * vibrato_.tick();

    stk::StkFloat pressureDiff = clarinet::kReflection * filter_.tick(delayLine_.lastOut());
    pressureDiff = pressureDiff - breathPressure;
    lastFrame_[0] = delayLine_.tick(breathPressure + pressureDiff * reedTable_.tick(pressureDiff));
    lastFrame_[0] *= outputGain_;
    return lastFrame_[0];
}

bool ClarinetVoice::isAtRest() const {
    // No breath and nothing left in the bore: a zero run longer than the delay line means
    // every sample in it, and in the loss filter behind it, is zero.
    return envelope_.getState() == 0 && envelope_.lastOut() == 0.0 &&
           static_cast<double>(zeroRun_) > delayLine_.getDelay() + 2.0;
}

stk::StkFrames& ClarinetVoice::tick(stk::StkFrames& frames, unsigned int channel) {
    stk::StkFloat* samples = &frames[channel];
    const unsigned int hop = frames.channels();
    if (isAtRest()) {
        for (unsigned int i = 0; i < frames.frames(); ++i, samples += hop) {
            *samples = 0.0;
            vibrato_.tick();  // the vibrato keeps time, as computing the zeros would
        }
        noiseState_ = clarinet_noise::jump(noiseState_, frames.frames());
        lastFrame_[0] = 0.0;
        return frames;
    }
    for (unsigned int i = 0; i < frames.frames(); ++i, samples += hop) {
        const stk::StkFloat sample = tick();
        *samples = sample;
        zeroRun_ = sample == 0.0 ? zeroRun_ + 1 : 0;
    }
    return frames;
}
