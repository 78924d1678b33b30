// The wait of the wait command, kept apart from the interpreter's headers: its
// command names (RECT, LINE, TEXT ...) are also names of the window system.
#include "Common/kitbasic/function.h"
#include "platform/user/message.h"
#include "platform/user/timer.h"

void wait_milliseconds(unsigned ms) {
  const UINT elapse = ms >= USER_TIMER_MAXIMUM ? USER_TIMER_MAXIMUM : static_cast<UINT>(ms);
  const UINT_PTR id = SetTimer(nullptr, 0, elapse, nullptr);
  if (!id) return;
  MSG msg{};
  for (;;) {
    const BOOL got = GetMessage(&msg, nullptr, WM_TIMER, WM_TIMER);
    if (got == 0 || got == -1) break;  // WM_QUIT or a failure: stop waiting
    if (msg.wParam == id) break;
  }
  KillTimer(nullptr, id);
}
