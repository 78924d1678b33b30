// The window system's own records of classes and windows, for the code of the
// window system (messages, timers, and later painting, input and dialogs).
//
// Lock order: TableMutex() may be taken before gk::kernel::WaitMutex(), never after
// it. A record's `alive` flag may be read under either lock, or none.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/user/window.h"

namespace gk::user {

class MessageQueue;

struct WindowClass {
  std::string name;
  std::string menuName;
  // As registered; its texts point into `name` and `menuName` (or hold a resource number).
  WNDCLASSA info{};
  ATOM atom = 0;
  int windowCount = 0;  // windows of the class that still exist
};

// Everything below `alive` is guarded by TableMutex().
struct WindowRecord {
  HWND hwnd = nullptr;
  DWORD threadId = 0;
  std::shared_ptr<MessageQueue> queue;  // the owning thread's queue
  std::shared_ptr<WindowClass> cls;
  std::atomic<bool> alive{true};

  WNDPROC proc = nullptr;
  HWND parent = nullptr;  // for WS_CHILD windows
  HWND owner = nullptr;   // for owned top-level windows
  bool messageOnly = false;
  bool destroying = false;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};  // in the parent's client coordinates (screen for top-level windows)
  std::string text;
  HMENU menu = nullptr;  // the child id for WS_CHILD windows
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;                   // the class's cbWndExtra bytes
  std::map<std::string, HANDLE> properties;  // keys folded to lower case
};

std::mutex& TableMutex();

// The live record of a window, or null (with ERROR_INVALID_WINDOW_HANDLE set when
// `setError`). Takes TableMutex() itself.
std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd, bool setError = true);

// Calls the window's current procedure (read under the table lock, called outside).
LRESULT CallWindowProcedure(const std::shared_ptr<WindowRecord>& window, UINT message, WPARAM wParam,
                            LPARAM lParam);

// Called once as a thread's queue ends: its windows disappear without messages.
void ForgetThreadWindows(DWORD threadId);

// Names compared without regard to case map to one number from 0xC000 up, shared by
// registered messages and class atoms. 0 when the range is used up.
ATOM AddAtomName(const std::string& name);
// The name of an atom handed out, or empty.
std::string AtomName(ATOM atom);
// The table key of a name that may be an atom: lower case, atoms as "#<number>".
std::string NameKey(LPCSTR name);

}  // namespace gk::user
