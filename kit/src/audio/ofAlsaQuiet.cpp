// The ALSA library reports through one process-wide handler; ours drops the messages.
#include "ofAlsaQuiet.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace of_audio_detail {

namespace {
void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void quietAlsaLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&dropAlsaMessage); });
}

}  // namespace of_audio_detail
