// The demonstration windows the presenter tests run: a captioned main window, a child
// that paints and takes input, and a topmost popup owned by the main window. Every
// message that matters is written to the log, one line each ("child WM_CHAR h").
//
// The windows paint their client areas on WM_PAINT; the window system draws the frame
// and caption.
#pragma once

#include <functional>
#include <string>

#include "platform/base/wintypes.h"

namespace gk::demo {

using DemoLog = std::function<void(const std::string& line)>;

struct DemoWindows {
  HWND main = nullptr;
  HWND child = nullptr;
  HWND popup = nullptr;
};

// Where they are made (screen coordinates; the child in the main window's client area).
constexpr RECT kMainRect{120, 90, 520, 350};
constexpr RECT kChildRect{16, 16, 236, 146};
constexpr RECT kPopupRect{560, 140, 740, 220};
// Colours (0x00RRGGBB as the screen shows them).
constexpr DWORD kChildColour = 0x3366CC;
constexpr DWORD kChildClickedColour = 0xE07020;
constexpr DWORD kPopupColour = 0xFFF3B0;
constexpr DWORD kClientColour = 0xF0F0F0;

// Makes and shows the windows on the calling thread; destroying the main window posts
// WM_QUIT with 0.
DemoWindows CreateDemoWindows(DemoLog log);

}  // namespace gk::demo
