// Without real-time priority the threads that make sound should still come first among the
// program's own: the others step down to a lower priority, as any user may make them.
#pragma once

// The calling thread makes sound (the audio thread, or one that renders sound ahead for it).
// At most 8 are kept.
void ofMarkAudioThread();

// Gives every thread of the program not marked as making sound nice value 10; threads they
// start later inherit it. Returns how many threads were lowered (Linux; 0 elsewhere).
int ofLowerNonAudioThreads();

// For a thread refused real-time priority that the sound server wakes and that then works
// briefly (the stream's thread, when its callbacks mostly collect sound rendered ahead): asks
// for short slices (1 ms; Linux 6.12 and later let a normal thread name its own slice, any
// user may). A short slice is an early deadline, so on waking it runs before the program's
// other threads of lower priority instead of after their turn. A real-time thread is left as
// it is. Returns whether the kernel took the request.
bool ofRequestPromptSlices();

// For a thread that works ahead of the one that waits for it: long slices
// (20 ms), so that once on a core it finishes a buffer before another session's thread takes
// the core, and SCHED_BATCH (any user may choose it), so that waking it never takes the core
// from a running thread; it runs at the next turn, with its usual share. A real-time thread is
// left as it is. Returns whether the kernel took the request.
bool ofRequestBackgroundSlices();

// Makes the calling thread real-time (SCHED_FIFO at `priority`): itself where it has the right,
// else through rtkit (ofRtkit.h), which may take up to two seconds. Returns whether it became
// real-time; false off Linux and under ThreadSanitizer, whose allocator trips over real-time
// threads.
bool ofRequestRealtime(int priority);
