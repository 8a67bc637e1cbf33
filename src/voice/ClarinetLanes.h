// The clarinet loop over SIMD lanes, one voice a lane, written once with GCC vector types and
// compiled per instruction set (ClarinetRenderAvx2.cpp, ClarinetRenderAvx512.cpp). Everything
// here has internal linkage so no copy built for one instruction set stands in for another's.
//
// The delay line is read in blocks no longer than the shortest delay of the group less one:
// a block then reads only samples written before it, so each lane's samples are copied in
// side by side, the block runs on whole vectors, and what it wrote is copied back.
#pragma once

#include "ofSimd.h"

#if !OF_SIMD_X86
#error "ClarinetLanes.h is built only for x86-64 instruction sets"
#endif
#include <immintrin.h>

#include <cstdint>

#include "ClarinetConstants.h"
#include "ClarinetKernels.h"
#include "ClarinetNoise.h"

namespace {

constexpr int kMaxBlock = ClarinetState::kVibratoSegment;
// Samples are moved between the delay lines and the lanes eight voices by eight samples.
constexpr int kTile = 8;
constexpr int kPaddedBlock = kMaxBlock + kTile;

inline void transpose8(__m256 r[8]) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xee);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xee);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xee);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xee);
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// Lane by lane (a < b ? a : b) and (a > b ? a : b), as single instructions.
inline __m256 lesser(__m256 a, __m256 b) {
    return _mm256_min_ps(a, b);
}
inline __m256 greater(__m256 a, __m256 b) {
    return _mm256_max_ps(a, b);
}
#if defined(GARDEN_CLARINET_LANE_PAIRS)
// Sixteen lanes without AVX-512 (tests run the 16-lane loop on AVX2 as pairs of registers).
typedef float FloatPairs8 __attribute__((vector_size(64)));
inline FloatPairs8 lesser(FloatPairs8 a, FloatPairs8 b) {
    return a < b ? a : b;
}
inline FloatPairs8 greater(FloatPairs8 a, FloatPairs8 b) {
    return a > b ? a : b;
}
#endif
#if defined(__AVX512F__)
// (Masked forms with every lane kept: the plain ones trip GCC 12's uninitialised warning.)
inline __m512 lesser(__m512 a, __m512 b) {
    return _mm512_mask_min_ps(a, static_cast<__mmask16>(0xffff), a, b);
}
inline __m512 greater(__m512 a, __m512 b) {
    return _mm512_mask_max_ps(a, static_cast<__mmask16>(0xffff), a, b);
}
#endif

// The sums of eight rows of eight, in row order.
inline __m256 sumRows8(const __m256 r[8]) {
    const __m256 t0 = _mm256_hadd_ps(r[0], r[1]), t1 = _mm256_hadd_ps(r[2], r[3]);
    const __m256 t2 = _mm256_hadd_ps(r[4], r[5]), t3 = _mm256_hadd_ps(r[6], r[7]);
    const __m256 u0 = _mm256_hadd_ps(t0, t1), u1 = _mm256_hadd_ps(t2, t3);
    return _mm256_add_ps(_mm256_permute2f128_ps(u0, u1, 0x20),
                         _mm256_permute2f128_ps(u0, u1, 0x31));
}

// One row of L lanes folded to eight: lane i plus lanes i + 8, i + 16, ...
template <int L>
inline __m256 foldRow(const float* row) {
    __m256 sum = _mm256_load_ps(row);
    for (int half = kTile; half < L; half += kTile) {
        sum = _mm256_add_ps(sum, _mm256_load_ps(row + half));
    }
    return sum;
}

template <typename V>
inline V loadVector(const float* from) {
    V v;
    __builtin_memcpy(&v, from, sizeof(V));
    return v;
}

template <typename V>
inline void storeVector(float* to, V v) {
    __builtin_memcpy(to, &v, sizeof(V));
}

alignas(32) const float kSilence[kPaddedBlock] = {};

