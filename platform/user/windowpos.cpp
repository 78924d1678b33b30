/*
 * Moves, sizes, restacks, shows and hides windows, and answers the default messages that go with
 * this. The changes of place and visibility meet in DoSetWindowPos, which asks the window, writes
 * the record, tells the observers and then tells the window; ShowWindow reaches it through
 * DoShowWindow, after EnterState has recorded a new state and worked out its rectangle. Records
 * are shared state under TableMutex(), which is held for short stretches and released before a
 * window procedure or observer is called, since those may call back into this code. After such a
 * call the values read earlier may be stale and the window may be gone, which is why records are
 * read again and `alive` is tested.
 */
#include "platform/user/windowpos.h"

#include <algorithm>
#include <atomic>

#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/kernel/threadid.h"
#include "platform/user/nonclient.h"
#include "platform/user/screen.h"
#include "platform/user/windowrecord.h"

namespace gk::user {
namespace {

struct Observers {
  std::mutex mutex;
  std::vector<WindowObserver*> list;
};

Observers& TheObservers() {
  static Observers* observers = new Observers;  // lives until the process ends
  return *observers;
}

// While a handler is set it takes over activation completely, and the per-thread note below is not
// updated.
std::atomic<ActivationHandler> g_activationHandler{nullptr};
thread_local HWND t_lastActivation = nullptr;

// Bits that this code works out itself. They are removed from what SetWindowPos callers pass and
// from what a WM_WINDOWPOSCHANGING handler leaves behind.
constexpr UINT kInternalFlags = SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE | SWP_STATECHANGED;
// With all five of these set, and no frame, show or hide bit from kStatusFlags, nothing happened
// that WM_WINDOWPOSCHANGED would have to report.
constexpr UINT kNoPosChange = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE;
constexpr UINT kStatusFlags = kNoPosChange | SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_HIDEWINDOW;
constexpr int kMinimizedPos = -32000;

LONG Clamp32(int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Negative sizes become 0 and the far edges saturate: x = 2147483600 with cx = 100 gives right =
// 2147483647 rather than an overflow.
RECT MakeRect(int x, int y, int cx, int cy) {
  return RECT{x, y, Clamp32(static_cast<int64_t>(x) + std::max(cx, 0)), Clamp32(static_cast<int64_t>(y) + std::max(cy, 0))};
}

bool IsPlace(HWND after) {
  return after == HWND_TOP || after == HWND_BOTTOM || after == HWND_TOPMOST || after == HWND_NOTOPMOST;
}

// With TableMutex() held.
RECT ScreenRectLocked(const WindowRecord& w) {
  POINT o = ParentOriginOnScreen(w);
  RECT r = w.rect;
  OffsetRect(&r, o.x, o.y);
  return r;
}

void CallObservers(const WindowChange& change) {
  // The list is copied under the lock and walked outside it, so an observer may add or remove
  // observers from its callback without deadlock. A delivery already under way keeps using its
  // copy.
  std::vector<WindowObserver*> list;
  {
    Observers& o = TheObservers();
    std::lock_guard<std::mutex> lock(o.mutex);
    list = o.list;
  }
  for (WindowObserver* observer : list) observer->OnWindowChanged(change);
}

void RequestActivation(HWND hwnd) {
  ActivationHandler handler = g_activationHandler.load();
  if (handler != nullptr) {
    handler(hwnd);
    return;
  }
  t_lastActivation = hwnd;
  NoteActivePopup(hwnd);
}

std::shared_ptr<WindowRecord> OwnWindow(HWND hwnd) {
  auto w = FindWindowRecord(hwnd);
  if (!w) return nullptr;
  // Changes are made on the creating thread; a call from another one fails with
  // ERROR_ACCESS_DENIED.
  if (w->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return w;
}

// Expects a window of the calling thread and TableMutex() not held. SWP_STATECHANGED is accepted
// here from internal callers, after EnterState has already changed the style bits. Returns FALSE
// when the window dies on the way or `after` is no valid place.
BOOL DoSetWindowPos(const std::shared_ptr<WindowRecord>& w, HWND after, int x, int y, int cx, int cy, UINT flags) {
  const HWND hwnd = w->hwnd;
  RECT oldRect, oldClient, oldScreen;
  bool child;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    if (!w->alive) return FALSE;
    oldRect = w->rect;
    oldClient = w->client;
    oldScreen = ScreenRectLocked(*w);
    child = w->parent != nullptr;
    const bool visible = (w->style & WS_VISIBLE) != 0;
    // Showing wins over hiding when both are asked for, and a request for what is already so is
    // dropped, so it does not count as a change further down.
    if (flags & SWP_SHOWWINDOW) flags &= ~SWP_HIDEWINDOW;
    if ((flags & SWP_SHOWWINDOW) && visible) flags &= ~SWP_SHOWWINDOW;
    if ((flags & SWP_HIDEWINDOW) && !visible) flags &= ~SWP_HIDEWINDOW;
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    // An unchanged position or size is filled in from the record, so the handler of
    // WM_WINDOWPOSCHANGING sees real numbers even where the caller passed zeros. In reverse, equal
    // numbers set the flag.
    if (flags & SWP_NOMOVE) {
      x = oldRect.left;
      y = oldRect.top;
    } else if (x == oldRect.left && y == oldRect.top) {
      flags |= SWP_NOMOVE;
    }
    if (flags & SWP_NOSIZE) {
      cx = oldRect.right - oldRect.left;
      cy = oldRect.bottom - oldRect.top;
    } else if (cx == oldRect.right - oldRect.left && cy == oldRect.bottom - oldRect.top) {
      flags |= SWP_NOSIZE;
    }
    if (after == hwnd || w->messageOnly) flags |= SWP_NOZORDER;
    // A real window as the place must stand in the same sibling list; restacking behind a window
    // of another parent would have no meaning.
    if (!(flags & SWP_NOZORDER) && !IsPlace(after)) {
      auto sibling = FindWindowRecordLocked(after);
      if (!sibling || SiblingList(*sibling) != SiblingList(*w)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
    }
  }
  WINDOWPOS pos{hwnd, (flags & SWP_NOZORDER) ? nullptr : after, x, y, cx, cy, flags};
  if (!(flags & SWP_NOSENDCHANGING)) {
    CallWindowProcedure(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!w->alive) return FALSE;
  }
  // The handler may have edited position, size and flags, and its edits count from here. The
  // internal bits do not come from it: SWP_STATECHANGED is carried over from the caller's flags.
  flags = (pos.flags & ~kInternalFlags) | (flags & SWP_STATECHANGED);
  RECT current, currentClient, newRect;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    // Read again, because the handler may itself have moved this window.
    current = w->rect;
    currentClient = w->client;
  }
  // Move first, then size from the new corner. From (10, 10, 110, 60), a call with SWP_NOMOVE and
  // 200 by 80 gives (10, 10, 210, 90).
  newRect = current;
  if (!(flags & SWP_NOMOVE)) newRect = MakeRect(pos.x, pos.y, current.right - current.left, current.bottom - current.top);
  if (!(flags & SWP_NOSIZE)) newRect = MakeRect(newRect.left, newRect.top, pos.cx, pos.cy);
  if (newRect.left == current.left && newRect.top == current.top) flags |= SWP_NOMOVE;
  const bool sized = newRect.right - newRect.left != current.right - current.left ||
                     newRect.bottom - newRect.top != current.bottom - current.top;
  if (!sized) flags |= SWP_NOSIZE;
  RECT newClient = currentClient;
  if (sized || (flags & SWP_FRAMECHANGED)) {
    // The three rectangles go in as new window, old window and old client, all in the parent's
    // coordinates; the first comes back as the new client area.
    NCCALCSIZE_PARAMS params{{newRect, current, currentClient}, &pos};
    CallWindowProcedure(w, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    if (!w->alive) return FALSE;
    newClient = params.rgrc[0];
    // A frame larger than the window could leave right below left; the client area is then made
    // empty instead of inverted.
    newClient.right = std::max(newClient.right, newClient.left);
    newClient.bottom = std::max(newClient.bottom, newClient.top);
  } else {
    // A plain move keeps the frame, so the client area shifts along without asking the window: a
    // move by (20, 0) turns client (14, 30, 106, 56) into (34, 30, 126, 56).
    OffsetRect(&newClient, newRect.left - current.left, newRect.top - current.top);
  }
  WindowChange change{hwnd, nullptr, nullptr, 0, oldScreen, {}};
  bool visibleNow;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    if (!w->alive) return FALSE;
    // Rectangles, z-order and visibility change under one lock, so other threads do not see a
    // half-made change.
    w->rect = newRect;
    w->client = newClient;
    if (!(flags & SWP_NOZORDER) && RestackWindow(w, after, (flags & SWP_NOOWNERZORDER) != 0)) {
      change.what |= kWindowZOrder;
    }
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    visibleNow = (w->style & WS_VISIBLE) != 0;
    change.root = change.oldRoot = RootRecord(w)->hwnd;
    change.newRect = ScreenRectLocked(*w);
  }
  // Compared with the client area read on entry. The default handling of WM_WINDOWPOSCHANGED uses
  // these two flags to decide on WM_MOVE and WM_SIZE.
  if (newClient.left == oldClient.left && newClient.top == oldClient.top) flags |= SWP_NOCLIENTMOVE;
  if (newClient.right - newClient.left == oldClient.right - oldClient.left &&
      newClient.bottom - newClient.top == oldClient.bottom - oldClient.top) {
    flags |= SWP_NOCLIENTSIZE;
  }
  if (!(flags & SWP_NOMOVE)) change.what |= kWindowMoved;
  if (!(flags & SWP_NOSIZE)) change.what |= kWindowSized;
  if (flags & SWP_SHOWWINDOW) change.what |= kWindowShown;
  if (flags & SWP_HIDEWINDOW) change.what |= kWindowHidden;
  if (flags & SWP_FRAMECHANGED) change.what |= kWindowFrameChanged;
  if (flags & SWP_STATECHANGED) change.what |= kWindowStateChanged;
  // SWP_NOREDRAW is added inside the test because it qualifies a change and is none by itself.
  if (change.what != 0) {
    if (flags & SWP_NOREDRAW) change.what |= kWindowNoRedraw;
    CallObservers(change);
  }
  // Children, message-only windows and windows that are still hidden are not activated.
  if (!(flags & SWP_NOACTIVATE) && !child && !w->messageOnly && visibleNow) RequestActivation(hwnd);
  // The structure is brought up to date with what was really done, since the handler may have
  // asked for something that clamping altered.
  pos.flags = flags;
  pos.x = newRect.left;
  pos.y = newRect.top;
  pos.cx = newRect.right - newRect.left;
  pos.cy = newRect.bottom - newRect.top;
  // SWP_STATECHANGED is tested separately because kStatusFlags does not hold it; a change of state
  // is reported even if the rectangle stayed the same.
  if ((flags & kStatusFlags) != kNoPosChange || (flags & SWP_STATECHANGED)) {
    CallWindowProcedure(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  }
  return TRUE;
}

// States of ShowWindow.
enum class State { kNormal, kMinimized, kMaximized };

// Works out the rectangle of a change of state and records the state (the style bits,
// the normal rectangle); false when the window is in that state already.
bool EnterState(const std::shared_ptr<WindowRecord>& w, State target, RECT* rect) {
  // The two locked parts are split because QueryMinMaxInfo takes TableMutex() itself and sends a
  // message; calling it with the lock held would deadlock.
  bool minimized, maximized, restoreMaximized, child;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    minimized = (w->style & WS_MINIMIZE) != 0;
    maximized = (w->style & WS_MAXIMIZE) != 0;
    restoreMaximized = w->restoreMaximized;
    child = w->parent != nullptr;
  }
  // Restoring a window that was maximised before it was minimised goes back to maximised; a second
  // restore then reaches the normal rectangle.
  if (target == State::kNormal && minimized && restoreMaximized) target = State::kMaximized;
  MINMAXINFO mmi{};
  switch (target) {
    case State::kMinimized:
      if (minimized) return false;
      break;
    case State::kMaximized:
      if (maximized && !minimized) return false;
      mmi = QueryMinMaxInfo(w->hwnd);
      break;
    case State::kNormal:
      if (!minimized && !maximized) return false;
      break;
  }
  std::lock_guard<std::mutex> lock(TableMutex());
  // Saved only on leaving the normal state. Going from minimised to maximised must not overwrite
  // it with the minimised rectangle.
  if (!minimized && !maximized) w->normalRect = w->rect;
  switch (target) {
    case State::kMinimized: {
      w->restoreMaximized = maximized;
      POINT at{kMinimizedPos, kMinimizedPos};
      // A top-level window is parked far off the screen. A child goes to its recorded minPosition,
      // or, while that has x = -1, to the bottom left corner of its parent's client area.
      if (child) {
        auto parent = FindWindowRecordLocked(w->parent);
        int parentH = parent ? parent->client.bottom - parent->client.top : 0;
        at = w->minPosition.x != -1 ? w->minPosition : POINT{0, parentH - kMinimizedH};
      }
      *rect = MakeRect(at.x, at.y, kMinimizedW, kMinimizedH);
      w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
      break;
    }
    case State::kMaximized:
      *rect = MakeRect(mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, std::min(mmi.ptMaxSize.x, mmi.ptMaxTrackSize.x),
                       std::min(mmi.ptMaxSize.y, mmi.ptMaxTrackSize.y));
      w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
      w->restoreMaximized = false;
      break;
    case State::kNormal:
      *rect = w->normalRect;
      w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
      break;
  }
  return true;
}

// Hides the visible windows a window owns as it is minimised, or shows them again.
void ShowOwnedPopups(HWND owner, bool show) {
  // Collected under the lock as shared pointers, so the records stay valid while messages are sent
  // without it. Only directly owned windows are taken.
  std::vector<std::shared_ptr<WindowRecord>> owned;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    auto w = FindWindowRecordLocked(owner);
    if (!w || !SiblingList(*w)) return;
    for (const auto& other : *SiblingList(*w)) {
      if (other->owner != owner) continue;
      // hiddenWithOwner marks the windows hidden here, so that one the program had hidden itself
      // does not appear when the owner is restored.
      if (show ? other->hiddenWithOwner : (other->style & WS_VISIBLE) != 0) owned.push_back(other);
    }
  }
  for (const auto& o : owned) {
    CallWindowProcedure(o, WM_SHOWWINDOW, show, show ? SW_PARENTOPENING : SW_PARENTCLOSING);
    DoSetWindowPos(o, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    std::lock_guard<std::mutex> lock(TableMutex());
    o->hiddenWithOwner = !show;
  }
}

// Turns a command into SetWindowPos flags and perhaps a new state. The answer is whether the
// window was visible before, not whether the call succeeded.
BOOL DoShowWindow(const std::shared_ptr<WindowRecord>& w, int cmd) {
  bool wasVisible, wasMinimized, child;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    wasVisible = (w->style & WS_VISIBLE) != 0;
    wasMinimized = (w->style & WS_MINIMIZE) != 0;
    child = w->parent != nullptr;
  }
  UINT swp = 0;
  bool show = true;
  bool changeState = false;
  State target = State::kNormal;
  switch (cmd) {
    case SW_HIDE:
      // Hiding a hidden window ends here, with no message sent.
      if (!wasVisible) return FALSE;
      show = false;
      swp = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
      break;
    case SW_MINIMIZE: case SW_SHOWMINNOACTIVE: case SW_FORCEMINIMIZE:
      swp = SWP_NOACTIVATE | SWP_NOZORDER;
      changeState = true;
      target = State::kMinimized;
      break;
    case SW_SHOWMINIMIZED: changeState = true; target = State::kMinimized; break;
    case SW_SHOWMAXIMIZED: changeState = true; target = State::kMaximized; break;
    case SW_SHOWNA: swp = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE; break;
    case SW_SHOW: swp = SWP_NOSIZE | SWP_NOMOVE; break;
    case SW_SHOWNOACTIVATE: swp = SWP_NOACTIVATE; changeState = true; break;
    case SW_SHOWNORMAL: case SW_SHOWDEFAULT: case SW_RESTORE: changeState = true; break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  swp |= show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
  // Showing a child neither activates it nor brings it above its siblings.
  if (child) swp |= SWP_NOACTIVATE | SWP_NOZORDER;
  RECT rect{};
  bool stateChanged = false;
  if (changeState) {
    // Done before EnterState sets WS_MINIMIZE, and only on the way into the minimised state, so
    // repeating the command leaves the owned windows alone.
    if (target == State::kMinimized && !wasMinimized && !child) ShowOwnedPopups(w->hwnd, false);
    stateChanged = EnterState(w, target, &rect);
  }
  if (stateChanged) swp |= SWP_FRAMECHANGED | SWP_STATECHANGED;
  else swp |= SWP_NOSIZE | SWP_NOMOVE;
  // Sent just when visibility really changes, with lParam 0 to tell it from the showing and hiding
  // that follows an owner.
  if (show != wasVisible) {
    CallWindowProcedure(w, WM_SHOWWINDOW, show, 0);
    if (!w->alive) return wasVisible;
  }
  DoSetWindowPos(w, HWND_TOP, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, swp);
  bool minimizedNow;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    // Read again rather than taken from `target`: a restore may have led to maximised, and a
    // handler may have changed the state meanwhile.
    minimizedNow = (w->style & WS_MINIMIZE) != 0;
  }
  if (wasMinimized && !minimizedNow && !child) ShowOwnedPopups(w->hwnd, true);
  return wasVisible ? TRUE : FALSE;
}

}  // namespace

// Null and an observer already in the list are ignored, so nobody is called twice for one change.
// The list holds plain pointers and does not own them; an observer must be removed before it is
// destroyed.
void AddWindowObserver(WindowObserver* observer) {
  Observers& o = TheObservers();
  std::lock_guard<std::mutex> lock(o.mutex);
  if (observer != nullptr && std::find(o.list.begin(), o.list.end(), observer) == o.list.end()) {
    o.list.push_back(observer);
  }
}

void RemoveWindowObserver(WindowObserver* observer) {
  Observers& o = TheObservers();
  std::lock_guard<std::mutex> lock(o.mutex);
  o.list.erase(std::remove(o.list.begin(), o.list.end(), observer), o.list.end());
}

// Reports a change that has already been written to the record, so old and new rectangle are the
// same. A null oldRoot means that the root did not change. TableMutex() must not be held by the
// caller.
void NotifyWindowChanged(HWND hwnd, UINT what, HWND oldRoot) {
  auto w = FindWindowRecord(hwnd, false);
  if (!w) return;
  WindowChange change{hwnd, nullptr, oldRoot, what, {}, {}};
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    change.root = RootRecord(w)->hwnd;
    if (oldRoot == nullptr) change.oldRoot = change.root;
    change.oldRect = change.newRect = ScreenRectLocked(*w);
  }
  CallObservers(change);
}

