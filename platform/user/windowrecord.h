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
#include "platform/gdi/region.h"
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
  // The geometry, in the parent's client coordinates (screen for top-level windows).
  RECT rect{};        // the window rectangle
  RECT client{};      // the client rectangle
  RECT normalRect{};  // where a minimised or maximised window is restored to
  bool restoreMaximized = false;  // a minimised window that was maximised before
  POINT minPosition{-1, -1};      // placement positions (-1, -1 when none was set)
  POINT maxPosition{-1, -1};
  bool hiddenWithOwner = false;   // hidden because its owner was minimised
  // Child windows, top of the z-order first (top-level windows are in one list of the
  // window tree, topmost ones first).
  std::vector<std::shared_ptr<WindowRecord>> children;
  HWND lastActivePopup = nullptr;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  std::string text;
  HMENU menu = nullptr;  // the child id for WS_CHILD windows
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;                   // the class's cbWndExtra bytes
  std::map<std::string, HANDLE> properties;  // keys folded to lower case
  // Painting (platform/user/paint.cpp): the update region in client coordinates, and
  // what else is owed to the window before its next paint.
  gk::gdi::Region update;
  bool erasePending = false;     // WM_ERASEBKGND at the next BeginPaint
  bool framePending = false;     // WM_NCPAINT at the next BeginPaint
  bool internalPaint = false;    // RDW_INTERNALPAINT: WM_PAINT even with nothing to update
  bool captionActive = false;    // the WM_NCACTIVATE look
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

// The window tree (platform/user/windowtree.cpp). Every function here expects
// TableMutex() held.
std::shared_ptr<WindowRecord> FindWindowRecordLocked(HWND hwnd);
// The list a window is in: its parent's children or the top-level windows; null for a
// message-only window.
std::vector<std::shared_ptr<WindowRecord>>* SiblingList(const WindowRecord& window);
// Enters a new window: a top-level window at the top of its band, a child at the bottom.
void LinkWindow(const std::shared_ptr<WindowRecord>& window);
// Takes a window out of its list (its children stay with it).
void UnlinkWindow(const WindowRecord& window);
// Moves a window in its list: HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST or
// after a sibling; a top-level window's owned windows of its band follow it directly
// above it unless `ownedStay`. Answers whether any window of the list moved.
bool RestackWindow(const std::shared_ptr<WindowRecord>& window, HWND insertAfter, bool ownedStay);
// The top-level window a window belongs to (itself for a top-level window).
std::shared_ptr<WindowRecord> RootRecord(const std::shared_ptr<WindowRecord>& window);
// The screen position of the window's client area's top-left corner, and the offset
// that turns the window's own coordinates (its parent's client coordinates) into screen
// coordinates.
POINT ClientOriginOnScreen(const WindowRecord& window);
POINT ParentOriginOnScreen(const WindowRecord& window);
// WS_VISIBLE on the window and all its parents.
bool VisibleLocked(const WindowRecord& window);

// Names compared without regard to case map to one number from 0xC000 up, shared by
// registered messages and class atoms. 0 when the range is used up.
ATOM AddAtomName(const std::string& name);
// The name of an atom handed out, or empty.
std::string AtomName(ATOM atom);
// The table key of a name that may be an atom: lower case, atoms as "#<number>".
std::string NameKey(LPCSTR name);

}  // namespace gk::user