// F: L floats; U: L uint32_t; I: L int32_t.
template <typename F, typename U, typename I, int L>
void renderLanes(const ClarinetGroup& group) {
    const int count = group.count;
    const int frames = group.frames;
    alignas(64) float target[L] = {}, sign[L] = {}, distance[L] = {}, rate[L] = {};
    alignas(64) float stepCos[L] = {}, stepSin[L] = {}, alpha[L] = {}, alphaLow[L] = {};
    alignas(64) float last[L] = {}, previous[L] = {}, gain[L] = {}, weight[L] = {};
    alignas(64) float vibratoCos[L] = {}, vibratoSin[L] = {};
    alignas(64) uint32_t noise[L] = {};
    uint32_t minLag = ClarinetState::kRingSize;
    for (int l = 0; l < count; ++l) {
        const ClarinetState& v = *group.voices[l];
        target[l] = v.envelopeTarget;
        sign[l] = v.envelopeValue > v.envelopeTarget ? 1.f : -1.f;
        distance[l] = v.envelopeValue > v.envelopeTarget ? v.envelopeValue - v.envelopeTarget
                                                         : v.envelopeTarget - v.envelopeValue;
        rate[l] = v.envelopeRate;
        stepCos[l] = v.vibratoStepCos;
        stepSin[l] = v.vibratoStepSin;
        alpha[l] = v.readAlpha;
        alphaLow[l] = v.readAlphaLow;
        last[l] = v.delayOut;
        previous[l] = v.filterIn;
        gain[l] = v.outputGain;
        weight[l] = group.weights ? group.weights[l] : 0.f;
        noise[l] = v.noise;
        minLag = v.readLag < minLag ? v.readLag : minLag;
    }
    // Whole tiles where the delays allow, so blocks keep to the tiles of the delay lines.
    int maxBlock =
        static_cast<int>(minLag) - 1 < kMaxBlock ? static_cast<int>(minLag) - 1 : kMaxBlock;
    maxBlock = maxBlock >= kTile ? maxBlock / kTile * kTile : maxBlock;

    const F vTarget = loadVector<F>(target), vSign = loadVector<F>(sign);
    const F vDistance = loadVector<F>(distance), vRate = loadVector<F>(rate);
    const F vStepCos = loadVector<F>(stepCos), vStepSin = loadVector<F>(stepSin);
    const F vAlpha = loadVector<F>(alpha), vAlphaLow = loadVector<F>(alphaLow);
    const F vGain = loadVector<F>(gain), vWeight = loadVector<F>(weight);
    F vLast = loadVector<F>(last), vPrevious = loadVector<F>(previous);
    U vNoise;
    __builtin_memcpy(&vNoise, noise, sizeof(U));
    U written = {};  // every bit of every input, to tell a silent call
    F vCos = F{} + 1.f, vSin = F{};
    const F zero = F{}, one = zero + 1.f, minusOne = zero - 1.f;

    // Lanes without a voice read zeros and stay silent.
    alignas(64) float in[kPaddedBlock * L];
    alignas(64) float written_[kPaddedBlock * L] = {};
    alignas(64) float straightened[L][kPaddedBlock];
    alignas(64) float weighted[kMaxBlock * L];
    alignas(64) float own[kMaxBlock * L];

    for (int start = 0; start < frames;) {
        if (start % ClarinetState::kVibratoSegment == 0) {
            const int segment = frames - start < ClarinetState::kVibratoSegment
                                    ? frames - start
                                    : ClarinetState::kVibratoSegment;
            for (int l = 0; l < count; ++l) {
                ClarinetState& v = *group.voices[l];
                vibratoCos[l] = static_cast<float>(v.vibratoCos);
                vibratoSin[l] = static_cast<float>(v.vibratoSin);
                v.advanceVibrato(static_cast<uint32_t>(segment));
            }
            vCos = loadVector<F>(vibratoCos);
            vSin = loadVector<F>(vibratoSin);
        }
        const int segmentEnd =
            (start / ClarinetState::kVibratoSegment + 1) * ClarinetState::kVibratoSegment;
        int block = (segmentEnd < frames ? segmentEnd : frames) - start;
        block = block < maxBlock ? block : maxBlock;

        // In: block + 1 samples a lane, from where each lane reads; a stretch that runs past
        // the end of its delay line is first straightened out.
        const int tilesIn = (block + 1 + kTile - 1) / kTile;
        const float* from[L];
        for (int l = 0; l < L; ++l) {
            if (l >= count) {
                from[l] = kSilence;
                continue;
            }
            const ClarinetState& v = *group.voices[l];
            const uint32_t read = (v.writeIndex + static_cast<uint32_t>(start) - v.readLag) &
                                  ClarinetState::kRingMask;
            if (read + static_cast<uint32_t>(tilesIn * kTile) <= ClarinetState::kRingSize) {
                from[l] = v.ring + read;
            } else {
                for (int j = 0; j < tilesIn * kTile; ++j) {
                    straightened[l][j] =
                        v.ring[(read + static_cast<uint32_t>(j)) & ClarinetState::kRingMask];
                }
                from[l] = straightened[l];
            }
        }
        for (int g = 0; g < L; g += kTile) {
            for (int t = 0; t < tilesIn; ++t) {
                __m256 r[kTile];
                for (int i = 0; i < kTile; ++i) {
                    r[i] = _mm256_loadu_ps(from[g + i] + t * kTile);
                }
                transpose8(r);
                for (int i = 0; i < kTile; ++i) {
                    _mm256_store_ps(in + (t * kTile + i) * L + g, r[i]);
                }
            }
        }

        F n = zero + static_cast<float>(start);
        for (int k = 0; k < block; ++k) {
            n += 1.f;
            F gap = vDistance - n * vRate;
            gap = greater(gap, zero);
            const F envelope = vTarget + vSign * gap;

            vNoise = clarinet_noise::next(vNoise);
            const I centred = reinterpret_cast<I>(vNoise ^ 0x80000000u);
            const F breathNoise = __builtin_convertvector(centred, F) * 0x1p-31f;
            F breath = (envelope * clarinet::kNoiseGainF) * breathNoise + envelope;
            breath = (breath * clarinet::kVibratoGainF) * vSin + breath;
            const F nextCos = vCos * vStepCos - vSin * vStepSin;
            vSin = vSin * vStepCos + vCos * vStepSin;
            vCos = nextCos;

            const F filtered = (vPrevious + vLast) * clarinet::kFilterCoefficientF;
            vPrevious = vLast;
            const F pressure = clarinet::kReflectionF * filtered - breath;
            F reed = clarinet::kReedOffsetF + clarinet::kReedSlopeF * pressure;
            reed = greater(lesser(reed, one), minusOne);
            const F input = pressure * reed + breath;
            storeVector(written_ + k * L, input);
            written |= reinterpret_cast<U>(input);

            const F first = loadVector<F>(in + k * L);
            const F step = loadVector<F>(in + (k + 1) * L) - first;
            const F out = (first + step * vAlpha) + step * vAlphaLow;
            vLast = out;
            const F sample = out * vGain;
            storeVector(weighted + k * L, sample * vWeight);
            storeVector(own + k * L, sample);
        }

        // Out: the block's inputs back into each lane's delay line, whole tiles straight in.
        const int tilesOut = (block + kTile - 1) / kTile;
        for (int g = 0; g < count; g += kTile) {
            for (int t = 0; t < tilesOut; ++t) {
                __m256 r[kTile];
                for (int i = 0; i < kTile; ++i) {
                    r[i] = _mm256_load_ps(written_ + (t * kTile + i) * L + g);
                }
                transpose8(r);
                const int samples = block - t * kTile < kTile ? block - t * kTile : kTile;
                for (int i = 0; i < kTile && g + i < count; ++i) {
                    ClarinetState& v = *group.voices[g + i];
                    const uint32_t write =
                        (v.writeIndex + static_cast<uint32_t>(start + t * kTile)) &
                        ClarinetState::kRingMask;
                    if (samples == kTile && write + kTile <= ClarinetState::kRingSize) {
                        _mm256_storeu_ps(v.ring + write, r[i]);
                    } else {
                        alignas(32) float tile[kTile];
                        _mm256_store_ps(tile, r[i]);
                        for (int j = 0; j < samples; ++j) {
                            v.ring[(write + static_cast<uint32_t>(j)) & ClarinetState::kRingMask] =
                                tile[j];
                        }
                    }
                }
            }
        }
        for (int l = 0; l < count; ++l) {
            if (group.outs) {
                float* out = group.outs[l] + start;
                for (int k = 0; k < block; ++k) {
                    out[k] = own[k * L + l];
                }
            }
        }
        if (group.mix) {
            float* mix = group.mix + start;
            int k = 0;
            for (; k + kTile <= block; k += kTile) {
                __m256 rows[kTile];
                for (int i = 0; i < kTile; ++i) {
                    rows[i] = foldRow<L>(weighted + (k + i) * L);
                }
                _mm256_storeu_ps(mix + k, _mm256_add_ps(_mm256_loadu_ps(mix + k), sumRows8(rows)));
            }
            for (; k < block; ++k) {
                float sum = 0.f;
                for (int l = 0; l < L; ++l) {
                    sum += weighted[k * L + l];
                }
                mix[k] += sum;
            }
        }
        start += block;
    }

    storeVector(last, vLast);
    storeVector(previous, vPrevious);
    __builtin_memcpy(noise, &vNoise, sizeof(U));
    alignas(64) uint32_t silent[L];
    __builtin_memcpy(silent, &written, sizeof(U));
    const float steps = static_cast<float>(frames);
    for (int l = 0; l < count; ++l) {
        ClarinetState& v = *group.voices[l];
        float gap = distance[l] - steps * rate[l];
        gap = gap > 0.f ? gap : 0.f;
        v.envelopeValue = target[l] + sign[l] * gap;
        v.noise = noise[l];
        v.delayOut = last[l];
        v.filterIn = previous[l];
        v.writeIndex = (v.writeIndex + static_cast<uint32_t>(frames)) & ClarinetState::kRingMask;
        const uint32_t quiet = v.quietSamples + static_cast<uint32_t>(frames);
        v.quietSamples = (silent[l] & 0x7fffffffu) != 0 ? 0u
                         : quiet < v.quietSamples       ? v.quietSamples
                                                        : quiet;
    }
}

}  // namespace