void SetActivationHandler(ActivationHandler handler) { g_activationHandler = handler; }
HWND LastActivationRequest() { return t_lastActivation; }

// Fills in defaults, lets the window change them through WM_GETMINMAXINFO, then puts the limits in
// order. An unknown window gives all zeros.
MINMAXINFO QueryMinMaxInfo(HWND hwnd) {
  MINMAXINFO mmi{};
  auto w = FindWindowRecord(hwnd, false);
  if (!w) return mmi;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    auto parent = FindWindowRecordLocked(w->parent);
    if (parent) {
      // A maximised child fills its parent's client area; its position stays at the (0, 0) from
      // the initialisation.
      mmi.ptMaxSize = POINT{parent->client.right - parent->client.left, parent->client.bottom - parent->client.top};
    } else {
      RECT screen = ScreenRectLocked(*w);
      // A minimised window is parked off the screen, so its own rectangle would pick the wrong
      // monitor; the normal one tells where it belongs.
      if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) screen = w->normalRect;
      Monitor m = MonitorOfRect(screen);
      mmi.ptMaxPosition = POINT{m.workArea.left, m.workArea.top};
      mmi.ptMaxSize = POINT{m.workArea.right - m.workArea.left, m.workArea.bottom - m.workArea.top};
    }
  }
  mmi.ptMinTrackSize = POINT{kMinTrackW, kMinTrackH};
  mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  CallWindowProcedure(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  // If a handler answers a minimum of 400 and a maximum of 300, the maximum becomes 400. The
  // std::clamp calls in DefaultWindowPosMessage need the lower limit not to exceed the upper one.
  mmi.ptMaxTrackSize.x = std::max(mmi.ptMaxTrackSize.x, mmi.ptMinTrackSize.x);
  mmi.ptMaxTrackSize.y = std::max(mmi.ptMaxTrackSize.y, mmi.ptMinTrackSize.y);
  return mmi;
}

