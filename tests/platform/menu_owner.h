// An owner window for menu tests: it records the menu messages it hears as short
// lines, answers WM_MENUCHAR, WM_MEASUREITEM and WM_DRAWITEM as a test asks, and runs
// the steps of a script one per WM_ENTERIDLE of a menu loop (each step injects input
// or looks at the open menu windows).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/user/dialog.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/menu.h"
#include "platform/user/menuloop.h"
#include "platform/user/notify.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::test {

// Messages travel from Proc to Handle through the object's address, kept in the window's extra
// bytes. While that slot is zero they go to DefWindowProc instead. Handle turns what it hears into
// lines, which Take hands over. A script advances from inside the menu loop itself, one step per
// WM_ENTERIDLE, so Script has to be called before the menu is opened.
class MenuOwner {
 public:
  using Step = std::function<void(HWND menuWindow)>;

  explicit MenuOwner(DWORD style = WS_POPUP, RECT r = RECT{100, 100, 400, 300}) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.cbWndExtra = sizeof(void*);
    wc.lpszClassName = "MenuTestOwner";
    // The result is ignored: each further owner asks for the same name with the same procedure and
    // extra bytes, so a class already registered serves as well.
    RegisterClass(&wc);
    hwnd = CreateWindowEx(0, "MenuTestOwner", "Владелец", style | WS_VISIBLE, r.left, r.top, r.right - r.left,
                          r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    // Messages sent during creation come before this and find an empty slot, so they are not
    // recorded.
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(this));
    gk::user::InjectActivation(hwnd);
    gk::user::PumpUntilIdle();
    // Activation and the pumped messages may have left lines of their own; clearing last makes the
    // first Take start with the test's own actions.
    lines.clear();
  }
  ~MenuOwner() {
    // The slot is emptied first so that the messages DestroyWindow sends no longer reach this
    // object.
    SetWindowLongPtr(hwnd, 0, 0);
    DestroyWindow(hwnd);
  }
  MenuOwner(const MenuOwner&) = delete;
  MenuOwner& operator=(const MenuOwner&) = delete;

  // Runs the steps one per idle time; a loop still open after the last one is closed
  // with Esc (and the test fails).
  void Script(std::vector<Step> s) {
    steps = std::move(s);
    next = 0;
  }
  // Everything waiting (the posted command) dispatched; answers the lines and clears them.
  std::vector<std::string> Take() {
    gk::user::PumpUntilIdle();
    std::vector<std::string> out;
    out.swap(lines);
    return out;
  }
  static void Key(UINT vk) {
    gk::user::InjectKey(vk, true);
    gk::user::InjectKey(vk, false);
  }
  static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  static void Click(POINT pt, gk::user::MouseButton b = gk::user::MouseButton::kLeft) {
    gk::user::InjectMouseButtonAt(b, true, pt);
    gk::user::InjectMouseButtonAt(b, false, pt);
  }

  HWND hwnd = nullptr;
  std::vector<std::string> lines;
  std::vector<Step> steps;
  size_t next = 0;
  // Returned whole for WM_MENUCHAR: the high word is the action (MNC_EXECUTE and the like), the
  // low word the item position. Zero means MNC_IGNORE.
  LRESULT menuCharAnswer = 0;
  UINT measuredWidth = 40, measuredHeight = 18;
  std::vector<DRAWITEMSTRUCT> drawn;
  std::vector<MEASUREITEMSTRUCT> measured;

 private:
  static std::string Hex(ULONG_PTR v) {
    char b[32];
    snprintf(b, sizeof b, "%lx", static_cast<unsigned long>(v));
    return b;
  }
  LRESULT Handle(UINT m, WPARAM w, LPARAM l) {
    switch (m) {
      case WM_ENTERMENULOOP: lines.push_back("enter " + std::to_string(w)); return 0;
      case WM_EXITMENULOOP: lines.push_back("exit " + std::to_string(w)); return 0;
      case WM_INITMENU: lines.push_back("init"); return 0;
      case WM_INITMENUPOPUP: lines.push_back("popup " + std::to_string(LOWORD(l)) + " " + std::to_string(HIWORD(l))); return 0;
      case WM_UNINITMENUPOPUP: lines.push_back("unpopup"); return 0;
      case WM_MENUSELECT:
        // The end of a menu needs both signs, flags 0xFFFF and a null menu handle. Item 5 with
        // flags 0x8080 gives "select 5 8080".
        lines.push_back(HIWORD(w) == 0xFFFF && l == 0 ? "select end"
                                                       : "select " + std::to_string(LOWORD(w)) + " " + Hex(HIWORD(w)));
        return 0;
      case WM_COMMAND: lines.push_back("command " + std::to_string(LOWORD(w)) + " " + std::to_string(HIWORD(w))); return 0;
      case WM_SYSCOMMAND:
        // The system uses the low four bits of a WM_SYSCOMMAND code itself, so they are masked:
        // 0xF103 is recorded as 61696, which is SC_KEYMENU.
        lines.push_back("syscommand " + std::to_string(w & 0xFFF0));
        return DefWindowProc(hwnd, m, w, l);
      case WM_MENUCHAR:
        lines.push_back("menuchar " + std::to_string(LOWORD(w)) + " " + Hex(HIWORD(w)));
        return menuCharAnswer;
      case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
        // Copied before the size is filled in, so the record shows what the menu sent.
        measured.push_back(*mis);
        mis->itemWidth = measuredWidth;
        mis->itemHeight = measuredHeight;
        return TRUE;
      }
      case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
        drawn.push_back(*dis);
        return TRUE;
      }
      case WM_CLOSE: lines.push_back("close"); return 0;
      case WM_ENTERIDLE:
        if (w == MSGF_MENU) {
          if (next < steps.size()) {
            // The step is copied and counted before it runs, because its input may bring another
            // WM_ENTERIDLE, or it may replace the script, while it is still running.
            Step s = steps[next++];
            s(reinterpret_cast<HWND>(l));
          } else {
            ADD_FAILURE() << "menu still open after the script";
            EndMenu();
          }
        }
        return 0;
      default: return DefWindowProc(hwnd, m, w, l);
    }
  }
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<MenuOwner*>(GetWindowLongPtr(h, 0));
    return self ? self->Handle(m, w, l) : DefWindowProc(h, m, w, l);
  }
};

}  // namespace gk::test
