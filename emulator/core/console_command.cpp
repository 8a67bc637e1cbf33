// Parsing of console lines; executing them is the front end's job.
#include "console_command.h"

#include <vector>

#include "number_text.h"
#include "text_lines.h"

namespace emulator {
namespace {

// Each line is split into words and the first word decides the path: set and calibrate have their
// own parsers, the other verbs are matched in parseConsoleCommand. The result is one
// ConsoleCommand by value, whose kind tells the caller which of the remaining fields carry
// meaning. Nothing throws for bad input; a mistake comes back through this function as kind
// Invalid with a message ready to show.
ConsoleCommand invalid(std::string error) {
    ConsoleCommand command;
    command.kind = ConsoleCommand::Kind::Invalid;
    command.error = std::move(error);
    return command;
}

// Empty on success.
std::string parseScore(const std::string& text, float& value) {
    const auto number = parseNumber(text);
    if (!number) {
        return "'" + text + "' is not a number";
    }
    // NaN would pass both comparisons, but parseNumber has already refused it. The bounds
    // themselves, 0 and 1, are accepted.
    if (*number < 0.0 || *number > 1.0) {
        return "'" + text + "' is outside 0..1";
    }
    // Written only once the text has passed, so a failed parse leaves the target as it was.
    value = static_cast<float>(*number);
    return {};
}

ConsoleCommand parseSet(const std::vector<std::string>& words) {
    ConsoleCommand command;
    std::string problem;
    if (words.size() == 3) {
        const auto name = parseScoreName(words[1]);
        if (!name) {
            return invalid("unknown score '" + words[1] +
                           "' (use excitement, engagement or valence)");
        }
        command.kind = ConsoleCommand::Kind::SetOne;
        command.score = *name;
        problem = parseScore(words[2], command.value);
    } else if (words.size() == 4) {
        command.kind = ConsoleCommand::Kind::SetAll;
        // Stops at the first bad word: "set 0.2 x 5" reports x and doesn't look at 5.
        for (std::size_t i = 0; i < 3 && problem.empty(); ++i) {
            // This order gives the positions their meaning, and i + 1 skips the verb.
            const ScoreName names[] = {ScoreName::Excitement, ScoreName::Engagement,
                                       ScoreName::Valence};
            problem = parseScore(words[i + 1], scoreOf(command.scores, names[i]));
        }
    } else {
        return invalid("usage: set NAME VALUE, or set EXCITEMENT ENGAGEMENT VALENCE");
    }
    // On a problem the half-filled command is dropped and a fresh Invalid one is returned.
    return problem.empty() ? command : invalid(problem);
}

ConsoleCommand parseCalibrate(const std::vector<std::string>& words) {
    if (words.size() < 2 || words.size() > 3) {
        return invalid("usage: calibrate FILE [SECONDS]");
    }
    ConsoleCommand command;
    command.kind = ConsoleCommand::Kind::Calibrate;
    command.file = words[1];
    if (words.size() == 3) {
        const auto seconds = parseNumber(words[2]);
        // The empty case is tested first, since the comparisons dereference seconds. Zero is
        // refused, 3600 and fractions are accepted.
        if (!seconds || !(*seconds > 0.0 && *seconds <= 3600.0)) {
            return invalid("'" + words[2] + "' is not a number of seconds from 0 to 3600");
        }
        command.seconds = *seconds;
    }
    return command;
}

}  // namespace

ConsoleCommand parseConsoleCommand(std::string_view line) {
    const std::vector<std::string> words = lineWords(line);
    ConsoleCommand command;
    if (words.empty()) {
        // A blank line is no error: the default kind is Empty.
        return command;
    }
    const std::string& verb = words[0];
    if (verb == "set") {
        return parseSet(words);
    }
    if (verb == "calibrate") {
        return parseCalibrate(words);
    }
    // Tested before a verb is acted on, so "quit now" gets a message instead of quitting. An
    // unknown verb with arguments skips this and ends in the last branch.
    if (words.size() > 1 &&
        (verb == "get" || verb == "status" || verb == "help" || verb == "quit" || verb == "exit")) {
        return invalid("'" + verb + "' takes no arguments");
    }
    if (verb == "get") {
        command.kind = ConsoleCommand::Kind::Show;
    } else if (verb == "status") {
        command.kind = ConsoleCommand::Kind::Status;
    } else if (verb == "help") {
        command.kind = ConsoleCommand::Kind::Help;
    } else if (verb == "quit" || verb == "exit") {
        command.kind = ConsoleCommand::Kind::Quit;
    } else {
        return invalid("unknown command '" + verb + "' (type 'help' for the list)");
    }
    return command;
}

const char* consoleHelpText() {
    return "commands:\n"
           "  set NAME VALUE          set one score (excitement, engagement, valence) to 0..1\n"
           "  set EXC ENG VAL         set all three scores\n"
           "  get                     print the current scores\n"
           "  status                  where the scores come from, and whether data arrives\n"
           "  calibrate FILE [SECS]   band-power input: record a resting baseline (60 s), save\n"
           "                          it to FILE and score against it\n"
           "  help                    this list\n"
           "  quit                    stop the emulator\n";
}

}  // namespace emulator
