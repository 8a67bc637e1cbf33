// Whether this build may use x86 vector instructions directly: the one switch every file that
// includes an intrinsics header goes by, each with a plain path where it is off.
#pragma once

// x86-64, where SSE2 is always there; wider sets are chosen at run time by their users.
#if defined(__x86_64__) || defined(_M_X64)
#define OF_SIMD_X86 1
#else
#define OF_SIMD_X86 0
#endif
