#include "ofDenormals.h"

#if defined(__x86_64__) || defined(__i386__) || defined(__SSE__)
#include <xmmintrin.h>
#define OF_SSE_CSR 1
#endif

namespace {
#if defined(OF_SSE_CSR)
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
#if defined(OF_SSE_CSR)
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
#if defined(OF_SSE_CSR)
    _mm_setcsr(_mm_getcsr() & ~kFtzDaz);
#elif defined(__aarch64__)
    unsigned long v = readFpcr() & ~kFpcrFz;
    asm volatile("msr fpcr, %0" : : "r"(v));
#endif
}

bool ofDenormalFlushingEnabled() {
#if defined(OF_SSE_CSR)
    return (_mm_getcsr() & kFtzDaz) == kFtzDaz;
#elif defined(__aarch64__)
    return (readFpcr() & kFpcrFz) != 0;
#else
    return false;
#endif
}
