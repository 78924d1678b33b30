// The desktop's keys as virtual keys: a table from SDL's key codes.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include "platform/base/wintypes.h"

namespace gk::display {

// 0 for a key the window system has no virtual key for. Letters and digits follow the
// keyboard layout (the key code); the keypad and the other keys follow the key itself.
UINT VirtualKeyOf(const SDL_Keysym& key);

}  // namespace gk::display
