// A sound queue that follows what the machine keeps up with: the application moves the depth
// queued at the sound server between buffers, from the audio thread, without lock or allocation.
// PulseAudio only; on other audio layers the queue stays as opened.
#pragma once

#include <cstdint>

// Before ofSoundStreamSetup: the next stream opens with `start` buffers queued and may be moved
// between `fewest` and `most`. (0, 0, 0), the default, opens the fixed queue.
void ofSoundStreamSetQueueRange(unsigned fewest, unsigned most, unsigned start);
// Any thread, the audio thread included: the depth wanted, clamped to the range; the stream's
// thread takes it up between two buffers.
void ofSoundStreamRequestQueuedBuffers(unsigned buffers);
// Any thread, lock-free: the buffers the audio layer found late since the stream opened
// (PulseAudio's underflow notices, the xruns other layers flag).
std::uint64_t ofSoundStreamLateBuffers();
