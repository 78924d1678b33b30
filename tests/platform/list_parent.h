// What the list and combo box tests share: a parent window that records the
// WM_COMMAND codes its children send and answers their owner-draw questions, and a
// picture of it with the topmost popups shown over it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/shapes.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/text.h"
#include "platform/user/notify.h"
#include "platform/user/paint.h"
#include "platform/user/surface.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "tests/platform/control_host.h"
#include "tests/platform/controls_parent.h"
#include "tests/support/golden.h"

namespace gk::test {

// Gives list and combo box tests a parent window whose messages end up in plain vectors that the
// test reads afterwards. SetUp registers the window class and publishes the fixture in a static
// pointer, because the window procedure gets no instance argument. Parent and Child then make the
// windows, and the helpers fill them and inject input. What the controls send back reaches Proc,
// which logs it and answers from the measuring fields, so a test sets those before it creates an
// owner-drawn control. ScreenMatches works apart from this log and composes window surfaces into
// one picture.
class ListParentTest : public ControlParentTest {
 protected:
  static constexpr const char* kListParentClass = "GkListParent";
  void SetUp() override {
    ControlParentTest::SetUp();
    InitCommonControls();
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    // Win32 takes a system colour index plus one here, so that index 0 is not mistaken for a null
    // brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    wc.lpszClassName = kListParentClass;
    RegisterClass(&wc);
    self_ = this;
  }
  // The base tears down while self_ is still set, so messages sent during that step are still
  // logged. The class goes last, because UnregisterClass fails while a window of the class exists.
  void TearDown() override {
    ControlParentTest::TearDown();
    self_ = nullptr;
    UnregisterClass(kListParentClass, nullptr);
  }
  HWND Parent(int x, int y, int w, int h) {
    HWND hwnd = CreateWindowEx(0, kListParentClass, "", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr,
                               nullptr);
    EXPECT_NE(hwnd, nullptr);
    made_.push_back(hwnd);
    return hwnd;
  }
  static HWND Child(HWND parent, const char* cls, DWORD style, int x, int y, int w, int h, int id) {
    // For a child window the menu argument carries the control id; the cast through LONG_PTR
    // widens it to pointer size first.
    HWND child = CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h, parent,
                                reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    EXPECT_NE(child, nullptr) << cls;
    return child;
  }
  // The caller picks the message, for example LB_ADDSTRING or CB_ADDSTRING, and the texts go in
  // one by one in list order. Results are not checked.
  static void Add(HWND control, UINT message, std::initializer_list<const char*> texts) {
    for (const char* t : texts) SendMessage(control, message, 0, reinterpret_cast<LPARAM>(t));
  }
  // Clicks with keys held (VK_SHIFT, VK_CONTROL).
  static void ClickWith(HWND hwnd, POINT pt, std::initializer_list<UINT> keys) {
    for (UINT k : keys) gk::user::InjectKey(k, true);
    ClickAt(hwnd, pt);
    for (UINT k : keys) gk::user::InjectKey(k, false);
    gk::user::PumpUntilIdle();
  }
  // Holds one key around the press of another; the last pump delivers the release, so the held key
  // does not leak into the next input.
  static void Chord(UINT held, UINT vk) {
    gk::user::InjectKey(held, true);
    Press(vk);
    gk::user::InjectKey(held, false);
    gk::user::PumpUntilIdle();
  }
  std::vector<WORD> Codes() const { return commands_; }
  // The top-level windows drawn over each other at their screen places, cut to
  // `area` (screen coordinates), the later ones on top.
  static ::testing::AssertionResult ScreenMatches(RECT area, std::initializer_list<HWND> windows,
                                                  const std::string& golden) {
    const int w = area.right - area.left, h = area.bottom - area.top;
    // Places that no window covers keep this light grey. The area must have a positive width and
    // height, since both feed the buffer size.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0x00F0F0F0);
    for (HWND top : windows) {
      gk::gdi::Surface s = gk::user::GetWindowSurface(top);
      if (!s) return ::testing::AssertionFailure() << "no surface";
      RECT r{};
      GetWindowRect(top, &r);
      for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
          // Turns a window pixel into an area pixel through the screen. With the window at x 100
          // and the area starting at 90, column 0 lands in column 10; pixels that fall outside the
          // area are dropped.
          const int sx = r.left + x - area.left, sy = r.top + y - area.top;
          if (sx >= 0 && sy >= 0 && sx < w && sy < h) pixels[static_cast<size_t>(sy) * w + sx] = s.Pixel32(x, y);
        }
    }
    GoldenPicture picture;
    picture.width = w;
    picture.height = h;
    // The picture only points into the local vector, so the comparison has to finish before this
    // function returns. The stride counts bytes, four to a pixel.
    picture.top = reinterpret_cast<const uint8_t*>(pixels.data());
    picture.stride = static_cast<ptrdiff_t>(w) * 4;
    return MatchesGolden(picture, golden);
  }

