// ofSoundStreamSetup / ofSoundStreamClose: float32 interleaved, 44100 Hz, 256 frames x 4
// buffers (PulseAudio without real-time priority: 16), real-time callback thread, on the
// default output or the one selected by name.
//
// Which audio layer: RtAudio's own order, a running JACK server, then the PulseAudio server,
// then ALSA. JACK and ALSA go through RtAudio. PulseAudio does not: RtAudio 5.2 lists its
// devices by description, merging every sink (and source) that shares one, so with several
// "Null Output" sinks only the last could be opened, and the merge clears the default flag,
// leaving device 0 (often a monitor source) as "the default". We ask the server for its sinks
// (ofPulseServer.h) and play through our own PulseAudio stream (ofPulseOutputStream.h): on
// the server's default sink, or on the sink selected by name.
//
// Over/underflows: the callback only counts them (an atomic). A reporter thread owned by the
// open stream looks at the count every 250 ms and, when it grew, logs
// "stream over/underflow detected" once for that period (so at most four lines a second);
// ofSoundStreamClose reports any left. Exact counts are in ofSoundStreamGetStats(). The count
// is what the audio layer flags: RtAudio's ALSA and JACK backends do, PulseAudio's blocking
// writes never do. Our PulseAudio stream counts the server's underflow notices instead (in the
// stats as underflows, not logged: a gap there also shows in a recording of the output).
//
// RtAudio errors arrive as RtAudioError exceptions: RtAudio 5.2 with an error callback instead
// aborts the process when openStream fails (it aborts a stream that never opened). The ALSA
// library's own error lines are dropped (ofAlsaQuiet.h); RtAudio's message is what we log.
#include <RtAudio.h>
#include <errno.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ofAlsaQuiet.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofLog.h"
#include "ofPulseOutputStream.h"
#include "ofPulseServer.h"
#include "ofSoundOutputChoice.h"
#include "ofSoundOutputs.h"
#include "ofSoundStream.h"
#include "ofSoundStreamCallback.h"
#include "ofSoundStreamQueue.h"
#include "ofSoundStreamStats.h"
#include "ofXrunReporter.h"

