// The stereo output stream: opens the default output device and calls the running
// application's audioOut on the audio thread for every buffer.
#pragma once

#include <string>

class ofBaseApp;

// The rate the stream opens at, in frames per second.
constexpr int ofSoundStreamSampleRate = 44100;

// Opens and starts the stream at ofSoundStreamSampleRate, 256 frames, 4 buffers (on
// PulseAudio 16 when the audio thread is refused real-time priority). With app == nullptr the
// running application receives the callbacks. Returns false (after logging the audio
// layer's message) when no device could be opened; the program then runs on silently.
// Calling it again replaces the open stream. Over/underflows are logged as warnings from a
// thread of the stream, never from the audio thread; counts are in ofSoundStreamStats.h.
bool ofSoundStreamSetup(int nOutputChannels, int nInputChannels, ofBaseApp* app = nullptr);
// Stops and closes the stream; audioOut is not called any more once this returns. Safe to
// call when nothing is open, and more than once. Call it before the receiver is destroyed.
void ofSoundStreamClose();
// The name the sound server shows for the program (its client and its stream), from the next
// call that reaches the server on; until set, the program's file name.
void ofSoundStreamSetName(const std::string& name);
