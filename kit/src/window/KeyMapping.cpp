/*
 * Turns a GLFW key and its modifier bits into one key code by trying ranges in turn: letters,
 * digits and punctuation, keypad digits, function keys, then a table of the rest. Ranges are
 * computed by offset, while the irregular keys go through two small tables searched in order.
 * Whatever matches nothing comes out as kNone.
 */
#include "KeyMapping.h"

#include <GLFW/glfw3.h>

#include <iterator>

#include "ofBaseApp.h"

namespace key_map {
namespace {

struct Pair {
    int from, to;
};

// Characters above the digits and punctuation on a US keyboard.
constexpr Pair kShifted[] = {
    {'1', '!'},  {'2', '@'}, {'3', '#'},  {'4', '$'}, {'5', '%'}, {'6', '^'}, {'7', '&'},
    {'8', '*'},  {'9', '('}, {'0', ')'},  {'-', '_'}, {'=', '+'}, {'[', '{'}, {']', '}'},
    {'\\', '|'}, {';', ':'}, {'\'', '"'}, {',', '<'}, {'.', '>'}, {'/', '?'}, {'`', '~'},
};

// Keys without a printable character. Codes past the arrows follow the kit's numbering
// (function keys from 257, page and edit keys from 360).
constexpr Pair kSpecial[] = {
    {GLFW_KEY_SPACE, ' '},          {GLFW_KEY_ESCAPE, OF_KEY_ESC}, {GLFW_KEY_ENTER, 13},
    {GLFW_KEY_KP_ENTER, 13},        {GLFW_KEY_BACKSPACE, 8},       {GLFW_KEY_TAB, 9},
    {GLFW_KEY_DELETE, 127},         {GLFW_KEY_LEFT, OF_KEY_LEFT},  {GLFW_KEY_UP, OF_KEY_UP},
    {GLFW_KEY_RIGHT, OF_KEY_RIGHT}, {GLFW_KEY_DOWN, OF_KEY_DOWN},  {GLFW_KEY_PAGE_UP, 360},
    {GLFW_KEY_PAGE_DOWN, 361},      {GLFW_KEY_HOME, 362},          {GLFW_KEY_END, 363},
    {GLFW_KEY_INSERT, 364},         {GLFW_KEY_KP_DECIMAL, '.'},    {GLFW_KEY_KP_DIVIDE, '/'},
    {GLFW_KEY_KP_MULTIPLY, '*'},    {GLFW_KEY_KP_SUBTRACT, '-'},   {GLFW_KEY_KP_ADD, '+'},
    {GLFW_KEY_KP_EQUAL, '='},
};

int lookup(const Pair* begin, const Pair* end, int key) {
    for (const Pair* p = begin; p != end; ++p) {
        if (p->from == key) {
            return p->to;
        }
    }
    return kNone;
}

// Each key accepted here needs a row in kShifted, or it would give kNone while Shift is held. The
// two ranges rely on GLFW's ASCII numbering: comma to slash takes in minus and period, and the
// brackets enclose the backslash.
bool isPunctuation(int key) {
    return key == GLFW_KEY_APOSTROPHE || (key >= GLFW_KEY_COMMA && key <= GLFW_KEY_SLASH) ||
           key == GLFW_KEY_SEMICOLON || key == GLFW_KEY_EQUAL ||
           (key >= GLFW_KEY_LEFT_BRACKET && key <= GLFW_KEY_RIGHT_BRACKET) ||
           key == GLFW_KEY_GRAVE_ACCENT;
}

}  // namespace

int toKitKey(int glfwKey, int glfwMods) {
    const bool shift = (glfwMods & GLFW_MOD_SHIFT) != 0;
    // GLFW names printable keys by their US-layout ASCII (letters in upper case).
    if (glfwKey >= GLFW_KEY_A && glfwKey <= GLFW_KEY_Z) {
        // Shift and Caps Lock cancel out: either one alone gives upper case, both together lower.
        // Without them GLFW_KEY_A, 65, becomes 97, 'a'.
        const bool upper = shift != ((glfwMods & GLFW_MOD_CAPS_LOCK) != 0);
        return upper ? glfwKey : glfwKey - GLFW_KEY_A + 'a';
    }
    if ((glfwKey >= GLFW_KEY_0 && glfwKey <= GLFW_KEY_9) || isPunctuation(glfwKey)) {
        return shift ? lookup(std::begin(kShifted), std::end(kShifted), glfwKey) : glfwKey;
    }
    // Keypad digits ignore Shift, unlike the top row, where Shift with 1 gives '!'.
    if (glfwKey >= GLFW_KEY_KP_0 && glfwKey <= GLFW_KEY_KP_9) {
        return glfwKey - GLFW_KEY_KP_0 + '0';
    }
    // F5 is four past F1, so it becomes 257 + 4 = 261. Function keys above F12 fall through to the
    // table and give kNone.
    if (glfwKey >= GLFW_KEY_F1 && glfwKey <= GLFW_KEY_F12) {
        return glfwKey - GLFW_KEY_F1 + OF_KEY_F1;
    }
    return lookup(std::begin(kSpecial), std::end(kSpecial), glfwKey);
}

}  // namespace key_map
