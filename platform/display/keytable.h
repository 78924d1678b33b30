// The desktop's keys as virtual keys: a table from SDL's key codes.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include "platform/base/wintypes.h"

namespace gk::display {

// 0 for a key the window system has no virtual key for. Letters and digits follow the
// keyboard layout (the key code); the keypad and the other keys follow the key itself.
// A layout of another script (Russian, Greek) writes letters that are no virtual key:
// such a key is the virtual key of its place on the keyboard, as on Windows, so
// Ctrl+F stays Ctrl+F with the Russian layout on.
UINT VirtualKeyOf(const SDL_Keysym& key);

// The letter such a layout writes with the key (its key code), or 0 when the key writes
// a Latin letter, a digit or nothing.
uint32_t LayoutLetterOf(const SDL_Keysym& key);

}  // namespace gk::display
