// The desktop's keys as virtual keys.
#include <gtest/gtest.h>

#include "platform/display/keytable.h"
#include "platform/user/input.h"

namespace {

SDL_Keysym Key(SDL_Keycode code, Uint16 mod = KMOD_NONE) {
  SDL_Keysym k{};
  k.sym = code;
  k.mod = mod;
  return k;
}

TEST(KeyTable, KeysBecomeTheirVirtualKeys) {
  struct Case {
    SDL_Keycode code;
    UINT vk;
  } cases[] = {
      {SDLK_a, 'A'},          {SDLK_z, 'Z'},           {SDLK_0, '0'},         {SDLK_9, '9'},
      {SDLK_F1, VK_F1},       {SDLK_F12, VK_F12},      {SDLK_F24, VK_F24},    {SDLK_KP_0, VK_NUMPAD0},
      {SDLK_KP_9, VK_NUMPAD9}, {SDLK_RETURN, VK_RETURN}, {SDLK_KP_ENTER, VK_RETURN}, {SDLK_LSHIFT, VK_SHIFT},
      {SDLK_RCTRL, VK_CONTROL}, {SDLK_LALT, VK_MENU},   {SDLK_DELETE, VK_DELETE}, {SDLK_PAGEDOWN, VK_NEXT},
      {SDLK_LEFT, VK_LEFT},   {SDLK_MINUS, VK_OEM_MINUS}, {SDLK_QUOTE, VK_OEM_7}, {SDLK_APPLICATION, VK_APPS},
      {SDLK_VOLUMEUP, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(gk::display::VirtualKeyOf(Key(c.code)), c.vk) << c.code;
}

// The Russian layout: its letters are the keys of their places (Ctrl+F is the key of
// "а"), and the key tells its letter for Alt's mnemonics; a Latin letter tells none.
TEST(KeyTable, ALayoutOfAnotherScriptKeepsTheKeysOfTheirPlaces) {
  struct Case {
    SDL_Keycode code;
    SDL_Scancode place;
    UINT vk;
    uint32_t letter;
  } cases[] = {
      {0x430, SDL_SCANCODE_F, 'F', 0x430},   {0x442, SDL_SCANCODE_N, 'N', 0x442},
      {0x445, SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x445}, {0x451, SDL_SCANCODE_GRAVE, VK_OEM_3, 0x451},
      {SDLK_f, SDL_SCANCODE_F, 'F', 0},      {0x3B1, SDL_SCANCODE_KP_1, 0, 0x3B1},
  };
  for (const Case& c : cases) {
    SDL_Keysym k = Key(c.code);
    k.scancode = c.place;
    EXPECT_EQ(gk::display::VirtualKeyOf(k), c.vk) << c.code;
    EXPECT_EQ(gk::display::LayoutLetterOf(k), c.letter) << c.code;
  }
}

}  // namespace
