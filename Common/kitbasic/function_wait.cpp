// The wait of the wait command, kept apart from the interpreter's headers: its
// command names (RECT, LINE, TEXT ...) are also names of the window system.
#include <chrono>

#include "Common/kitbasic/function.h"
#include "platform/user/message.h"
#include "platform/user/timer.h"

namespace {

// The longest piece of a wait between two looks at a stop request.
constexpr unsigned WAIT_SLICE_MS = 50;

void wait_slice(unsigned ms) {
  const UINT_PTR id = SetTimer(nullptr, 0, ms, nullptr);
  if (!id) return;
  MSG msg{};
  for (;;) {
    const BOOL got = GetMessage(&msg, nullptr, WM_TIMER, WM_TIMER);
    if (got == 0 || got == -1) break;  // WM_QUIT or a failure: stop waiting
    if (msg.wParam == id) break;
  }
  KillTimer(nullptr, id);
}

}  // namespace

void wait_milliseconds(unsigned ms) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (stop_check()) return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start).count();
    if (elapsed < 0 || static_cast<unsigned long long>(elapsed) >= ms) return;
    const unsigned long long left = ms - static_cast<unsigned long long>(elapsed);
    wait_slice(left < WAIT_SLICE_MS ? static_cast<unsigned>(left) : WAIT_SLICE_MS);
  }
}
