#include "platform/controls/caretpainter.h"

#include <mutex>

#include "platform/gdi/shapes.h"
#include "platform/user/caret.h"
#include "platform/user/paint.h"
#include "platform/user/windowdc.h"

namespace gk::controls {
namespace {

// What is inverted on the screen now.
struct Drawn {
  std::mutex mutex;
  HWND hwnd = nullptr;
  RECT rect{};
};

Drawn& TheDrawn() {
  static Drawn* drawn = new Drawn;  // lives until the process ends
  return *drawn;
}

void Invert(HWND hwnd, const RECT& rect) {
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return;
  InvertRect(dc, &rect);
  ReleaseDC(hwnd, dc);
}

// Takes the drawn caret off (when there is one) and, when `on`, draws it at `rect`.
void Redraw(bool on, HWND hwnd, const RECT& rect) {
  Drawn& d = TheDrawn();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (d.hwnd != nullptr) {
    Invert(d.hwnd, d.rect);
    d.hwnd = nullptr;
  }
  if (on && hwnd != nullptr) {
    Invert(hwnd, rect);
    d.hwnd = hwnd;
    d.rect = rect;
  }
}

void OnCaretChanged(const gk::user::CaretState&, const gk::user::CaretState& after) {
  Redraw(after.on, after.hwnd, after.rect);
}

void OnPainting(HWND hwnd, bool painting) {
  if (painting) {
    Drawn& d = TheDrawn();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (d.hwnd == hwnd) {
      Invert(d.hwnd, d.rect);
      d.hwnd = nullptr;
    }
    return;
  }
  const gk::user::CaretState state = gk::user::GetCaretState();
  if (state.hwnd == hwnd && state.on) Redraw(true, hwnd, state.rect);
}

}  // namespace

void InstallCaretPainter() {
  gk::user::SetCaretHandler(OnCaretChanged);
  gk::user::SetCaretPaintHook(OnPainting);
}

}  // namespace gk::controls
