/*
 * Keeps one process-wide record of the active top-level window and the focus window, each with its
 * thread, and moves both by sending the activation and focus messages. Activation changes run
 * through Activate, except that a destroyed window is simply struck from the record; SetFocus
 * first activates the root of the window it is given. A window observer reacts when windows are
 * hidden, disabled or destroyed. The mutex is released before messages go out, so handlers may
 * call back in and change the record, which is why it is read again after sends.
 */
#include "platform/user/focus.h"

#include <mutex>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/threadid.h"
#include "platform/user/input.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowrecord.h"

namespace gk::user {
namespace {

// A null window goes with thread 0, which is no real thread's id, so the per-thread getters never
// match an empty record.
struct FocusState {
  std::mutex mutex;
  HWND active = nullptr;
  DWORD activeThread = 0;
  HWND focus = nullptr;
  DWORD focusThread = 0;
};

// Built on first use and never freed, so static initialisers and exit-time destructors can use it
// whatever order they run in.
FocusState& State() {
  static FocusState* state = new FocusState;  // lives until the process ends
  return *state;
}

HWND Active() {
  FocusState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.active;
}

HWND Focus() {
  FocusState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.focus;
}

void SetActiveRecord(HWND hwnd, DWORD thread) {
  FocusState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.active = hwnd;
  s.activeThread = hwnd ? thread : 0;
}

void SetFocusRecord(HWND hwnd, DWORD thread) {
  FocusState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.focus = hwnd;
  s.focusThread = hwnd ? thread : 0;
}

// What activation needs to know of a window.
struct RootInfo {
  HWND root = nullptr;
  DWORD thread = 0;
  bool canActivate = false;  // enabled (and not being destroyed)
  bool visible = false;
  bool iconic = false;
};

// The flags describe the root, not `hwnd`: an enabled button in a disabled dialog yields
// canActivate false. A window that is unknown, no longer alive or message-only yields a null root.
RootInfo InfoOf(HWND hwnd) {
  RootInfo info;
  auto w = FindWindowRecord(hwnd, false);
  if (!w) return info;
  std::lock_guard<std::mutex> lock(TableMutex());
  if (!w->alive || w->messageOnly) return info;
  auto root = RootRecord(w);
  info.root = root->hwnd;
  info.thread = root->threadId;
  info.canActivate = !(root->style & WS_DISABLED) && !root->destroying;
  info.visible = (root->style & WS_VISIBLE) != 0;
  info.iconic = (root->style & WS_MINIMIZE) != 0;
  return info;
}

bool InTree(HWND root, HWND hwnd) { return hwnd != nullptr && (hwnd == root || IsChild(root, hwnd)); }

BOOL CollectWindow(HWND hwnd, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

// The handles are gathered before the first send, because a handler may create or destroy windows
// and upset a running enumeration. Thread 0 means there is no window on that side.
void SendActivateApp(DWORD thread, bool active, DWORD otherThread) {
  if (thread == 0) return;
  std::vector<HWND> windows;
  EnumThreadWindows(thread, CollectWindow, reinterpret_cast<LPARAM>(&windows));
  for (HWND h : windows) SendMessage(h, WM_ACTIVATEAPP, active ? TRUE : FALSE, static_cast<LPARAM>(otherThread));
}

// Takes the focus away from a window without giving it to another.
void DropFocus() {
  // The record is cleared before WM_KILLFOCUS goes out, so a handler asking for the focus already
  // finds none.
  HWND old = Focus();
  if (old == nullptr) return;
  SetFocusRecord(nullptr, 0);
  if (IsWindow(old)) SendMessage(old, WM_KILLFOCUS, 0, 0);
}

// Whether no window is above a top-level window but topmost ones above a plain one.
bool AtTopOfBand(HWND hwnd) {
  // Looking at the nearest window above is enough because topmost windows stand above plain ones.
  // A plain window right under a topmost one is at its top; a topmost window under another topmost
  // one is not.
  HWND above = GetWindow(hwnd, GW_HWNDPREV);
  auto topmost = [](HWND h) { return (GetWindowLongPtr(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
  return above == nullptr || (topmost(above) && !topmost(hwnd));
}

// Makes `target` (a top-level window, or null for none) the active window.
bool Activate(HWND target, WORD how) {
  RootInfo info;
  if (target != nullptr) {
    info = InfoOf(target);
    // A refusal comes before any message is sent, so the old window stays active undisturbed.
    if (info.root == nullptr || !info.canActivate) return false;
    target = info.root;
  }
  HWND old = Active();
  if (old == target) return true;
  DWORD oldThread = IsWindow(old) ? GetWindowThreadProcessId(old, nullptr) : 0;
  if (oldThread != 0) {
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<LPARAM>(target));
    if (oldThread != info.thread) SendActivateApp(oldThread, false, info.thread);
  }
  // The old window hears of its loss while still on record; the new one is recorded before its own
  // messages, so a SetFocus inside its WM_ACTIVATE handler finds the root active and does not
  // activate again.
  SetActiveRecord(target, info.thread);
  if (target == nullptr) {
    DropFocus();
    return true;
  }
  // Only the window's own thread raises it; SWP_NOACTIVATE keeps the raise from asking for
  // activation again.
  if (info.thread == GetCurrentThreadId() && !AtTopOfBand(target)) {
    SetWindowPos(target, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  NoteActivePopup(target);
  if (oldThread != info.thread) SendActivateApp(info.thread, true, oldThread);
  SendMessage(target, WM_NCACTIVATE, TRUE, 0);
  SendMessage(target, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(target) ? 1 : 0), reinterpret_cast<LPARAM>(old));
  // The handlers may have moved the focus or activated another window, so both are read afresh.
  // Focus outside the active tree is dropped, not handed to `target`; taking it is left to the
  // window's own WM_ACTIVATE handling.
  HWND focus = Focus();
  if (focus != nullptr && !InTree(Active(), focus)) DropFocus();
  return true;
}

// The window to activate when the active one goes: its owner when that can be active,
// else the topmost other window of the thread that can.
HWND Successor(HWND leaving) {
  HWND owner = GetWindow(leaving, GW_OWNER);
  auto eligible = [](HWND h) {
    RootInfo info = InfoOf(h);
    return info.canActivate && info.visible;
  };
  if (owner != nullptr && eligible(owner)) return owner;
  std::vector<HWND> windows;
  EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&windows));
  for (HWND h : windows) {
    // Tool windows are passed over here, though an owner that is one was accepted above. With no
    // candidate the answer is null, and Activate then leaves nothing active and drops the focus.
    if (h == leaving || (GetWindowLongPtr(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) continue;
    if (eligible(h)) return h;
  }
  return nullptr;
}

// Follows the tree: hidden, disabled and destroyed windows lose the focus and the
// activation.
class FocusObserver : public WindowObserver {
 public:
  void OnWindowChanged(const WindowChange& change) override {
    // The record is cleared under the lock without any message, and no successor is chosen in this
    // branch.
    if (change.what & kWindowDestroyed) {
      FocusState& s = State();
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.focus == change.hwnd) s.focus = nullptr, s.focusThread = 0;
      if (s.active == change.hwnd) s.active = nullptr, s.activeThread = 0;
      return;
    }
    const bool hidden = (change.what & kWindowHidden) != 0;
    // The change flag does not tell enabling from disabling, so the window's present state
    // decides.
    const bool disabled = (change.what & kWindowEnabled) && !IsWindowEnabled(change.hwnd);
    if (!hidden && !disabled) return;
    HWND focus = Focus();
    if (InTree(change.hwnd, focus)) {
      // Hiding a child that holds the focus, or contains it, passes the focus to its parent;
      // disabling just drops it. For a hidden top-level window the focus is left to the activation
      // change below.
      HWND parent = (GetWindowLongPtr(change.hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(change.hwnd) : nullptr;
      if (hidden && parent != nullptr) SetFocus(parent);
      else if (disabled || parent != nullptr) DropFocus();
    }
    if (hidden && change.hwnd == Active()) Activate(Successor(change.hwnd), WA_ACTIVE);
  }
};

// Runs during static initialisation, hooking up the observer and the activation handler before
// main. The observer is static because its address is kept after the constructor returns.
struct Installer {
  Installer() {
    static FocusObserver observer;
    AddWindowObserver(&observer);
    SetActivationHandler(ActivateOnRequest);
  }
};
Installer g_installer;

}  // namespace

bool ActivateByClick(HWND hwnd) { return Activate(hwnd, WA_CLICKACTIVE); }

void ActivateOnRequest(HWND hwnd) { Activate(hwnd, WA_ACTIVE); }

HWND FocusWindowOfAnyThread() { return Focus(); }

// With no target, Activate returns before using the activation code, so WA_INACTIVE here reaches
// no window.
void DeactivateAll() { Activate(nullptr, WA_INACTIVE); }

}  // namespace gk::user

HWND SetFocus(HWND hwnd) {
  using namespace gk::user;
  HWND old = Focus();
  if (hwnd == nullptr) {
    DropFocus();
    return old;
  }
  auto w = FindWindowRecord(hwnd);
  if (!w) return nullptr;
  if (w->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  RootInfo info = InfoOf(hwnd);
  // Activation comes first, so a window whose root is disabled and not active cannot get the
  // focus, and the answer is null.
  if (info.root != Active() && !Activate(info.root, WA_ACTIVE)) return nullptr;
  // A WM_ACTIVATE handler may have set the focus meanwhile, perhaps to `hwnd` itself, in which
  // case nothing is left to send.
  old = Focus();
  if (old == hwnd) return old;
  if (old != nullptr && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have destroyed `hwnd`, and a dead window must not be recorded.
  if (!IsWindow(hwnd)) return old;
  SetFocusRecord(hwnd, w->threadId);
  SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

// Answers null when another thread's window has the focus; FocusWindowOfAnyThread does not make
// that distinction.
HWND GetFocus() {
  gk::user::FocusState& s = gk::user::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.focusThread == GetCurrentThreadId() ? s.focus : nullptr;
}

// Null means either failure or that no window was active before. A child handle activates its
// root.
HWND SetActiveWindow(HWND hwnd) {
  using namespace gk::user;
  auto w = FindWindowRecord(hwnd);
  if (!w) return nullptr;
  if (w->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  HWND old = Active();
  if (!Activate(hwnd, WA_ACTIVE)) return nullptr;
  return old;
}

HWND GetActiveWindow() {
  gk::user::FocusState& s = gk::user::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.activeThread == GetCurrentThreadId() ? s.active : nullptr;
}

// Unlike SetActiveWindow, this accepts a window of another thread.
BOOL SetForegroundWindow(HWND hwnd) { return gk::user::Activate(hwnd, WA_ACTIVE) ? TRUE : FALSE; }

HWND GetForegroundWindow() { return gk::user::Active(); }
