/*
 * Turns an SDL key into a virtual key by trying the cheapest rule first: runs of consecutive codes
 * by arithmetic, then a table of key codes, and last the key's physical place. The place counts
 * only when LayoutLetterOf says that the layout writes a non-ASCII character with the key, so
 * other unlisted keys end as 0.
 */
#include "platform/display/keytable.h"

#include <iterator>

#include "platform/user/input.h"

namespace gk::display {
namespace {

struct KeyEntry {
  SDL_Keycode code;
  UINT vk;
};

// Left and right Shift, Ctrl and Alt share one virtual key per pair, while the two GUI keys stay
// apart. Keypad Enter is the same key as Return.
constexpr KeyEntry kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK},     {SDLK_TAB, VK_TAB},           {SDLK_RETURN, VK_RETURN},
    {SDLK_ESCAPE, VK_ESCAPE},      {SDLK_SPACE, VK_SPACE},       {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT},      {SDLK_END, VK_END},           {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},          {SDLK_UP, VK_UP},             {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},          {SDLK_PRINTSCREEN, VK_SNAPSHOT}, {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},      {SDLK_HELP, VK_HELP},         {SDLK_PAUSE, VK_PAUSE},
    {SDLK_CAPSLOCK, VK_CAPITAL},   {SDLK_NUMLOCKCLEAR, VK_NUMLOCK}, {SDLK_SCROLLLOCK, VK_SCROLL},
    {SDLK_LSHIFT, VK_SHIFT},       {SDLK_RSHIFT, VK_SHIFT},      {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL},      {SDLK_LALT, VK_MENU},         {SDLK_RALT, VK_MENU},
    {SDLK_LGUI, VK_LWIN},          {SDLK_RGUI, VK_RWIN},         {SDLK_APPLICATION, VK_APPS},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_PLUS, VK_ADD},     {SDLK_KP_MINUS, VK_SUBTRACT},
    {SDLK_KP_PERIOD, VK_DECIMAL},  {SDLK_KP_DIVIDE, VK_DIVIDE},  {SDLK_KP_ENTER, VK_RETURN},
    {SDLK_SEMICOLON, VK_OEM_1},    {SDLK_EQUALS, VK_OEM_PLUS},   {SDLK_COMMA, VK_OEM_COMMA},
    {SDLK_MINUS, VK_OEM_MINUS},    {SDLK_PERIOD, VK_OEM_PERIOD}, {SDLK_SLASH, VK_OEM_2},
    {SDLK_BACKQUOTE, VK_OEM_3},    {SDLK_LEFTBRACKET, VK_OEM_4}, {SDLK_BACKSLASH, VK_OEM_5},
    {SDLK_RIGHTBRACKET, VK_OEM_6}, {SDLK_QUOTE, VK_OEM_7},
};

// The punctuation keys by their place, for layouts whose letters lie there too (the
// Russian layout's х, ъ, ж, э, б, ю, ё).
struct PlaceEntry {
  SDL_Scancode place;
  UINT vk;
};

// Letter places are missing here because VirtualKeyOf computes them from the scancode.
constexpr PlaceEntry kPlaces[] = {
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},   {SDL_SCANCODE_COMMA, VK_OEM_COMMA},    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
    {SDL_SCANCODE_SLASH, VK_OEM_2},       {SDL_SCANCODE_GRAVE, VK_OEM_3},        {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},   {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6}, {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
};

}  // namespace

UINT VirtualKeyOf(const SDL_Keysym& key) {
  const SDL_Keycode code = key.sym;
  // SDL's letter codes are lower-case ASCII and virtual keys are upper-case: 'c' is 2 past 'a' and
  // gives 'C'.
  if (code >= SDLK_a && code <= SDLK_z) return 'A' + static_cast<UINT>(code - SDLK_a);
  if (code >= SDLK_0 && code <= SDLK_9) return '0' + static_cast<UINT>(code - SDLK_0);
  if (code >= SDLK_F1 && code <= SDLK_F12) return VK_F1 + static_cast<UINT>(code - SDLK_F1);
  // SDL's codes for F13 onwards do not follow F12 directly, so they need a range of their own.
  if (code >= SDLK_F13 && code <= SDLK_F24) return VK_F1 + 12 + static_cast<UINT>(code - SDLK_F13);
  // SDL numbers keypad 0 after keypad 9, so it cannot join the range below.
  if (code == SDLK_KP_0) return VK_NUMPAD0;
  if (code >= SDLK_KP_1 && code <= SDLK_KP_9) return VK_NUMPAD0 + 1 + static_cast<UINT>(code - SDLK_KP_1);
  for (const KeyEntry& entry : kKeys)
    if (entry.code == code) return entry.vk;
  // Russian 'а' (0x430) lies on the F key: its code matches nothing above, and its scancode gives
  // 'A' + 5 = 'F'.
  if (LayoutLetterOf(key) != 0) {
    const SDL_Scancode place = key.scancode;
    if (place >= SDL_SCANCODE_A && place <= SDL_SCANCODE_Z) return 'A' + static_cast<UINT>(place - SDL_SCANCODE_A);
    for (const PlaceEntry& entry : kPlaces)
      if (entry.place == place) return entry.vk;
  }
  return 0;
}

uint32_t LayoutLetterOf(const SDL_Keysym& key) {
  const SDL_Keycode code = key.sym;
  // Rejects ASCII, keys without a character (SDL marks these with the scancode bit) and values
  // beyond Unicode. An accented letter such as 'é' (0xE9) passes.
  if (code < 0x80 || (code & SDLK_SCANCODE_MASK) || code > 0x10FFFF) return 0;
  return static_cast<uint32_t>(code);
}

}  // namespace gk::display
