#include "platform/gdi/look.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/gdi/syscolor.h"
#include "platform/registry/registry.h"

namespace gk::gdi {

namespace {

// COLOR_SCROLLBAR .. COLOR_MENUBAR.
constexpr COLORREF kFlatPalette[kSysColorCount] = {
    RGB(240, 240, 240),  // scroll bar
    RGB(0, 90, 158),     // desktop
    RGB(255, 255, 255),  // active caption
    RGB(243, 243, 243),  // inactive caption
    RGB(255, 255, 255),  // menu
    RGB(255, 255, 255),  // window
    RGB(112, 112, 112),  // window frame
    RGB(26, 26, 26),     // menu text
    RGB(26, 26, 26),     // window text
    RGB(26, 26, 26),     // caption text
    RGB(0, 103, 192),    // active border
    RGB(204, 204, 204),  // inactive border
    RGB(204, 204, 204),  // application workspace
    kFlatAccent,         // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(243, 243, 243),  // button face
    RGB(204, 204, 204),  // button shadow
    RGB(150, 150, 150),  // grey text
    RGB(26, 26, 26),     // button text
    RGB(150, 150, 150),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(160, 160, 160),  // 3-D dark shadow
    RGB(230, 230, 230),  // 3-D light
    RGB(26, 26, 26),     // tooltip text
    RGB(255, 255, 255),  // tooltip background
    RGB(181, 181, 181),  // (unused)
    kFlatAccent,         // hot-tracked item
    RGB(255, 255, 255),  // active caption gradient
    RGB(243, 243, 243),  // inactive caption gradient
    RGB(204, 228, 247),  // menu highlight
    RGB(243, 243, 243),  // menu bar
};

constexpr COLORREF kClassicPalette[kSysColorCount] = {
    RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(49, 106, 197),
    RGB(212, 208, 200),
};

bool ClassicFromSettings() {
  if (const char* env = std::getenv("GK_CLASSIC_LOOK")) return std::strcmp(env, "1") == 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Glimmerkit", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  BYTE bytes[4] = {};
  DWORD type = 0, size = sizeof bytes;
  const bool classic = RegQueryValueExA(key, "ClassicLook", nullptr, &type, bytes, &size) == ERROR_SUCCESS &&
                       type == REG_DWORD && size == 4 && (bytes[0] | bytes[1] | bytes[2] | bytes[3]) != 0;
  RegCloseKey(key);
  return classic;
}

std::atomic<int> g_look{-1};  // -1 until chosen
std::mutex g_lookMutex;

void Install(Look look) {
  int indices[kSysColorCount];
  for (int i = 0; i < kSysColorCount; ++i) indices[i] = i;
  InstallSysColors(kSysColorCount, indices, LookPalette(look));
}

}  // namespace

Look LookFromSettings() { return ClassicFromSettings() ? Look::kClassic : Look::kFlat; }

const COLORREF* LookPalette(Look look) { return look == Look::kClassic ? kClassicPalette : kFlatPalette; }

Look ActiveLook() {
  int v = g_look.load();
  if (v >= 0) return static_cast<Look>(v);
  std::lock_guard<std::mutex> lock(g_lookMutex);
  v = g_look.load();
  if (v >= 0) return static_cast<Look>(v);
  const Look look = LookFromSettings();
  Install(look);
  g_look.store(static_cast<int>(look));
  return look;
}

void SetActiveLook(Look look) {
  std::lock_guard<std::mutex> lock(g_lookMutex);
  Install(look);
  g_look.store(static_cast<int>(look));
}

}  // namespace gk::gdi
