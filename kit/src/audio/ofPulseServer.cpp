// One short-lived libpulse context on its own main loop: connect, ask, disconnect.
#include "ofPulseServer.h"

#include <pulse/pulseaudio.h>

#include <memory>
#include <string>

namespace of_audio_detail {

namespace {

// Filled in by the two reply callbacks while queryPulseSinks runs the loop. It lives on that
// function's stack, so no callback may still be pending when the function returns; finish() sees
// to that.
struct Query {
    bool serverInfoDone = false;
    bool sinksDone = false;
    std::string defaultSink;
    std::vector<ofSoundOutput> sinks;
};

// A null info still counts as an answer: the wait ends and defaultSink stays empty.
void onServerInfo(pa_context*, const pa_server_info* info, void* user) {
    auto* query = static_cast<Query*>(user);
    if (info != nullptr && info->default_sink_name != nullptr) {
        query->defaultSink = info->default_sink_name;
    }
    query->serverInfoDone = true;
}

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* user) {
    auto* query = static_cast<Query*>(user);
    // libpulse calls once per sink with eol 0, then once more with a nonzero eol, for the end of
    // the list or an error. That last call carries no sink.
    if (eol != 0) {
        query->sinksDone = true;
        return;
    }
    if (info != nullptr && info->name != nullptr) {
        ofSoundOutput sink;
        sink.name = info->name;
        sink.description = info->description != nullptr ? info->description : "";
        query->sinks.push_back(sink);
    }
}

struct MainloopDeleter {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextDeleter {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};

using Clock = std::chrono::steady_clock;

// Runs the loop until done() holds; false on timeout or a failed connection.
template <typename Done>
bool runUntil(pa_mainloop* loop, pa_context* context, Clock::time_point deadline, Done done) {
    // done() is tested before the deadline, so a reply dispatched in the last pass still counts.
    while (!done()) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            return false;
        }
        // Worked out afresh each pass: with a 2000 ms timeout, 300 ms already spent leaves a poll
        // of at most 1,700,000 microseconds.
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        // The three steps of pa_mainloop_iterate taken singly, because only prepare accepts a time
        // limit; a blocking iterate could wait forever on a silent server.
        if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 ||
            pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
            return false;
        }
    }
    return true;
}

// done is a reference to the flag the callback sets during dispatch; a copy would never turn true.
bool finish(pa_mainloop* loop, pa_context* context, Clock::time_point deadline,
            pa_operation* operation, const bool& done) {
    if (operation == nullptr) {
        return false;
    }
    const bool ok = runUntil(loop, context, deadline, [&] { return done; });
    if (!ok) {
        // Stops a late reply from writing into the caller's Query after it is gone.
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    return ok;
}

}  // namespace

std::optional<std::vector<ofSoundOutput>> queryPulseSinks(const std::string& clientName,
                                                          std::chrono::milliseconds timeout) {
    // One deadline spans the connection and both requests, so the timeout bounds their sum, not
    // each wait.
    const Clock::time_point deadline = Clock::now() + timeout;
    std::unique_ptr<pa_mainloop, MainloopDeleter> loop(pa_mainloop_new());
    if (!loop) {
        return std::nullopt;
    }
    // Declared after the loop, so destroyed before it: the context uses the loop's API until it is
    // released.
    std::unique_ptr<pa_context, ContextDeleter> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), clientName.c_str()));
    if (!context) {
        return std::nullopt;
    }
    // The same connection a playback stream makes: autospawn as client.conf says.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        return std::nullopt;
    }
    if (!runUntil(loop.get(), context.get(), deadline,
                  [&] { return pa_context_get_state(context.get()) == PA_CONTEXT_READY; })) {
        return std::nullopt;
    }
    Query query;
    if (!finish(loop.get(), context.get(), deadline,
                pa_context_get_server_info(context.get(), &onServerInfo, &query),
                query.serverInfoDone) ||
        !finish(loop.get(), context.get(), deadline,
                pa_context_get_sink_info_list(context.get(), &onSinkInfo, &query),
                query.sinksDone)) {
        return std::nullopt;
    }
    // Flagged only now, when both replies are in.
    for (ofSoundOutput& sink : query.sinks) {
        sink.isDefault = sink.name == query.defaultSink;
    }
    // A server without sinks gives an empty list, which differs from nullopt.
    return query.sinks;
}

}  // namespace of_audio_detail
