// The emulator's options declared to CLI11; the checks on each value stay ours so every mistake
// gets one message that names the option and the text it was given.
#include "emulator_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <functional>
#include <memory>

#include "number_text.h"
#include "program_name.h"

namespace emulator {
namespace {

// Stores the value its text gives and returns null, or returns what the option needs instead,
// e.g. "a number from 0 to 1".
using ReadValue = std::function<const char*(const std::string& text)>;

// Each occurrence is checked as it is parsed, so "--rate 0 --rate 5" is still an error; the last
// good one wins.
CLI::Option* addValueOption(CLI::App& app, const std::string& name, const std::string& valueName,
                            const std::string& help, ReadValue read) {
    // Turns an argument list into EmulatorOptions by declaring each option to a CLI11 app whose
    // callbacks write straight into the result. describeOptions builds that app for parseOptions
    // and usageText alike, so parser and help share one set of declarations. A value callback
    // returns what it needed when the text is wrong; the wrapper here throws that as a CLI11
    // error, which parseOptions catches and stores as text. Rules between options are partly given
    // to CLI11 as needs and excludes, partly tested after parsing. The callbacks hold references
    // to the options, which must therefore stay alive while the app parses.
    const std::string option = "--" + name;
    // Captured by value, because the callback runs during parsing, long after this function has
    // returned.
    auto check = [option, read](const std::string& text) {
        if (const char* needs = read(text)) {
            // "--rate 0" becomes "--rate needs updates per second above 0 and at most 1000, got
            // '0'", so each needs text must read on after the word "needs".
            throw CLI::ValidationError(option + " needs " + needs + ", got '" + text + "'");
        }
    };
    // Declared as a string option so that CLI11 hands over the raw text and does no number
    // conversion with wording of its own.
    return app.add_option_function<std::string>(option, check, help)
        ->type_name(valueName)
        ->trigger_on_parse();
}

// Disabling the override makes "--loop=false" an error instead of a way to switch the flag off.
CLI::Option* addFlag(CLI::App& app, const std::string& name, bool& flag, const std::string& help) {
    return app.add_flag("--" + name, flag, help)->disable_flag_override();
}

// Puts the shared port check in front of store, which runs only for a valid port. Zero is passed
// on like any other number.
CLI::Option* addPort(CLI::App& app, const std::string& name, const std::string& help,
                     std::function<void(std::uint16_t)> store) {
    return addValueOption(app, name, "N", help, [store](const std::string& text) -> const char* {
        const auto port = parsePort(text);
        if (!port) {
            return "a port number 0..65535";
        }
        store(*port);
        return nullptr;
    });
}

void addServerOptions(CLI::App& app, EmulatorOptions& options) {
    addPort(app, "port", "emulator port (default 1726; 0 picks a free one)",
            [&options](std::uint16_t port) { options.port = port; });
    // enginePort is an optional, so leaving this option out stays distinct from asking for port 0.
    addPort(app, "engine-port",
            "also serve the local-engine port (the garden's default is 3008); a garden\n"
            "started with EDK_ENGINE_PORT=N dials port N instead. A second service and\n"
            "garden on this machine: --port 0 --engine-port 3009 (and --osc-port 5001\n"
            "with OSC) here, then EDK_ENGINE_PORT=3009 garden, answer 1",
            [&options](std::uint16_t port) { options.enginePort = port; });
    addValueOption(app, "rate", "HZ",
                   "state updates per second (default 10): the clock with --send clock, the\n"
                   "fewest a second with --send on-change",
                   [&options](const std::string& text) -> const char* {
                       const auto rate = parseNumber(text);
                       // Zero is refused because the clock's period is 1/rate; the upper bound of
                       // 1000 means one state per millisecond. The empty case comes first, as the
                       // comparisons dereference the value.
                       if (!rate || *rate <= 0.0 || *rate > 1000.0) {
                           return "updates per second above 0 and at most 1000";
                       }
                       options.rateHz = *rate;
                       return nullptr;
                   });
    addValueOption(app, "send", "WHEN",
                   "on-change (default): a state as soon as the scores change, at most one\n"
                   "per --frame-period; clock: one every 1/--rate s, changed or not",
                   [&options](const std::string& text) -> const char* {
                       // The match is exact, so "Clock" is refused.
                       if (text == "on-change") {
                           options.sendClock = SendClock::OnChange;
                       } else if (text == "clock") {
                           options.sendClock = SendClock::Fixed;
                       } else {
                           return "on-change or clock";
                       }
                       return nullptr;
                   });
    addValueOption(app, "frame-period", "SECONDS",
                   "the garden's frame period: changes sent at most once per period\n"
                   "(default 0.016667, 60 frames a second; 0.001 to 1)",
                   [&options](const std::string& text) -> const char* {
                       const auto seconds = parseNumber(text);
                       // Both ends are allowed: 0.001 permits up to 1000 changes a second, 1
                       // permits one.
                       if (!seconds || *seconds < 0.001 || *seconds > 1.0) {
                           return "seconds from 0.001 to 1";
                       }
                       options.framePeriodSeconds = *seconds;
                       return nullptr;
                   });
}

void addScoreSourceOptions(CLI::App& app, EmulatorOptions& options) {
    // Declares one option per score. The callback copies score, since the loop variable is gone by
    // the time parsing starts.
    for (const ScoreName score :
         {ScoreName::Excitement, ScoreName::Engagement, ScoreName::Valence}) {
        const std::string name = scoreNameText(score);
        addValueOption(app, name, "X", "starting " + name + ", 0..1 (default 0.5)",
                       [&options, score](const std::string& text) -> const char* {
                           const auto value = parseNumber(text);
                           if (!value || *value < 0.0 || *value > 1.0) {
                               return "a number from 0 to 1";
                           }
                           // The range is checked on the double, and only then is the value
                           // narrowed to float.
                           scoreOf(options.initial, score) = static_cast<float>(*value);
                           return nullptr;
                       });
    }
    // The pointer is kept for the needs and excludes below, so this option has to be declared
    // before --loop and --demo.
    CLI::Option* timeline = addValueOption(app, "timeline", "FILE", "play FILE (format below)",
                                           [&options](const std::string& text) -> const char* {
                                               // parseOptions reads an empty timelinePath as "no
                                               // timeline", so an empty name must not get through.
                                               if (text.empty()) {
                                                   return "a file name";
                                               }
                                               options.timelinePath = text;
                                               return nullptr;
                                           });
    // CLI11 tests needs after reading all arguments, so --loop may come before --timeline on the
    // command line.
    addFlag(app, "loop", options.loop,
            "start the timeline over when it ends (else hold the end); needs --timeline")
        ->needs(timeline);
    // CLI11 makes an exclusion mutual, so declaring it on one of the two options is enough.
    addFlag(app, "demo", options.demo, "let the scores wander at random; not with --timeline")
        ->excludes(timeline);
    addValueOption(app, "seed", "N", "random seed for --demo (default 1)",
                   [&options](const std::string& text) -> const char* {
                       const auto seed = parseNumber(text);
                       // The range is tested before the cast, because converting an out-of-range
                       // double to uint32_t is undefined. The round trip then finds fractions: 2.5
                       // becomes 2, which differs, and is refused, while "1e3" is accepted as
                       // 1000.
                       if (!seed || *seed < 0.0 || *seed > 4294967295.0 ||
                           *seed != static_cast<double>(static_cast<std::uint32_t>(*seed))) {
                           return "a whole number 0..4294967295";
                       }
                       options.seed = static_cast<std::uint32_t>(*seed);
                       return nullptr;
                   });
}

// Every OSC option turns OSC input on, so "--osc-preset bandpower" alone is enough.
void addOscOptions(CLI::App& app, EmulatorOptions& options) {
    // A reference into the caller's options, so the callbacks that capture it still write to the
    // right object after this function returns.
    OscOptions& osc = options.osc;
    addPort(app, "osc-port", "receive OSC scores on this UDP port (default 5000)",
            [&osc](std::uint16_t port) {
                osc.enabled = true;
                osc.port = port;
            });
    CLI::Option* preset = addValueOption(app, "osc-preset", "NAME",
                                         "OSC addresses to read: scores (default) or bandpower",
                                         [&osc](const std::string& text) -> const char* {
                                             // An unknown name returns before enabled is set, so
                                             // only an accepted value switches OSC on.
                                             if (text == "scores") {
                                                 osc.preset = OscPreset::Mapped;
                                             } else if (text == "bandpower") {
                                                 osc.preset = OscPreset::BandPower;
                                             } else {
                                                 return "scores or bandpower";
                                             }
                                             osc.enabled = true;
                                             return nullptr;
                                         });
    // With a mapping file the preset option is excluded, so osc.preset stays Mapped and
    // parseOptions refuses a calibration or profile beside it.
    addValueOption(app, "osc-map", "FILE", "read OSC addresses from FILE; not with --osc-preset",
                   [&osc](const std::string& text) -> const char* {
                       if (text.empty()) {
                           return "a file name";
                       }
                       osc.enabled = true;
                       osc.mapPath = text;
                       return nullptr;
                   })
        ->excludes(preset);
    addValueOption(app, "osc-prefix", "PATH", "accept OSC addresses under PATH too, e.g. /person1",
                   [&osc](const std::string& text) -> const char* {
                       if (text.empty() || text.find(' ') != std::string::npos) {
                           return "an OSC address such as /person1";
                       }
                       osc.enabled = true;
                       osc.prefix = text;
                       return nullptr;
                   });
    addValueOption(app, "osc-smoothing", "SECONDS",
                   "time constant of the OSC scores' smoothing (default 2; 0 for none)",
                   [&osc](const std::string& text) -> const char* {
                       const auto seconds = parseNumber(text);
                       // Unlike the rate, 0 is valid here: it turns smoothing off.
                       if (!seconds || *seconds < 0.0 || *seconds > 600.0) {
                           return "seconds from 0 to 600";
                       }
                       osc.enabled = true;
                       osc.smoothingSeconds = *seconds;
                       return nullptr;
                   });
    // Kept because the recording length below needs this option and --osc-profile excludes it.
    CLI::Option* calibrate =
        addValueOption(app, "osc-calibrate", "FILE",
                       "band power: record a resting baseline, then save it to FILE and use it",
                       [&osc](const std::string& text) -> const char* {
                           if (text.empty()) {
                               return "a file name";
                           }
                           osc.enabled = true;
                           osc.calibratePath = text;
                           return nullptr;
                       });
    addValueOption(app, "osc-calibration-seconds", "SECONDS",
                   "length of the resting baseline (default 60)",
                   [&osc](const std::string& text) -> const char* {
                       const auto seconds = parseNumber(text);
                       if (!seconds || *seconds < 1.0 || *seconds > 3600.0) {
                           return "seconds from 1 to 3600";
                       }
                       // enabled is not set here: needs(calibrate) makes --osc-calibrate
                       // compulsory beside this option, and its callback sets it.
                       osc.calibrationSeconds = *seconds;
                       return nullptr;
                   })
        ->needs(calibrate);
    // A run either records a baseline or loads one, hence the exclusion of --osc-calibrate.
    addValueOption(app, "osc-profile", "FILE",
                   "band power: score against the baseline saved in FILE; not with --osc-calibrate",
                   [&osc](const std::string& text) -> const char* {
                       if (text.empty()) {
                           return "a file name";
                       }
                       osc.enabled = true;
                       osc.profilePath = text;
                       return nullptr;
                   })
        ->excludes(calibrate);
    // Uses a callback because two fields have to be set, while addFlag binds a single bool.
    app.add_flag_callback(
           "--osc-listen-all",
           [&osc] {
               osc.enabled = true;
               osc.listenOnAllInterfaces = true;
           },
           "receive OSC from other machines too (default: this machine only)")
        ->disable_flag_override();
}

// Puts the usage line first, where scripts and the tests look for it, and keeps option lines short.
class UsageFirst : public CLI::Formatter {
public:
    // Empty because make_usage prints the description under the usage line; returning it here
    // would put it first and show it twice.
    std::string make_description(const CLI::App*) const override { return {}; }
    std::string make_usage(const CLI::App* app, std::string name) const override {
        return "usage: " + name + " [options]\n" + app->get_description() + "\n";
    }
    // Only the value's name: which options exclude or need others is told in their help.
    std::string make_option_opts(const CLI::Option* option) const override {
        // A flag has type size 0 and shows nothing after its name; a value option shows its value
        // name, such as " FILE".
        return option->get_type_size() == 0 ? "" : " " + option->get_type_name();
    }
};

void describeOptions(CLI::App& app, EmulatorOptions& options) {
    app.name(programName());
    app.description(
        "Serves excitement, engagement and valence scores (0..1) to the garden over TCP on\n"
        "127.0.0.1, from sliders in a window or headless commands, a timeline, a random walk,\n"
        "or OSC messages from a headset app.");
    app.formatter(std::make_shared<UsageFirst>());
    app.get_formatter()->column_width(24);
    app.allow_extras();  // reported below, one message per stray argument
    addServerOptions(app, options);
    addScoreSourceOptions(app, options);
    addOscOptions(app, options);
    addFlag(app, "headless", options.headless, "no window; read commands from standard input");
    // This also replaces CLI11's built-in "-h,--help", so the short form is not an option here.
    app.set_help_flag("--help", "this text");  // set last so it is listed last
    app.footer(
        "Timeline FILE: lines of 'time excitement engagement valence', time in seconds, '#'\n"
        "comments; the scores glide between lines.\n"
        "OSC: see docs/osc-input.md for the presets, the mapping file and the formulas.\n"
        "Headless commands: set NAME VALUE | set EXC ENG VAL | get | status |\n"
        "calibrate FILE [SECS] | help | quit\n"
        "Exit status: 0 normal, 1 cannot serve (port in use, bad timeline or mapping file, no\n"
        "display), 2 bad command line.");
}

// CLI11 opens its message with the option's name, with or without dashes, when a value is
// missing or one is given to a flag; everything else it reports is already worded for people.
std::string explain(const CLI::App& app, const CLI::ParseError& error) {
    const std::string text = error.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        // find_first_of stops at a colon or a space, whichever comes first, so a message opening
        // with "--port: " gives "--port".
        const std::string name = text.substr(0, text.find_first_of(": "));
        // Strips any dashes and puts two back, so "port" and "--port" both end as "--port". The
        // min keeps substr in range if the name holds nothing but dashes and the search returns
        // npos.
        const std::string option =
            "--" + name.substr(std::min(name.find_first_not_of('-'), name.size()));
        // If the cut text is no declared option the lookup gives null, and CLI11's own message is
        // used unchanged.
        if (const CLI::Option* found = app.get_option_no_throw(option)) {
            // An expected maximum of 0 marks a flag, so its mismatch means a value was given; for
            // the others it means one was missing.
            return option + (found->get_expected_max() == 0 ? " takes no value" : " needs a value");
        }
    }
    return text;
}

std::string explainStray(const std::string& arg) {
    // rfind from position 0 is a prefix test. A bare "--" or a single-dash word such as "-x" is
    // called an unexpected argument instead.
    if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
        // Cuts the value off: "--foo=3" is reported as '--foo'. Without an equals sign, npos keeps
        // the whole text.
        return "unknown option '" + arg.substr(0, arg.find('=')) + "'";
    }
    return "unexpected argument '" + arg + "'";
}

}  // namespace

