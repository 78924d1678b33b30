/*
 * Holds the process-wide current cursor and display count, and tells the installed handler when
 * the cursor that shows changes. SetCursor and ShowCursor work alike: under the mutex they take
 * the shown cursor before and after the change, then report the pair once the lock is released.
 * DefaultSetCursor picks a shape from the hit code and passes it to SetCursor.
 */
#include "platform/user/cursor.h"

#include <atomic>
#include <mutex>

#include "platform/user/input.h"
#include "platform/user/windowtree.h"
#include "platform/user/resimages.h"
#include "platform/user/windowrecord.h"

namespace gk::user {
namespace {

struct CursorState {
  std::mutex mutex;
  HCURSOR current = nullptr;
  // Shows at 0 or more: one ShowCursor(FALSE) makes it -1 and hides the cursor, and one
  // ShowCursor(TRUE) brings it back.
  int showCount = 0;
};

CursorState& State() {
  static CursorState* state = new CursorState;  // lives until the process ends
  return *state;
}

std::atomic<CursorHandler> g_handler{nullptr};

HCURSOR ShownLocked(const CursorState& s) { return s.showCount >= 0 ? s.current : nullptr; }

// Must be called without the state mutex, so that the handler can call ShownCursor. A cursor set
// while hidden gives null before and after, so the handler is not called.
void Tell(HCURSOR before, HCURSOR after) {
  CursorHandler handler = g_handler.load();
  if (handler != nullptr && before != after) handler(after);
}

LPCSTR SizingCursor(LRESULT hit) {
  switch (hit) {
    case HTLEFT: case HTRIGHT: return IDC_SIZEWE;
    case HTTOP: case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT: case HTBOTTOMRIGHT: case HTSIZE: return IDC_SIZENWSE;
    case HTTOPRIGHT: case HTBOTTOMLEFT: return IDC_SIZENESW;
    default: return nullptr;
  }
}

}  // namespace

void SetCursorHandler(CursorHandler handler) { g_handler = handler; }

HCURSOR ShownCursor() {
  CursorState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return ShownLocked(s);
}

LRESULT DefaultSetCursor(HWND hwnd, WPARAM, LPARAM lParam) {
  // The hit code is a signed 16-bit value in the low word; without the sign extension the negative
  // HTERROR would never match below.
  const auto hit = static_cast<LRESULT>(static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))));
  const UINT mouseMessage = HIWORD(static_cast<DWORD_PTR>(lParam));
  if (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) {
    HWND parent = GetParent(hwnd);
    if (parent != nullptr && SendMessage(parent, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), lParam)) return TRUE;
  }
  if (hit == HTERROR) {
    if (mouseMessage == WM_LBUTTONDOWN || mouseMessage == WM_RBUTTONDOWN || mouseMessage == WM_MBUTTONDOWN) {
      MessageBeep(0);
    }
    return FALSE;
  }
  if (hit == HTCLIENT) {
    HCURSOR classCursor = nullptr;
    if (auto w = FindWindowRecord(hwnd, false)) {
      // This lock covers only the read of the class record and is released before SetCursor runs
      // the handler.
      std::lock_guard<std::mutex> lock(TableMutex());
      if (w->cls) classCursor = w->cls->info.hCursor;
    }
    // A class without a cursor leaves the current one alone, so the window can set its own.
    if (classCursor == nullptr) return FALSE;
    SetCursor(classCursor);
    return TRUE;
  }
  LPCSTR sizing = SizingCursor(hit);
  SetCursor(LoadCursor(nullptr, sizing != nullptr ? sizing : IDC_ARROW));
  return TRUE;
}

}  // namespace gk::user

HCURSOR SetCursor(HCURSOR cursor) {
  gk::user::CursorState& s = gk::user::State();
  HCURSOR old, before, after;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    old = s.current;
    before = gk::user::ShownLocked(s);
    s.current = cursor;
    after = gk::user::ShownLocked(s);
  }
  gk::user::Tell(before, after);
  return old;
}

HCURSOR GetCursor() {
  gk::user::CursorState& s = gk::user::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.current;
}

int ShowCursor(BOOL show) {
  gk::user::CursorState& s = gk::user::State();
  HCURSOR before, after;
  int count;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    before = gk::user::ShownLocked(s);
    count = s.showCount += show ? 1 : -1;
    after = gk::user::ShownLocked(s);
  }
  gk::user::Tell(before, after);
  return count;
}
