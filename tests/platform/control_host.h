// A parent window for control tests: it records the notifications and owner-draw
// requests its children send and draws them into a memory sheet (WM_PRINTCLIENT) at
// their places, as a dialog would show them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/commctrl.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/look.h"
#include "platform/user/controlmsg.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"
#include "tests/support/memory_sheet.h"

namespace gk::test {

struct Command {
  int id;
  WORD code;
  HWND from;
};

// The window keeps a raw pointer to this object in its extra bytes, which is why the host cannot
// be copied and destroys the window itself.
class ControlHost {
 public:
  // `visible`: shown on the screen at (x, y), so injected input reaches it.
  explicit ControlHost(int width = 400, int height = 300, bool visible = false, int x = 0, int y = 0) {
    InitCommonControls();
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.cbWndExtra = sizeof(void*);
    wc.lpszClassName = "ControlTestHost";
    RegisterClass(&wc);
    hwnd = CreateWindowEx(0, "ControlTestHost", "", WS_POPUP | (visible ? WS_VISIBLE : 0), x, y, width, height, nullptr, nullptr, nullptr, nullptr);
    // Messages sent during CreateWindowEx come before this store; Proc then finds a null pointer
    // and leaves them to DefWindowProc.
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(this));
  }
  ~ControlHost() { DestroyWindow(hwnd); }
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;

  // For a child window the menu argument carries the control id, which comes back in the low word
  // of WM_COMMAND.
  HWND Add(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id = 0) {
    HWND child = CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, hwnd,
                                reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    EXPECT_NE(child, nullptr) << cls << " " << text;
    return child;
  }

  // Every child drawn at its place into `sheet`, in creation order.
  void Render(MemorySheet& sheet) const {
    // The children are collected first, so nothing a child does while drawing can disturb the walk
    // through the siblings.
    std::vector<HWND> children;
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) children.push_back(child);
    for (HWND child : children) {
      RECT r{};
      GetWindowRect(child, &r);
      POINT at{r.left, r.top};
      ScreenToClient(hwnd, &at);
      const int saved = SaveDC(sheet.dc);
      // The clip is set before the origin moves, while coordinates are still the host's. For a
      // child at (10,10) the reverse order would shift the clip to (20,20). RestoreDC undoes both
      // for the next child.
      IntersectClipRect(sheet.dc, at.x, at.y, at.x + (r.right - r.left), at.y + (r.bottom - r.top));
      SetViewportOrgEx(sheet.dc, at.x, at.y, nullptr);
      SendMessage(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(sheet.dc), PRF_CLIENT);
      RestoreDC(sheet.dc, saved);
    }
  }

  HWND hwnd = nullptr;
  std::vector<Command> commands;
  std::vector<DRAWITEMSTRUCT> drawn;
  HBRUSH staticBrush = nullptr;  // answered to WM_CTLCOLORSTATIC when set

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ControlHost*>(GetWindowLongPtr(hwnd, 0));
    if (self) {
      switch (message) {
        case WM_COMMAND:
          self->commands.push_back(Command{LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
          return 0;
        case WM_DRAWITEM: {
          auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
          // Copied because lParam points to the sender's structure, which is good only during the
          // message. The copied hDC should not be drawn into later.
          self->drawn.push_back(*item);
          // Red for selected and green otherwise, so a test can read the state back from a pixel.
          HBRUSH b = CreateSolidBrush((item->itemState & ODS_SELECTED) ? RGB(200, 60, 60) : RGB(60, 160, 60));
          FillRect(item->hDC, &item->rcItem, b);
          DeleteObject(b);
          return TRUE;
        }
        case WM_CTLCOLORSTATIC:
          if (self->staticBrush) return reinterpret_cast<LRESULT>(self->staticBrush);
          break;
      }
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
};

struct LookScope {
  // Members are initialised before the constructor body runs, so this holds the look that was
  // active before the change; the destructor puts it back, also when an ASSERT leaves the test
  // early.
  gk::gdi::Look old = gk::gdi::ActiveLook();
  explicit LookScope(gk::gdi::Look look) { gk::gdi::SetActiveLook(look); }
  ~LookScope() { gk::gdi::SetActiveLook(old); }
};

inline const char* LookName(gk::gdi::Look look) { return look == gk::gdi::Look::kFlat ? "flat" : "classic"; }

}  // namespace gk::test