  std::vector<WORD> commands_;
  // Runs parallel to commands_: the entry at an index is the control that sent the code at the
  // same index.
  std::vector<HWND> from_;
  int measureHeight_ = 20;     // the answer to WM_MEASUREITEM (item i: this + 4 x i when variable)
  bool growByItem_ = false;
  std::vector<UINT> measured_;  // itemID of every WM_MEASUREITEM
  // Copies taken during the message. The rectangles and states stay readable afterwards, but the
  // device context in them belongs to the finished drawing call.
  std::vector<DRAWITEMSTRUCT> drawn_;
  std::vector<ULONG_PTR> deleted_;
  int compared_ = 0;

 private:
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ListParentTest* t = self_;
    // Without a current fixture everything falls through to DefWindowProc, which covers messages
    // that arrive after TearDown cleared the pointer.
    if (t) {
      switch (message) {
        case WM_COMMAND:
          t->commands_.push_back(HIWORD(wParam));
          t->from_.push_back(reinterpret_cast<HWND>(lParam));
          return 0;
        case WM_MEASUREITEM: {
          auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
          t->measured_.push_back(m->itemID);
          // The growth follows the item's data, not its index: with a base of 20, an item whose
          // data is 3 becomes 32 high.
          m->itemHeight = static_cast<UINT>(t->measureHeight_ + (t->growByItem_ ? 4 * static_cast<int>(m->itemData) : 0));
          return TRUE;
        }
        case WM_DRAWITEM: {
          auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
          t->drawn_.push_back(*d);
          // A swatch of the item's colour (its value) and its text.
          HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(d->itemData));
          RECT sw{d->rcItem.left + 2, d->rcItem.top + 2, d->rcItem.left + 18, d->rcItem.bottom - 2};
          // The background goes first, since it fills the whole item and would cover the swatch.
          FillRect(d->hDC, &d->rcItem, GetSysColorBrush((d->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_WINDOW));
          FillRect(d->hDC, &sw, b);
          DeleteObject(b);
          char text[64] = {0};
          // An itemID of -1 means there is no item to draw, as in an empty list; the text then
          // stays empty.
          if (d->itemID != static_cast<UINT>(-1)) {
            // Neither message carries a buffer length, so item texts must fit in 64 bytes with
            // their terminator.
            const UINT get = d->CtlType == ODT_COMBOBOX ? 0x0148u : 0x0189u;  // CB_GETLBTEXT, LB_GETTEXT
            SendMessage(d->hwndItem, get, d->itemID, reinterpret_cast<LPARAM>(text));
          }
          SetBkMode(d->hDC, TRANSPARENT);
          SetTextColor(d->hDC, GetSysColor((d->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
          TextOut(d->hDC, d->rcItem.left + 22, d->rcItem.top + 2, text, static_cast<int>(strlen(text)));
          return TRUE;
        }
        case WM_COMPAREITEM: {
          auto* c = reinterpret_cast<COMPAREITEMSTRUCT*>(lParam);
          ++t->compared_;
          // Sorts by item data, not by text. Comparing instead of subtracting keeps the sign right
          // for unsigned, pointer-sized values.
          return c->itemData1 < c->itemData2 ? -1 : c->itemData1 > c->itemData2 ? 1 : 0;
        }
        case WM_DELETEITEM:
          t->deleted_.push_back(reinterpret_cast<DELETEITEMSTRUCT*>(lParam)->itemData);
          return TRUE;
      }
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  static inline ListParentTest* self_ = nullptr;
};

}  // namespace gk::test
