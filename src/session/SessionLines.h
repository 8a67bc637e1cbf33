// The session text's lines as the reader takes them: one at a time, each split at single
// spaces, with its number for messages.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

// A whole field as a number: decimal integers, floats as std::from_chars reads them.
template <typename T>
bool readWholeNumber(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// One line split at single spaces.
class LineFields {
public:
    explicit LineFields(std::string_view line = "") {
        size_t start = 0;
        while (count_ < kMax) {
            const size_t space = line.find(' ', start);
            fields_[count_++] = line.substr(start, space - start);
            if (space == std::string_view::npos) {
                return;
            }
            start = space + 1;
        }
        tooMany_ = true;
    }
    size_t count() const { return tooMany_ ? kMax + 1 : count_; }
    std::string_view operator[](size_t i) const { return fields_[i]; }
    bool anyEmpty() const {
        for (size_t i = 0; i < count_; ++i) {
            if (fields_[i].empty()) {
                return true;
            }
        }
        return false;
    }
    // The fields after the keyword into `values`, in order; false unless each reads whole.
    template <typename... T>
    bool read(T&... values) const {
        size_t i = 0;
        return (readWholeNumber(fields_[++i], values) && ...);
    }

private:
    static constexpr size_t kMax = 8;
    std::string_view fields_[kMax];
    size_t count_ = 0;
    bool tooMany_ = false;
};

// The text line by line, each split at single spaces; the line number for messages.
class SessionLineReader {
public:
    explicit SessionLineReader(std::string_view text) : text_(text) {}

    int lineNumber() const { return lineNumber_; }

    // The next line's fields, else false with why not: the text ends before the `what` line
    // (no line number then), or the line is unended, empty or spaced wrongly.
    bool next(LineFields& fields, std::string_view what, std::string& why) {
        std::string_view line;
        if (!nextLine(line)) {
            lineNumber_ = 0;
            why = "truncated: the file ends before its " + std::string(what) + " line";
        } else if (lastLineUnended_) {
            why = "truncated: the last line has no newline";
        } else if (line.empty()) {
            why = "an empty line";
        } else if ((fields = LineFields(line)).anyEmpty()) {
            why = "fields must be separated by single spaces";
        } else {
            return true;
        }
        return false;
    }

    // Whether another line follows (counted, for the message that it should not).
    bool more() {
        std::string_view line;
        return nextLine(line);
    }

private:
    bool nextLine(std::string_view& line) {
        if (pos_ >= text_.size()) {
            return false;
        }
        ++lineNumber_;
        const size_t newline = text_.find('\n', pos_);
        lastLineUnended_ = newline == std::string_view::npos;
        const size_t end = lastLineUnended_ ? text_.size() : newline;
        line = text_.substr(pos_, end - pos_);
        pos_ = lastLineUnended_ ? end : end + 1;
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
    int lineNumber_ = 0;
    bool lastLineUnended_ = false;
};