namespace {

using of_audio_detail::chooseOutput;
using of_audio_detail::OutputChoice;

constexpr const char* kModule = "ofRtAudioSoundStream";
constexpr unsigned kSampleRate = ofSoundStreamSampleRate;
constexpr unsigned kBufferFrames = 256;
constexpr unsigned kNumberOfBuffers = 4;
constexpr int kRealtimePriority = 1;
// PulseAudio without real-time priority: an ordinary thread can be kept from the CPU for
// longer than four buffers last, so the server queues 16 (93 ms instead of 23 ms).
constexpr unsigned kBuffersWithoutRealtime = 16;
constexpr std::chrono::milliseconds kReportPeriod{250};
// A local server answers in milliseconds; a hung one must not hold up the program for long.
constexpr std::chrono::milliseconds kPulseQueryTimeout{2000};

int rtAudioCallback(void* output, void* /*input*/, unsigned int nFrames, double /*streamTime*/,
                    RtAudioStreamStatus status, void* user) {
    auto* callback = static_cast<of_audio_detail::OutputCallback*>(user);
    callback->render(static_cast<float*>(output), static_cast<int>(nFrames), status != 0);
    return 0;
}

// The audio layer the stream would use now, with its outputs.
struct AudioLayer {
    std::string api;
    std::vector<ofSoundOutput> outputs;
    std::unique_ptr<RtAudio> rtAudio;  // null for PulseAudio
    std::vector<unsigned> deviceIds;   // RtAudio's device number of each output
};

bool compiled(RtAudio::Api api) {
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

AudioLayer rtAudioLayer(RtAudio::Api api) {
    AudioLayer layer;
    layer.rtAudio = std::make_unique<RtAudio>(api);
    // RtAudio prints its warnings (an ALSA underrun among them) from the audio thread.
    layer.rtAudio->showWarnings(false);
    layer.api = RtAudio::getApiName(layer.rtAudio->getCurrentApi());
    const unsigned count = layer.rtAudio->getDeviceCount();
    for (unsigned id = 0; id < count; ++id) {
        const RtAudio::DeviceInfo info = layer.rtAudio->getDeviceInfo(id);
        if (info.outputChannels == 0) {
            continue;  // inputs, and devices RtAudio could not probe
        }
        ofSoundOutput output;
        output.name = info.name;
        output.isDefault = info.isDefaultOutput;
        layer.outputs.push_back(output);
        layer.deviceIds.push_back(id);
    }
    return layer;
}

// RtAudio's order of layers, with PulseAudio asked directly as client `name`. May throw
// RtAudioError.
AudioLayer findAudioLayer(const std::string& name) {
    of_audio_detail::quietAlsaLibrary();
    if (compiled(RtAudio::UNIX_JACK)) {
        AudioLayer jack = rtAudioLayer(RtAudio::UNIX_JACK);
        if (!jack.outputs.empty()) {
            return jack;
        }
    }
    if (auto sinks = of_audio_detail::queryPulseSinks(name, kPulseQueryTimeout)) {
        AudioLayer pulse;
        pulse.api = RtAudio::getApiName(RtAudio::LINUX_PULSE);
        pulse.outputs = std::move(*sinks);
        return pulse;
    }
    return rtAudioLayer(compiled(RtAudio::LINUX_ALSA) ? RtAudio::LINUX_ALSA : RtAudio::UNSPECIFIED);
}

std::string shownName(const ofSoundOutput& output) {
    return output.description.empty() ? output.name : output.description;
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
            AudioLayer layer = findAudioLayer(name_);
            stats_.api = layer.api;
            const OutputChoice choice = chooseOutput(layer.outputs, selected_);
            if (choice.index < 0 && !selected_.empty()) {
                failure = choice.error;
            } else {
                callback_.prepare(receiver, nOutputChannels);
                if (choice.index >= 0) {
                    stats_.deviceName = shownName(layer.outputs[static_cast<size_t>(choice.index)]);
                }
                if (layer.rtAudio) {
                    openRtAudio(layer, choice, nOutputChannels);
                } else {
                    openPulse(layer, choice, nOutputChannels, &failure);
                }
            }
        } catch (const RtAudioError& e) {
            failure = e.getMessage();
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown error while opening the output stream";
        }
        if (!audio_ && !pulse_) {
            // An RtAudio that failed part-way closed its own stream in its destructor above.
            callback_.prepare(nullptr, 0);
            ofLogError(kModule,
                       "no sound output opened (" +
                           (stats_.api.empty() ? std::string("no audio layer") : stats_.api) +
                           "): " + (failure.empty() ? "unknown reason" : failure));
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
        s.underflows = callback_.counters().underflows.load(std::memory_order_relaxed);
        s.realtime = callback_.counters().realtime.load(std::memory_order_relaxed);
        return s;
    }

    ofSoundOutputList list() {
        std::string name;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            name = name_;
        }
        ofSoundOutputList list;
        try {
            AudioLayer layer = findAudioLayer(name);
            list.api = layer.api;
            list.outputs = std::move(layer.outputs);
        } catch (const RtAudioError& e) {
            ofLogError(kModule, e.getMessage());
        }
        return list;
    }

