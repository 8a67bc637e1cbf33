// Without real-time priority the threads that make sound should still come first among the
// program's own: the others step down to a lower priority, as any user may make them.
#pragma once

// The calling thread makes sound (the audio thread, a mixing helper). At most 8 are kept.
void ofMarkAudioThread();

// Gives every thread of the program not marked as making sound nice value 10; threads they
// start later inherit it. Returns how many threads were lowered (Linux; 0 elsewhere).
int ofLowerNonAudioThreads();
