// Flush-to-zero for threads that render sound: filters and envelope tails that decay through
// denormal numbers otherwise cost tens of nanoseconds per sample.
#pragma once

// Turns on flush-to-zero and denormals-are-zero for the calling thread (SSE MXCSR, or FPCR.FZ
// on AArch64). Returns false where the CPU offers no such mode.
bool ofEnableDenormalFlushing();
// Whether the calling thread flushes denormals to zero.
bool ofDenormalFlushingEnabled();
