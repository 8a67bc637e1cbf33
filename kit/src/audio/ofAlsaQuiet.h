// Keeps the ALSA library's own error lines off standard error.
#pragma once

namespace of_audio_detail {

// Without a sound card or server, probing ALSA prints some 30 "ALSA lib ..." lines before
// RtAudio gives its one error, which we log. Process-wide and idempotent; call before any
// ALSA use.
void quietAlsaLibrary();

}  // namespace of_audio_detail
