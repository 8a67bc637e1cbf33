// Without real-time priority the threads that make sound should still come first among the
// program's own: the others step down to a lower priority, as any user may make them.
#pragma once

// The calling thread makes sound (the audio thread, a mixing helper). At most 8 are kept.
void ofMarkAudioThread();

// Gives every thread of the program not marked as making sound nice value 10; threads they
// start later inherit it. Returns how many threads were lowered (Linux; 0 elsewhere).
int ofLowerNonAudioThreads();

// Asks the scheduler to run the calling thread in long slices (Linux 6.12 and later, where a
// normal thread may name its own slice; any user may). Once on a core it then finishes a
// callback before a thread of another session takes the core, with no more than its usual
// share of the CPU; it may start a little later after waking, which the queued buffers
// cover. For a thread refused real-time priority: a real-time thread is left as it is.
// Returns whether the kernel took the request.
bool ofRequestLongSlices();

// The same for a thread that works ahead of the one that waits for it (the mixing helper),
// which also should not take the core from a running thread when woken (SCHED_BATCH, which
// any user may choose): it runs at the next turn instead, with its usual share.
bool ofRequestBackgroundSlices();
