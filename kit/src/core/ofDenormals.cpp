/*
 * Switches the flushing of denormal floats on and off through the processor's floating-point
 * control register, and reads the setting back. The register belongs to the calling thread, so a
 * thread that needs flushing must enable it itself.
 */
#include "ofDenormals.h"

#include "ofSimd.h"

#if OF_SIMD_X86
#include <xmmintrin.h>
#endif

namespace {
#if OF_SIMD_X86
// MXCSR bit 15 flushes denormal results to zero, bit 6 treats denormal inputs as zero.
constexpr unsigned kFtzDaz = 0x8000u | 0x0040u;
#elif defined(__aarch64__)
constexpr unsigned long kFpcrFz = 1ul << 24;
unsigned long readFpcr() {
    unsigned long v;
    asm volatile("mrs %0, fpcr" : "=r"(v));
    return v;
}
#endif
}  // namespace

bool ofEnableDenormalFlushing() {
#if OF_SIMD_X86
    // Or-ing into the current value keeps the rounding mode and exception masks.
    _mm_setcsr(_mm_getcsr() | kFtzDaz);
    return true;
#elif defined(__aarch64__)
    unsigned long v = readFpcr() | kFpcrFz;
    asm volatile("msr fpcr, %0" : : "r"(v));
    return true;
#else
    return false;
#endif
}

void ofDisableDenormalFlushing() {
#if OF_SIMD_X86
    _mm_setcsr(_mm_getcsr() & ~kFtzDaz);
#elif defined(__aarch64__)
    unsigned long v = readFpcr() & ~kFpcrFz;
    asm volatile("msr fpcr, %0" : : "r"(v));
#endif
}

bool ofDenormalFlushingEnabled() {
#if OF_SIMD_X86
    // Both bits must be set; one alone counts as disabled.
    return (_mm_getcsr() & kFtzDaz) == kFtzDaz;
#elif defined(__aarch64__)
    return (readFpcr() & kFpcrFz) != 0;
#else
    return false;
#endif
}
