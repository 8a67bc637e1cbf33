// The end-to-end latency probe: drives the running headset service (OSC scores) and garden (keys)
// and times what the X server shows and the sound server plays, all on CLOCK_MONOTONIC.
// bench/latency/run_latency.sh starts the programs; docs/performance.md ("Latency") explains
// the figures.
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LatencyStats.h"
#include "ProbeTrials.h"
#include "ScoreSender.h"
#include "ScreenProbe.h"
#include "SoundTap.h"

namespace {

// Command-line settings with their defaults. window and oscPort have no usable default, so the
// parser requires them. mode is only a label in the output, and an empty samplesPath means that no
// CSV is written.
struct ProbeOptions {
    unsigned long window = 0;
    int oscPort = 0;
    std::string sink = "probe_null";
    std::string mode = "default";
    std::string samplesPath;
    int frameTrials = 300;
    int noteTrials = 60;
    int mixTrials = 200;
};

// An idle null sink renders ahead and then stalls a low-latency stream; a suspend and resume
// puts it back on the wall clock (pactl with fixed arguments, no shell).
void resumeSinkOnTheClock(const std::string& sink) {
    // pactl takes 1 to suspend and 0 to resume, so the order matters: the sink must end up
    // running. Each child is waited for before the next starts.
    for (const char* state : {"1", "0"}) {
        const pid_t child = fork();
        if (child == 0) {
            execlp("pactl", "pactl", "suspend-sink", sink.c_str(), state,
                   static_cast<char*>(nullptr));
            // Reached only when execlp failed. _exit leaves the parent's copied stdio buffers
            // unflushed and its exit handlers unrun, and the status 127 makes the parent throw.
            _exit(127);
        }
        int status = 0;
        // A failed fork is tested first, because waitpid with -1 would wait for any child instead.
        // A child ended by a signal counts as a failure too.
        if (child < 0 || waitpid(child, &status, 0) < 0 || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            throw std::runtime_error("pactl could not suspend and resume " + sink);
        }
    }
}

void report(const std::string& mode, const std::string& what, const std::vector<double>& delays,
            int misses) {
    const LatencySummary s = summarizeLatencies(delays);
    std::printf(
        "latency mode=%s what=%s n=%zu missed=%d median_ms=%.1f p99_ms=%.1f worst_ms=%.1f\n",
        mode.c_str(), what.c_str(), s.count, misses, s.median, s.p99, s.worst);
    // Flushed so that each line appears as soon as its measurement is done, even when the output
    // goes to a pipe or file.
    std::fflush(stdout);
}

void writeSamples(const std::string& path, const std::string& mode, const LatencyResults& results) {
    // Append mode lets several runs, told apart by the mode column, share one file. No header row
    // is written; a row looks like default,osc_to_frame,12.5.
    std::ofstream out(path, std::ios::app);
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    const auto rows = [&](const char* what, const std::vector<double>& delays) {
        for (double d : delays) {
            out << mode << ',' << what << ',' << d << '\n';
        }
    };
    rows("osc_to_frame", results.oscToFrame);
    rows("key_to_first_note", results.keyToFirstNote);
    rows("key_to_mix_change", results.keyToMixChange);
}

}  // namespace

int main(int argc, char** argv) {
    ProbeOptions options;
    CLI::App app{
        "Times the running garden end to end: OSC score -> drawn frame, key -> first "
        "note heard, key -> change in the mix.",
        "latency_probe"};
    app.add_option("--window", options.window, "the garden's X window id")->required();
    app.add_option("--osc-port", options.oscPort, "the service's OSC (scores preset) UDP port")
        ->required()
        ->check(CLI::Range(1, 65535));
    app.add_option("--sink", options.sink,
                   "the null sink the garden plays on (its monitor is "
                   "recorded)")
        ->check([](const std::string& name) {
            // The name becomes a pactl argument and, with .monitor added, the recording source, so
            // it is held to 1 to 63 plain characters.
            const bool plain = !name.empty() && name.size() < 64 &&
                               std::all_of(name.begin(), name.end(), [](char c) {
                                   return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
                                          c == '-' || c == '.';
                               });
            // CLI11 takes an empty string as acceptance and any other as the error message.
            return plain ? std::string() : std::string("letters, digits, '_', '-' or '.'");
        });
    app.add_option("--mode", options.mode,
                   "a name for the scheduling mode, printed with the "
                   "figures");
    app.add_option("--samples", options.samplesPath, "append every delay to this CSV file");
    app.add_option("--frame-trials", options.frameTrials, "OSC -> frame trials")
        ->check(CLI::Range(1, 100000));
    // Unlike the frame trials, the note and mix trials may be 0, which skips that measurement and
    // its report.
    app.add_option("--note-trials", options.noteTrials, "key -> first note trials")
        ->check(CLI::Range(0, 100000));
    app.add_option("--mix-trials", options.mixTrials, "key -> mix change trials")
        ->check(CLI::Range(0, 100000));
    // On a parse error or a help request this macro returns from main with CLI11's exit code,
    // before any device is opened.
    CLI11_PARSE(app, argc, argv);

    try {
        // The fixed seed gives every run the same random sequence. The one generator is passed
        // through all the measurements, so changing an earlier trial count can shift what later
        // ones draw.
        std::mt19937 random(12345);
        ScreenProbe screen(options.window);
        ScoreSender scores(options.oscPort);
        // Declared inside the try block, so an exception further down still stops the reader
        // thread and closes the stream before the message is printed.
        SoundTap tap(options.sink + ".monitor");
        resumeSinkOnTheClock(options.sink);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // One results object is filled in turn by the measurements, and each report reads only
        // what has been measured by then.
        LatencyResults results;
        measureFrames(screen, scores, options.frameTrials, random, results);
        report(options.mode, "osc_to_frame", results.oscToFrame, results.frameMisses);
        if (options.noteTrials > 0) {
            measureFirstNotes(screen, scores, tap, options.noteTrials, random, results);
            report(options.mode, "key_to_first_note", results.keyToFirstNote, results.noteMisses);
        }
        if (options.mixTrials > 0) {
            measureMixChanges(screen, scores, tap, options.mixTrials, random, results);
            report(options.mode, "key_to_mix_change", results.keyToMixChange, results.mixMisses);
            // This estimate is built from the frame and mix delays already measured, so it must
            // follow both. It has no trials of its own, hence the 0 for misses.
            report(options.mode, "osc_to_sound_estimate",
                   sumsOfPairs(results.oscToFrame, results.keyToMixChange), 0);
            std::printf("latency mode=%s steady_tone_gaps=%zu in %.0f s\n", options.mode.c_str(),
                        results.steadyToneGaps, results.steadyToneSeconds);
        }
        std::printf("latency mode=%s recording_latency_ms=%.1f\n", options.mode.c_str(),
                    tap.medianReportedLatencyMs());
        // Written last, once all the figures are printed: an unwritable path costs the CSV and the
        // exit status but not the report. An exception in an earlier measurement leaves the file
        // untouched.
        if (!options.samplesPath.empty()) {
            writeSamples(options.samplesPath, options.mode, results);
        }
    } catch (const std::exception& error) {
        std::cerr << "latency_probe: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
