// Flush-to-zero for threads that render sound: filters and envelope tails that decay through
// denormal numbers otherwise cost tens of nanoseconds per sample.
#pragma once

// Turns on flush-to-zero and denormals-are-zero for the calling thread (SSE MXCSR, or FPCR.FZ
// on AArch64). Returns false where the CPU offers no such mode.
bool ofEnableDenormalFlushing();
// Whether the calling thread flushes denormals to zero.
bool ofDenormalFlushingEnabled();
// Turns them off again for the calling thread.
void ofDisableDenormalFlushing();

// Flushes denormals on the calling thread while it lives, as an audio thread does, then puts
// the mode back: for sound rendered on a thread that also does other work.
class ofDenormalFlushScope {
public:
    ofDenormalFlushScope() : wasEnabled_(ofDenormalFlushingEnabled()) {
        ofEnableDenormalFlushing();
    }
    ~ofDenormalFlushScope() {
        if (!wasEnabled_) {
            ofDisableDenormalFlushing();
        }
    }
    ofDenormalFlushScope(const ofDenormalFlushScope&) = delete;
    ofDenormalFlushScope& operator=(const ofDenormalFlushScope&) = delete;

private:
    bool wasEnabled_;
};