void ApplyInitialState(HWND hwnd, int showCmd) {
  auto w = FindWindowRecord(hwnd, false);
  if (!w) return;
  RECT rect;
  // A command other than SW_MINIMIZE means maximised. If the style bit is already set, EnterState
  // answers false and nothing happens, so it must be clear before this call. Visibility is left as
  // it is.
  if (!EnterState(w, showCmd == SW_MINIMIZE ? State::kMinimized : State::kMaximized, &rect)) return;
  DoSetWindowPos(w, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_STATECHANGED);
}

LONG_PTR ChangeWindowStyle(HWND hwnd, int index, DWORD value) {
  auto w = FindWindowRecord(hwnd);
  if (!w) return 0;
  STYLESTRUCT style{};
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    style.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
  }
  style.styleNew = value;
  // The handler gets a pointer to `style` and may change styleNew, which is why the record is
  // written from the structure and not from `value`.
  SendMessage(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(static_cast<LONG_PTR>(index)),
              reinterpret_cast<LPARAM>(&style));
  UINT what = kWindowStyleChanged;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    if (!w->alive) return 0;
    DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
    const DWORD old = field;
    field = style.styleNew;
    // The exclusive or finds a flipped topmost bit in either direction: 0x8 against 0x0 gives 0x8,
    // equal bits give 0. The new bits are stored before restacking, and only windows without a
    // parent are restacked.
    if (index == GWL_EXSTYLE && ((old ^ field) & WS_EX_TOPMOST) && w->parent == nullptr &&
        RestackWindow(w, HWND_TOP, true)) {
      what |= kWindowZOrder;
    }
  }
  SendMessage(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(static_cast<LONG_PTR>(index)),
              reinterpret_cast<LPARAM>(&style));
  NotifyWindowChanged(hwnd, what);
  // Passing through LONG keeps the sign: an old style of 0x80000000 comes back as -2147483648,
  // also where LONG_PTR has 64 bits.
  return static_cast<LONG_PTR>(static_cast<LONG>(style.styleOld));
}

