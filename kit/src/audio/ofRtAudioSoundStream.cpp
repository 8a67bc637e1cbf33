// ofSoundStreamSetup / ofSoundStreamClose over RtAudio: the default output device, float32
// interleaved, 44100 Hz, 256 frames x 4 buffers, real-time callback thread.
//
// Over/underflows: the callback only counts them (an atomic). A reporter thread owned by the
// open stream looks at the count every 250 ms and, when it grew, logs
// "stream over/underflow detected" once for that period (so at most four lines a second);
// ofSoundStreamClose reports any left. Exact counts are in ofSoundStreamGetStats(). The count
// is what RtAudio flags: its ALSA and JACK backends do, its PulseAudio backend never does (a
// gap there shows only in a recording of the output).
//
// Errors arrive as RtAudioError exceptions: RtAudio 5.2 with an error callback instead aborts
// the process when openStream fails (it aborts a stream that never opened).
#include <RtAudio.h>

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofLog.h"
#include "ofSoundStream.h"
#include "ofSoundStreamCallback.h"
#include "ofSoundStreamStats.h"
#include "ofXrunReporter.h"

namespace {

constexpr const char* kModule = "ofRtAudioSoundStream";
constexpr unsigned kSampleRate = 44100;
constexpr unsigned kBufferFrames = 256;
constexpr unsigned kNumberOfBuffers = 4;
constexpr std::chrono::milliseconds kReportPeriod{250};

int rtAudioCallback(void* output, void* /*input*/, unsigned int nFrames, double /*streamTime*/,
                    RtAudioStreamStatus status, void* user) {
    auto* callback = static_cast<ofAudioDetail::OutputCallback*>(user);
    callback->render(static_cast<float*>(output), static_cast<int>(nFrames), status != 0);
    return 0;
}

class RtAudioOutputStream {
public:
    ~RtAudioOutputStream() { close(); }

    bool open(ofBaseSoundOutput* receiver, int nOutputChannels) {
        std::lock_guard<std::mutex> lock(mutex_);
        closeLocked();
        stats_ = ofSoundStreamStats{};
        std::string failure;
        try {
            auto audio = std::make_unique<RtAudio>();
            // RtAudio prints its warnings (an ALSA underrun among them) from the audio thread.
            audio->showWarnings(false);

            RtAudio::StreamParameters params;
            // Never device 0: with PulseAudio up that is the monitor source, an input.
            params.deviceId = audio->getDefaultOutputDevice();
            params.nChannels = static_cast<unsigned>(nOutputChannels);
            params.firstChannel = 0;

            RtAudio::StreamOptions options;
            options.flags = RTAUDIO_SCHEDULE_REALTIME;
            options.priority = 1;
            options.numberOfBuffers = kNumberOfBuffers;
            options.streamName = "affect garden";

            stats_.api = RtAudio::getApiName(audio->getCurrentApi());
            if (params.deviceId < audio->getDeviceCount()) {
                stats_.deviceName = audio->getDeviceInfo(params.deviceId).name;
            }

            unsigned bufferFrames = kBufferFrames;
            callback_.prepare(receiver, nOutputChannels);
            audio->openStream(&params, nullptr, RTAUDIO_FLOAT32, kSampleRate, &bufferFrames,
                              &rtAudioCallback, &callback_, &options);

            stats_.sampleRate = audio->getStreamSampleRate();
            stats_.bufferFrames = bufferFrames;
            stats_.numberOfBuffers = options.numberOfBuffers;
            stats_.channels = nOutputChannels;

            audio->startStream();
            audio_ = std::move(audio);
        } catch (const RtAudioError& e) {
            failure = e.getMessage();
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown error while opening the output stream";
        }
        if (!audio_) {
            // An RtAudio that failed part-way closed its own stream in its destructor above.
            callback_.prepare(nullptr, 0);
            ofLogError(kModule, failure.empty() ? "could not open the output stream" : failure);
            return false;
        }
        stats_.open = true;
        reporter_.start(callback_.counters().xruns, kReportPeriod, [](std::uint64_t) {
            ofLogWarning(kModule, "stream over/underflow detected");
        });
        return true;
    }

    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closeLocked();
    }

    ofSoundStreamStats stats() {
        std::lock_guard<std::mutex> lock(mutex_);
        ofSoundStreamStats s = stats_;
        s.buffersDelivered = callback_.counters().buffers.load(std::memory_order_acquire);
        s.xruns = callback_.counters().xruns.load(std::memory_order_relaxed);
        return s;
    }

private:
    void closeLocked() {
        if (!audio_) {
            return;
        }
        try {
            // Joins the callback thread (ALSA, PulseAudio) or deactivates the client (JACK):
            // once it returns no callback runs any more.
            if (audio_->isStreamOpen()) {
                audio_->closeStream();
            }
        } catch (const RtAudioError& e) {
            ofLogError(kModule, e.getMessage());
        } catch (const std::exception& e) {
            ofLogError(kModule, e.what());
        }
        audio_.reset();
        reporter_.stop();
        stats_.open = false;
    }

    std::mutex mutex_;
    std::unique_ptr<RtAudio> audio_;
    ofAudioDetail::OutputCallback callback_;
    ofAudioDetail::XrunReporter reporter_;
    ofSoundStreamStats stats_;
};

RtAudioOutputStream& outputStream() {
    // Destroyed at exit, closing a stream the program left open.
    static RtAudioOutputStream stream;
    return stream;
}

}  // namespace

bool ofSoundStreamSetup(int nOutputChannels, int nInputChannels, ofBaseApp* app) {
    ofBaseSoundOutput* receiver = app != nullptr ? app : ofGetAppPtr();
    if (receiver == nullptr) {
        ofLogError(kModule, "no application to receive audioOut; call from setup() or pass one");
        return false;
    }
    if (nOutputChannels <= 0) {
        ofLogError(kModule, "the stream needs at least one output channel");
        return false;
    }
    if (nInputChannels > 0) {
        ofLogWarning(kModule, "sound input is not supported; opening output only");
    }
    return outputStream().open(receiver, nOutputChannels);
}

void ofSoundStreamClose() {
    outputStream().close();
}

ofSoundStreamStats ofSoundStreamGetStats() {
    return outputStream().stats();
}