OptionsParse parseOptions(const std::vector<std::string>& args) {
    OptionsParse result;
    CLI::App app;
    // The callbacks now point into result.options, so values arrive there while parse runs.
    describeOptions(app, result.options);
    // CLI11 takes arguments from the end of this vector; in the given order, "--rate 5" would be
    // read as "5" followed by "--rate".
    std::vector<std::string> backToFront(args.rbegin(), args.rend());  // as CLI11 consumes them
    try {
        app.parse(backToFront);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so its handler must come first or --help would be
        // reported as a mistake. The checks below still run, so a result can carry both help and
        // an error.
        result.options.help = true;
    } catch (const CLI::ParseError& error) {
        // Values parsed before the mistake remain in options, so callers should look at error
        // first.
        result.error = explain(app, error);
        return result;
    }
    const std::vector<std::string> strays = app.remaining();
    const EmulatorOptions& options = result.options;
    if (!strays.empty()) {
        // One stray argument is named, even if there are several.
        result.error = explainStray(strays.front());
    } else if (options.enginePort && *options.enginePort == options.port && options.port != 0) {
        result.error = "--port and --engine-port must differ";
    } else if (options.osc.enabled && (!options.timelinePath.empty() || options.demo)) {
        result.error = "OSC input does not combine with --timeline or --demo";
    } else if ((!options.osc.calibratePath.empty() || !options.osc.profilePath.empty()) &&
               options.osc.preset != OscPreset::BandPower) {
        result.error = "calibration works on band powers: add --osc-preset bandpower";
    }
    return result;
}

std::string usageText() {
    CLI::App app;
    // Only gives the callbacks something to refer to; nothing is parsed, so it is never written.
    EmulatorOptions unused;
    describeOptions(app, unused);
    return app.help();
}

}  // namespace emulator
