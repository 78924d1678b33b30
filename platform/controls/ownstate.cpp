/*
 * Registers a control's window class on first demand, under a lock, leaving room in each window
 * for the one pointer under which OwnState keeps its object.
 */
#include "platform/controls/ownstate.h"

#include <mutex>

#include "platform/user/resimages.h"

namespace gk::controls {

void RegisterOwnStateClass(const char* name, WNDPROC proc, UINT style) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  WNDCLASSA existing{};
  if (GetClassInfo(nullptr, name, &existing)) return;
  WNDCLASSA wc{};
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = sizeof(void*);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

}  // namespace gk::controls
