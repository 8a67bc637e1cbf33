// Option parsing with one error message per mistake.
#include "emulator_options.h"

#include "number_text.h"

namespace emulator {
namespace {

std::string checkScore(const std::string& name, const std::string& text, float& out) {
    const auto value = parseNumber(text);
    if (!value || *value < 0.0 || *value > 1.0) {
        return "--" + name + " needs a number from 0 to 1, got '" + text + "'";
    }
    out = static_cast<float>(*value);
    return {};
}

std::string applyValueOption(const std::string& name, const std::string& value,
                             EmulatorOptions& options) {
    if (name == "port" || name == "engine-port") {
        const auto port = parsePort(value);
        if (!port) {
            return "--" + name + " needs a port number 0..65535, got '" + value + "'";
        }
        (name == "port" ? options.port : options.enginePort.emplace()) = *port;
        return {};
    }
    if (name == "rate") {
        const auto rate = parseNumber(value);
        if (!rate || *rate <= 0.0 || *rate > 1000.0) {
            return "--rate needs updates per second above 0 and at most 1000, got '" + value + "'";
        }
        options.rateHz = *rate;
        return {};
    }
    if (name == "seed") {
        const auto seed = parseNumber(value);
        if (!seed || *seed < 0.0 || *seed > 4294967295.0 ||
            *seed != static_cast<double>(static_cast<std::uint32_t>(*seed))) {
            return "--seed needs a whole number 0..4294967295, got '" + value + "'";
        }
        options.seed = static_cast<std::uint32_t>(*seed);
        return {};
    }
    if (name == "timeline") {
        options.timelinePath = value;
        return value.empty() ? "--timeline needs a file name" : "";
    }
    if (auto score = parseScoreName(name)) {
        return checkScore(name, value, scoreOf(options.initial, *score));
    }
    return "unknown option '--" + name + "'";
}

bool takesValue(const std::string& name) {
    return name == "port" || name == "engine-port" || name == "rate" || name == "seed" ||
           name == "timeline" || parseScoreName(name).has_value();
}

}  // namespace

OptionsParse parseOptions(const std::vector<std::string>& args) {
    OptionsParse result;
    EmulatorOptions& options = result.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
            result.error = "unexpected argument '" + arg + "'";
            return result;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        if (const auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        if (takesValue(name)) {
            if (!value) {
                if (i + 1 >= args.size()) {
                    result.error = "--" + name + " needs a value";
                    return result;
                }
                value = args[++i];
            }
            result.error = applyValueOption(name, *value, options);
        } else if (value) {
            result.error = name == "headless" || name == "demo" || name == "loop" || name == "help"
                               ? "--" + name + " takes no value"
                               : "unknown option '--" + name + "'";
        } else if (name == "headless") {
            options.headless = true;
        } else if (name == "demo") {
            options.demo = true;
        } else if (name == "loop") {
            options.loop = true;
        } else if (name == "help") {
            options.help = true;
        } else {
            result.error = "unknown option '" + arg + "'";
        }
        if (!result.error.empty()) {
            return result;
        }
    }
    if (options.demo && !options.timelinePath.empty()) {
        result.error = "--demo and --timeline cannot be combined";
    } else if (options.loop && options.timelinePath.empty()) {
        result.error = "--loop only applies to --timeline";
    } else if (options.enginePort && *options.enginePort == options.port && options.port != 0) {
        result.error = "--port and --engine-port must differ";
    }
    return result;
}

std::string usageText() {
    return "usage: headset-emulator [options]\n"
           "Serves excitement, engagement and valence scores (0..1) to the garden over TCP on\n"
           "127.0.0.1, in a window with sliders or headless.\n"
           "\n"
           "  --port N             emulator port (default 1726; 0 picks a free one)\n"
           "  --engine-port N      also serve the local-engine port (the garden's default is "
           "3008)\n"
           "  --rate HZ            state updates per second (default 10)\n"
           "  --excitement X       starting scores, 0..1 (default 0.5 each)\n"
           "  --engagement Y\n"
           "  --valence Z\n"
           "  --timeline FILE      play FILE: lines of 'time excitement engagement valence',\n"
           "                       time in seconds, '#' comments; scores glide between lines\n"
           "  --loop               start the timeline over when it ends (else hold the end)\n"
           "  --demo               let the scores wander at random\n"
           "  --seed N             random seed for --demo (default 1)\n"
           "  --headless           no window; read commands from standard input\n"
           "  --help               this text\n"
           "\n"
           "Headless commands: set NAME VALUE | set EXC ENG VAL | get | help | quit\n"
           "Exit status: 0 normal, 1 cannot serve (port in use, bad timeline, no display),\n"
           "2 bad command line.\n";
}

}  // namespace emulator