void HideForDestroy(HWND hwnd) {
  auto w = FindWindowRecord(hwnd, false);
  if (!w || w->messageOnly) return;
  bool visible;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    visible = (w->style & WS_VISIBLE) != 0;
  }
  if (visible) {
    // Takes the usual path, so observers and the window itself hear about the hiding before the
    // window is destroyed.
    DoSetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Returns true when the message belongs here, even if there was nothing to do, and false to leave
// it to the caller. `result` is set to 0 in both cases.
bool DefaultWindowPosMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (message) {
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      auto w = FindWindowRecord(hwnd, false);
      if (!w || pos == nullptr || (pos->flags & SWP_NOSIZE)) return true;
      DWORD style;
      {
        std::lock_guard<std::mutex> lock(TableMutex());
        style = w->style;
      }
      const bool tracked = (style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD));
      // EnterState sets the state bits before the window is resized, so this test sees them in
      // time and a minimised window is not stretched to the minimum tracking size.
      if (!tracked || (style & (WS_MINIMIZE | WS_MAXIMIZE)) || w->messageOnly) return true;
      MINMAXINFO mmi = QueryMinMaxInfo(hwnd);
      // With a minimum of 120 and a maximum of 2000, a requested width of 50 becomes 120. Changing
      // `pos` is enough, since DoSetWindowPos reads it back.
      pos->cx = std::clamp<int>(pos->cx, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
      pos->cy = std::clamp<int>(pos->cy, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
      return true;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      auto w = FindWindowRecord(hwnd, false);
      if (!w || pos == nullptr) return true;
      RECT client;
      DWORD style;
      {
        std::lock_guard<std::mutex> lock(TableMutex());
        client = w->client;
        style = w->style;
      }
      if (!(pos->flags & SWP_NOCLIENTMOVE)) {
        // The client origin is relative to the parent and packed into two 16-bit halves; -5
        // travels as 0xFFFB, so a receiver has to read the halves as signed.
        SendMessage(hwnd, WM_MOVE, 0,
                    MAKELPARAM(static_cast<WORD>(client.left), static_cast<WORD>(client.top)));
      }
      // A change of state sends WM_SIZE even at an unchanged size, because the type in wParam is
      // news of its own.
      if (!(pos->flags & SWP_NOCLIENTSIZE) || (pos->flags & SWP_STATECHANGED)) {
        WPARAM type = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessage(hwnd, WM_SIZE, type,
                    MAKELPARAM(static_cast<WORD>(client.right - client.left),
                               static_cast<WORD>(client.bottom - client.top)));
      }
      return true;
    }
    case WM_NCCALCSIZE: {
      auto w = FindWindowRecord(hwnd, false);
      // With wParam set the rectangle is the first of three, otherwise it stands alone. Either way
      // it comes in as the window rectangle and goes out as the client area.
      RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
      if (!w || r == nullptr) return true;
      DWORD style, exStyle;
      bool menu;
      {
        std::lock_guard<std::mutex> lock(TableMutex());
        style = w->style;
        exStyle = w->exStyle;
        // A menu takes room in the frame only for a window without a parent.
        menu = w->parent == nullptr && w->menu != nullptr;
      }
      NonClientLayout nc = LayoutNonClient(style, exStyle, menu, r->right - r->left, r->bottom - r->top,
                                           (style & WS_MINIMIZE) != 0, (style & WS_MAXIMIZE) != 0);
      RECT client = nc.client;
      // The layout was worked out from width and height alone, starting at (0, 0), and is shifted
      // back to the window's place here.
      OffsetRect(&client, r->left, r->top);
      *r = client;
      return true;
    }
    case WM_GETMINMAXINFO:
      return true;
    case WM_SETICON:
    case WM_GETICON: {
      auto w = FindWindowRecord(hwnd, false);
      if (!w) return true;
      {
        std::lock_guard<std::mutex> lock(TableMutex());
        if (message == WM_GETICON) {
          HICON icon = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
          // ICON_SMALL2 falls back to the big icon, while ICON_SMALL answers null if no small one
          // is set.
          if (wParam == ICON_SMALL2 && icon == nullptr) icon = w->bigIcon;
          *result = reinterpret_cast<LRESULT>(icon);
          return true;
        }
        HICON& slot = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
        *result = reinterpret_cast<LRESULT>(slot);
        slot = reinterpret_cast<HICON>(lParam);
      }
      // Called after the block has released TableMutex(), which NotifyWindowChanged takes again.
      NotifyWindowChanged(hwnd, kWindowCaptionChanged);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace gk::user

using gk::user::FindWindowRecord;
using gk::user::TableMutex;

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  if (hwnd == GetDesktopWindow()) {
    *rect = gk::user::GetScreen().front().bounds;
    return TRUE;
  }
  auto w = FindWindowRecord(hwnd);
  if (!w) return FALSE;
  std::lock_guard<std::mutex> lock(TableMutex());
  *rect = gk::user::ScreenRectLocked(*w);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  if (hwnd == GetDesktopWindow()) {
    RECT b = gk::user::GetScreen().front().bounds;
    *rect = RECT{0, 0, b.right - b.left, b.bottom - b.top};
    return TRUE;
  }
  auto w = FindWindowRecord(hwnd);
  if (!w) return FALSE;
  std::lock_guard<std::mutex> lock(TableMutex());
  *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

namespace {

// The screen position of a window's client origin; (0, 0) for the screen.
bool ClientOrigin(HWND hwnd, POINT* origin) {
  if (hwnd == nullptr || hwnd == GetDesktopWindow()) {
    *origin = POINT{0, 0};
    return true;
  }
  auto w = FindWindowRecord(hwnd);
  if (!w) return false;
  std::lock_guard<std::mutex> lock(TableMutex());
  *origin = gk::user::ClientOriginOnScreen(*w);
  return true;
}

}  // namespace

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a, b;
  // Both origins are found before a point is touched, so a bad handle leaves the array unchanged.
  if (!ClientOrigin(from, &a) || !ClientOrigin(to, &b)) return 0;
  // From a client origin of (100, 50) to one of (30, 20) the shift is (70, 30), and the answer is
  // 0x001E0046.
  const LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Two windows with the same origin also give 0; the cleared error code lets a caller tell that
  // from a failure.
  SetLastError(ERROR_SUCCESS);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
  POINT o;
  // A null window is refused here, although ClientOrigin would take it as the screen for
  // MapWindowPoints.
  if (pt == nullptr || hwnd == nullptr || !ClientOrigin(hwnd, &o)) return FALSE;
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
  POINT o;
  if (pt == nullptr || hwnd == nullptr || !ClientOrigin(hwnd, &o)) return FALSE;
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto w = gk::user::OwnWindow(hwnd);
  if (!w) return FALSE;
  return gk::user::DoSetWindowPos(w, insertAfter, x, y, cx, cy, flags & ~gk::user::kInternalFlags);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  auto w = gk::user::OwnWindow(hwnd);
  if (!w) return FALSE;
  return gk::user::DoShowWindow(w, cmd);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  if (placement == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto w = FindWindowRecord(hwnd);
  if (!w) return FALSE;
  std::lock_guard<std::mutex> lock(TableMutex());
  const bool minimized = (w->style & WS_MINIMIZE) != 0, maximized = (w->style & WS_MAXIMIZE) != 0;
  placement->length = sizeof(WINDOWPLACEMENT);
  // The flag is reported only while minimised, when it tells what a restore will lead to.
  placement->flags = minimized && w->restoreMaximized ? WPF_RESTORETOMAXIMIZED : 0;
  placement->showCmd = minimized ? SW_SHOWMINIMIZED : maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  placement->ptMinPosition = w->minPosition;
  placement->ptMaxPosition = w->maxPosition;
  // A minimised or maximised window reports the rectangle it would return to, not the one it has
  // now.
  placement->rcNormalPosition = minimized || maximized ? w->normalRect : w->rect;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  if (placement == nullptr || placement->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto w = gk::user::OwnWindow(hwnd);
  if (!w) return FALSE;
  bool normal;
  RECT rect;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    // An empty rectangle is not taken over: a window in the normal state keeps its present place,
    // another one its saved rectangle.
    if (!IsRectEmpty(&placement->rcNormalPosition)) w->normalRect = placement->rcNormalPosition;
    else if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = w->rect;
    if (placement->flags & WPF_SETMINPOSITION) w->minPosition = placement->ptMinPosition;
    w->maxPosition = placement->ptMaxPosition;
    if (placement->flags & WPF_RESTORETOMAXIMIZED) w->restoreMaximized = true;
    normal = !(w->style & (WS_MINIMIZE | WS_MAXIMIZE));
    rect = w->normalRect;
  }
  // The move must come before DoShowWindow: on leaving the normal state EnterState saves the
  // current rectangle as the normal one and would otherwise overwrite the new value. A minimised
  // or maximised window just keeps the rectangle for its next restore.
  if (normal) {
    gk::user::DoSetWindowPos(w, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
  }
  gk::user::DoShowWindow(w, static_cast<int>(placement->showCmd));
  return TRUE;
}

BOOL IsIconic(HWND hwnd) { return (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE; }
BOOL IsZoomed(HWND hwnd) { return (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hwnd) {
  auto w = FindWindowRecord(hwnd, false);
  if (!w) return FALSE;
  std::lock_guard<std::mutex> lock(TableMutex());
  return gk::user::VisibleLocked(*w) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = gk::user::OwnWindow(hwnd);
  if (!w) return FALSE;
  bool wasDisabled;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    wasDisabled = (w->style & WS_DISABLED) != 0;
  }
  // True when nothing changes: for a disabled window and enable = FALSE both sides are true. No
  // message is sent then.
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  // Sent while the window is still enabled, so that it can end a mode such as mouse capture before
  // input stops.
  if (!enable) gk::user::CallWindowProcedure(w, WM_CANCELMODE, 0, 0);
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    if (!w->alive) return wasDisabled;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  // The style is already changed, so observers and the WM_ENABLE handler see the new state from
  // IsWindowEnabled.
  gk::user::NotifyWindowChanged(hwnd, gk::user::kWindowEnabled);
  gk::user::CallWindowProcedure(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto w = FindWindowRecord(hwnd, false);
  if (!w) return FALSE;
  std::lock_guard<std::mutex> lock(TableMutex());
  return (w->style & WS_DISABLED) ? FALSE : TRUE;
}
