// GLFW keys to the kit's key codes: ASCII where the key has a character, OF_KEY_* or the
// same numbering for the others.
#pragma once

namespace key_map {

constexpr int kNone = -1;  // keys the kit does not report (modifiers, media keys...)

// The code for a GLFW key given the GLFW modifier bits held when it went down
// (US layout for shifted punctuation; Caps Lock flips letters when reported).
int toKitKey(int glfwKey, int glfwMods);

}  // namespace key_map
