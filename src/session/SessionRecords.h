// The session text's names and limits, and its input records, as the writer and the reader
// of the format share them.
#pragma once

#include <cstddef>
#include <string_view>

#include "SessionFormat.h"

inline constexpr std::string_view kSessionMagic = "affect-garden-session";
inline constexpr int kMaxSessionWindowSide = 1 << 16;
inline constexpr int kMaxSessionButton = 7;
// A shared take's fields are written as "x" and their bytes in hex, so any bytes fit a line.
inline constexpr char kSessionHexMark = 'x';
inline constexpr size_t kMaxSessionSharedFields = 64;
inline constexpr size_t kMaxSessionSharedBytes = 4u << 20;  // one field's bytes

// One kind of input line: its keyword, its fields as messages name them, and the input's
// fields they hold, in the order written.
struct InputRecord {
    SessionInput::Kind kind;
    std::string_view keyword;
    std::string_view shape;
    int SessionInput::*fields[3];

    constexpr size_t fieldCount() const {
        return fields[2] != nullptr ? 3 : fields[1] != nullptr ? 2 : 1;
    }
};

inline constexpr InputRecord kInputRecords[] = {
    {SessionInput::Kind::KeyDown, "key-down", "KEY", {&SessionInput::key}},
    {SessionInput::Kind::KeyUp, "key-up", "KEY", {&SessionInput::key}},
    {SessionInput::Kind::Moved, "moved", "X Y", {&SessionInput::x, &SessionInput::y}},
    {SessionInput::Kind::Dragged,
     "dragged",
     "X Y BUTTON",
     {&SessionInput::x, &SessionInput::y, &SessionInput::button}},
    {SessionInput::Kind::ButtonDown,
     "button-down",
     "X Y BUTTON",
     {&SessionInput::x, &SessionInput::y, &SessionInput::button}},
    {SessionInput::Kind::ButtonUp,
     "button-up",
     "X Y BUTTON",
     {&SessionInput::x, &SessionInput::y, &SessionInput::button}},
    {SessionInput::Kind::Resized,
     "resized",
     "WIDTH HEIGHT",
     {&SessionInput::width, &SessionInput::height}},
};