    bool select(const std::string& wanted, std::string* error) {
        std::string chosen;
        if (!wanted.empty()) {
            const ofSoundOutputList available = list();
            const OutputChoice choice = chooseOutput(available.outputs, wanted);
            if (choice.index < 0) {
                if (error != nullptr) {
                    *error = choice.error;
                }
                return false;
            }
            chosen = available.outputs[static_cast<size_t>(choice.index)].name;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        selected_ = chosen;
        return true;
    }

    void name(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        name_ = name;
    }

    // Under the stream's lock, before open: the range a moving queue keeps within (0: fixed).
    void queueRange(unsigned fewest, unsigned most, unsigned start) {
        std::lock_guard<std::mutex> lock(mutex_);
        fewestQueued_ = std::max(1u, std::min(fewest, most));
        mostQueued_ = most;
        wantedQueue_.store(start, std::memory_order_relaxed);
    }
    // Any thread, without the lock.
    void requestQueue(unsigned buffers) { wantedQueue_.store(buffers, std::memory_order_relaxed); }
    std::uint64_t lateBuffers() const {
        return callback_.counters().underflows.load(std::memory_order_relaxed) +
               callback_.counters().xruns.load(std::memory_order_relaxed);
    }

private:
    void openRtAudio(AudioLayer& layer, const OutputChoice& choice, int nOutputChannels) {
        RtAudio& audio = *layer.rtAudio;
        RtAudio::StreamParameters params;
        // With no output listed, RtAudio's default: its openStream then says what is wrong.
        params.deviceId = choice.index >= 0 ? layer.deviceIds[static_cast<size_t>(choice.index)]
                                            : audio.getDefaultOutputDevice();
        params.nChannels = static_cast<unsigned>(nOutputChannels);
        params.firstChannel = 0;

        RtAudio::StreamOptions options;
        options.flags = RTAUDIO_SCHEDULE_REALTIME;
        options.priority = kRealtimePriority;
        options.numberOfBuffers = kNumberOfBuffers;
        options.streamName = name_;

        unsigned bufferFrames = kBufferFrames;
        audio.openStream(&params, nullptr, RTAUDIO_FLOAT32, kSampleRate, &bufferFrames,
                         &rtAudioCallback, &callback_, &options);

        stats_.sampleRate = audio.getStreamSampleRate();
        stats_.bufferFrames = bufferFrames;
        stats_.numberOfBuffers = options.numberOfBuffers;
        stats_.channels = nOutputChannels;

        audio.startStream();
        audio_ = std::move(layer.rtAudio);
    }

    void openPulse(const AudioLayer& layer, const OutputChoice& choice, int nOutputChannels,
                   std::string* failure) {
        of_audio_detail::PulseStreamFormat format;
        format.sampleRate = kSampleRate;
        format.channels = nOutputChannels;
        format.bufferFrames = kBufferFrames;
        format.numberOfBuffers = kNumberOfBuffers;
        format.priority = kRealtimePriority;
        format.buffersWithoutRealtime = kBuffersWithoutRealtime;
        if (mostQueued_ > 0) {
            format.wantedBuffers = &wantedQueue_;
            format.fewestBuffers = fewestQueued_;
            format.mostBuffers = mostQueued_;
        }
        // The default goes to the server as "no sink named", so its own routing decides.
        const std::string sink = selected_.empty()
                                     ? std::string()
                                     : layer.outputs[static_cast<size_t>(choice.index)].name;
        auto pulse = std::make_unique<of_audio_detail::PulseOutputStream>();
        if (!pulse->open(sink, name_, format, callback_, failure)) {
            return;
        }
        stats_.sampleRate = format.sampleRate;
        stats_.bufferFrames = format.bufferFrames;
        stats_.numberOfBuffers = pulse->queuedBuffers();
        stats_.channels = nOutputChannels;
        pulse_ = std::move(pulse);
    }

    void closeLocked() {
        if (!audio_ && !pulse_) {
            return;
        }
        try {
            // Joins the callback thread (ALSA, PulseAudio) or deactivates the client (JACK):
            // once it returns no callback runs any more.
            if (audio_ && audio_->isStreamOpen()) {
                audio_->closeStream();
            }
        } catch (const RtAudioError& e) {
            ofLogError(kModule, e.getMessage());
        } catch (const std::exception& e) {
            ofLogError(kModule, e.what());
        }
        audio_.reset();
        if (pulse_) {
            const std::string failure = pulse_->close();
            if (!failure.empty()) {
                ofLogError(kModule, failure);
            }
            pulse_.reset();
        }
        reporter_.stop();
        stats_.open = false;
    }

    std::mutex mutex_;
    std::unique_ptr<RtAudio> audio_;
    std::unique_ptr<of_audio_detail::PulseOutputStream> pulse_;
    std::string selected_;                              // an output's name; "" for the default
    std::string name_ = program_invocation_short_name;  // what the sound server shows
    of_audio_detail::OutputCallback callback_;
    of_audio_detail::XrunReporter reporter_;
    ofSoundStreamStats stats_;
    unsigned fewestQueued_ = 0;
    unsigned mostQueued_ = 0;
    std::atomic<unsigned> wantedQueue_{0};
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

ofSoundOutputList ofSoundStreamListOutputs() {
    return outputStream().list();
}

bool ofSoundStreamSelectOutput(const std::string& nameOrDescription, std::string* error) {
    return outputStream().select(nameOrDescription, error);
}

void ofSoundStreamSetQueueRange(unsigned fewest, unsigned most, unsigned start) {
    outputStream().queueRange(fewest, most, start);
}

void ofSoundStreamRequestQueuedBuffers(unsigned buffers) {
    outputStream().requestQueue(buffers);
}

std::uint64_t ofSoundStreamLateBuffers() {
    return outputStream().lateBuffers();
}

void ofSoundStreamSetName(const std::string& name) {
    outputStream().name(name);
}
