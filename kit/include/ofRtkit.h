// Real-time priority from rtkit, the system service through which desktop audio programs get
// it over D-Bus when they may not set it themselves.
#pragma once

// Asks rtkit to make thread `tid` of this process real-time (round-robin) at `priority`,
// lowered to the most the service allows, after limiting this process's real-time CPU time
// to what the service asks for. Blocks for up to two seconds: call it before the thread's
// work starts, never from an audio callback. `busAddress` names the bus; null means the
// system bus. Returns whether the thread was made real-time.
bool ofRequestRealtimeFromRtkit(long tid, int priority, const char* busAddress = nullptr);
