// A console for the start-up menu in tests: what the user would type, as a FILE to read.
#pragma once

#include <cstdio>
#include <string>

class ScriptedConsole {
public:
    // An empty text is a console whose input is already closed.
    explicit ScriptedConsole(std::string text) : text_(std::move(text)) {
        file_ = text_.empty() ? std::fopen("/dev/null", "r")
                              : fmemopen(text_.data(), text_.size(), "r");
    }
    ~ScriptedConsole() { std::fclose(file_); }
    ScriptedConsole(const ScriptedConsole&) = delete;
    ScriptedConsole& operator=(const ScriptedConsole&) = delete;

    std::FILE* file() const { return file_; }

private:
    std::string text_;
    std::FILE* file_;
};
