// The clarinet's numbers, as STK's clarinet has them: the sample loops (single precision),
// the voice's set-up and the tests' double-precision voice all take them from here.
#pragma once

namespace clarinet {

// The breath: pressure from the envelope, shaken by noise and vibrato in proportion to it.
constexpr double kNoiseGain = 0.2;
constexpr double kVibratoGain = 0.1;
constexpr double kVibratoHz = 5.735;
// A note's breath rises towards kBreathBase + amplitude * kBreathPerAmplitude at
// amplitude * kAttackRate per sample and falls to zero at amplitude * kReleaseRate.
constexpr double kBreathBase = 0.55;
constexpr double kBreathPerAmplitude = 0.30;
constexpr double kAttackRate = 0.005;
constexpr double kReleaseRate = 0.01;
// The output gain is the amplitude plus this, so a note played at zero is not quite silent.
constexpr double kOutputGainFloor = 0.001;

// The bore: what returns from its end passes a one-zero filter (both coefficients this)
// and is scaled by kReflection.
constexpr double kFilterCoefficient = 0.5;
constexpr double kReflection = -0.95;

// The reed: offset + slope * pressure difference, held to [-1, 1].
constexpr double kReedOffset = 0.7;
constexpr double kReedSlope = -0.3;

// The same numbers in single precision, for the sample loops.
constexpr float kNoiseGainF = static_cast<float>(kNoiseGain);
constexpr float kVibratoGainF = static_cast<float>(kVibratoGain);
constexpr float kFilterCoefficientF = static_cast<float>(kFilterCoefficient);
constexpr float kReflectionF = static_cast<float>(kReflection);
constexpr float kReedOffsetF = static_cast<float>(kReedOffset);
constexpr float kReedSlopeF = static_cast<float>(kReedSlope);

}  // namespace clarinet
