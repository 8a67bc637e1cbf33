// A JACK MIDI client for the end-to-end tests: waits for an output port whose name holds
// the first argument, connects its own input to it and prints every message that arrives,
// one a line: "microseconds status data1 data2" (decimal; microseconds since it connected).
// Prints "connected PORT" first, and ends on SIGTERM or SIGINT.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {
// Passes MIDI messages from JACK's process thread to the main thread, which prints them. process()
// stamps each message with its frame and writes it to the ring; main() finds and connects the
// source port, then empties the ring every 10 ms. With one writer and one reader the ring needs no
// lock. The ring and the input port must exist before the client is activated, as process() may
// run from then on.
struct Message {
    uint64_t frame;  // frames since the client started, at the message
    uint8_t bytes[3];
};

jack_port_t* input = nullptr;
jack_ringbuffer_t* ring = nullptr;
jack_client_t* client = nullptr;
// The one kind of object a signal handler may portably write; both loops in main() watch it.
volatile std::sig_atomic_t stopping = 0;

int process(jack_nframes_t frames, void*) {
    void* buffer = jack_port_get_buffer(input, frames);
    const jack_nframes_t start = jack_last_frame_time(client);
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        // Longer messages, such as system exclusive ones, would overrun the three bytes of a
        // Message.
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > 3) {
            continue;
        }
        // Zeroed, so a two-byte message such as a program change prints 0 as its data2.
        Message m{};
        m.frame = start + event.time;
        std::memcpy(m.bytes, event.buffer, event.size);
        // A message goes in whole or is dropped: waiting would stall the audio thread, and a
        // partial record would misalign all later reads.
        if (jack_ringbuffer_write_space(ring) >= sizeof m) {
            jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&m), sizeof m);
        }
    }
    return 0;
}

void stop(int) {
    stopping = 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: midi_recorder PORT-NAME-PART\n");
        return 2;
    }
    std::signal(SIGTERM, stop);
    std::signal(SIGINT, stop);
    jack_status_t status{};
    client = jack_client_open("midi_recorder", JackNoStartServer, &status);
    if (client == nullptr) {
        std::fprintf(stderr, "midi_recorder: no JACK server (status %d)\n", status);
        return 1;
    }
    ring = jack_ringbuffer_create(1 << 20);
    input = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, process, nullptr);
    if (input == nullptr || jack_activate(client) != 0) {
        std::fprintf(stderr, "midi_recorder: cannot activate\n");
        return 1;
    }
    std::string source;
    while (!stopping && source.empty()) {
        const char** ports =
            jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
        for (const char** p = ports; p != nullptr && *p != nullptr; ++p) {
            if (std::strstr(*p, argv[1]) != nullptr) {
                // Copied, because the name goes away with the list freed below.
                source = *p;
                break;
            }
        }
        jack_free(ports);
        if (source.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (stopping) {
        return 1;
    }
    if (jack_connect(client, source.c_str(), jack_port_name(input)) != 0) {
        std::fprintf(stderr, "midi_recorder: cannot connect %s\n", source.c_str());
        return 1;
    }
    const jack_nframes_t rate = jack_get_sample_rate(client);
    const uint64_t firstFrame = jack_frame_time(client);
    std::printf("connected %s\n", source.c_str());
    std::fflush(stdout);
    for (;;) {
        // Read before the ring is emptied, so one full pass still follows the signal and prints
        // what had arrived by then.
        const bool last = stopping != 0;
        Message m;
        while (jack_ringbuffer_read_space(ring) >= sizeof m) {
            jack_ringbuffer_read(ring, reinterpret_cast<char*>(&m), sizeof m);
            // JACK's frame counter wraps at 32 bits, and so does this difference: from 4294967290
            // to 10 is 16 frames.
            const uint64_t frames = static_cast<uint32_t>(m.frame - firstFrame);
            // Multiplied before dividing to keep the fraction: 480 frames at 48000 Hz give 10000
            // microseconds.
            std::printf("%llu %u %u %u\n", static_cast<unsigned long long>(frames * 1000000 / rate),
                        m.bytes[0], m.bytes[1], m.bytes[2]);
        }
        std::fflush(stdout);
        if (last) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    jack_client_close(client);
    return 0;
}
