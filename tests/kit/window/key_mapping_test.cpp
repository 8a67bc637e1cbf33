// GLFW key and modifier combinations to the codes the app receives.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "KeyMapping.h"
#include "ofBaseApp.h"

namespace {

// Checks key_map::toKitKey(), which turns a GLFW key and its modifier bits into one code for the
// app. The rows of kCases give examples of the different kinds of key, and the first test runs
// them all, naming the row that fails. The second test walks two parallel strings to cover the
// digits and punctuation with and without Shift. No window is opened, as the inputs are plain GLFW
// constants.
struct Case {
    const char* what;
    int key, mods, want;
};

// Caps Lock acts on letters alone, and together with Shift it cancels out: W with both gives 'w',
// while 7 with Caps Lock stays '7'. The bare numbers 13, 8, 9 and 127 are the ASCII control codes
// for those keys.
const Case kCases[] = {
    {"letter", GLFW_KEY_W, 0, 'w'},
    {"letter with Shift", GLFW_KEY_W, GLFW_MOD_SHIFT, 'W'},
    {"letter with Caps Lock", GLFW_KEY_W, GLFW_MOD_CAPS_LOCK, 'W'},
    {"letter with Caps Lock and Shift", GLFW_KEY_W, GLFW_MOD_CAPS_LOCK | GLFW_MOD_SHIFT, 'w'},
    {"letter with Control stays a letter", GLFW_KEY_R, GLFW_MOD_CONTROL, 'r'},
    {"digit", GLFW_KEY_7, 0, '7'},
    {"digit with Shift", GLFW_KEY_7, GLFW_MOD_SHIFT, '&'},
    {"digit Caps Lock leaves alone", GLFW_KEY_7, GLFW_MOD_CAPS_LOCK, '7'},
    {"punctuation", GLFW_KEY_SLASH, 0, '/'},
    {"punctuation with Shift", GLFW_KEY_SLASH, GLFW_MOD_SHIFT, '?'},
    {"apostrophe with Shift", GLFW_KEY_APOSTROPHE, GLFW_MOD_SHIFT, '"'},
    {"grave accent with Shift", GLFW_KEY_GRAVE_ACCENT, GLFW_MOD_SHIFT, '~'},
    {"space", GLFW_KEY_SPACE, 0, ' '},
    {"space with Shift", GLFW_KEY_SPACE, GLFW_MOD_SHIFT, ' '},
    {"escape", GLFW_KEY_ESCAPE, 0, OF_KEY_ESC},
    {"enter", GLFW_KEY_ENTER, 0, 13},
    {"keypad enter", GLFW_KEY_KP_ENTER, 0, 13},
    {"backspace", GLFW_KEY_BACKSPACE, 0, 8},
    {"tab", GLFW_KEY_TAB, 0, 9},
    {"delete", GLFW_KEY_DELETE, 0, 127},
    {"left", GLFW_KEY_LEFT, 0, OF_KEY_LEFT},
    {"up", GLFW_KEY_UP, 0, OF_KEY_UP},
    {"right", GLFW_KEY_RIGHT, 0, OF_KEY_RIGHT},
    {"down", GLFW_KEY_DOWN, GLFW_MOD_SHIFT, OF_KEY_DOWN},
    {"keypad digit", GLFW_KEY_KP_4, 0, '4'},
    {"keypad plus", GLFW_KEY_KP_ADD, 0, '+'},
    {"first function key", GLFW_KEY_F1, 0, OF_KEY_F1},
    {"last function key (screenshot)", GLFW_KEY_F12, 0, OF_KEY_F12},
    {"page up", GLFW_KEY_PAGE_UP, 0, 360},
    {"shift itself", GLFW_KEY_LEFT_SHIFT, GLFW_MOD_SHIFT, key_map::kNone},
    {"unknown key", GLFW_KEY_UNKNOWN, 0, key_map::kNone},
    {"non-US key", GLFW_KEY_WORLD_1, 0, key_map::kNone},
};

TEST(KeyMapping, MapsEachKind) {
    for (const Case& c : kCases) {
        EXPECT_EQ(key_map::toKitKey(c.key, c.mods), c.want) << c.what;
    }
}

TEST(KeyMapping, EveryShiftedDigitAndPunctuationIsPrintableAscii) {
    const char unshifted[] = "0123456789-=[]\\;',./`";
    const char shifted[] = ")!@#$%^&*(_+{}|:\"<>?~";
    // GLFW numbers its printable keys by their ASCII character on a US layout, so a character can
    // serve as the key. The strings must stay in step: at i = 2 the key '2' gives '2' plain and
    // '@' with Shift.
    for (size_t i = 0; unshifted[i] != '\0'; ++i) {
        EXPECT_EQ(key_map::toKitKey(unshifted[i], 0), unshifted[i]);
        EXPECT_EQ(key_map::toKitKey(unshifted[i], GLFW_MOD_SHIFT), shifted[i]) << unshifted[i];
    }
}

}  // namespace
