/*
 * Turns raw mouse, wheel, key and text events into window messages. An Inject function stamps an
 * event and queues it for the thread it seems to be for; on that thread RouteRawInput finds the
 * target window, hands the event on once if the window belongs to another thread, and queues the
 * finished message. Capture, key tables, drag, click and hover data share one InputState, whose
 * mutex is released before a message is sent, because window procedures call back into these
 * functions. The default handling of input messages and the public capture, key and tracking calls
 * work on the same state.
 */
#include "platform/user/input.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/threadid.h"
#include "platform/user/cursor.h"
#include "platform/user/focus.h"
#include "platform/user/hooks.h"
#include "platform/user/menuloop.h"
#include "platform/user/msgqueue.h"
#include "platform/user/nonclient.h"
#include "platform/user/presenter.h"
#include "platform/user/screen.h"
#include "platform/user/scrollbar.h"
#include "platform/user/timer.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowrecord.h"

namespace gk::user {
namespace {

constexpr UINT kDefaultDoubleClickTime = 500;
constexpr int kDoubleClickSize = 4;  // SM_CXDOUBLECLK, SM_CYDOUBLECLK
constexpr UINT kHoverTime = 400;     // SPI_GETMOUSEHOVERTIME
constexpr int kHoverSize = 4;        // SPI_GETMOUSEHOVERWIDTH, SPI_GETMOUSEHOVERHEIGHT
constexpr int kSizingCorner = kSmallIcon + kSizeFrame;  // how far a frame corner reaches along its edges

// Moving or sizing a window by its frame, with the mouse captured.
struct FrameDrag {
  // Null means that no drag is going on.
  HWND hwnd = nullptr;
  LRESULT hit = HTNOWHERE;
  POINT start{};
  RECT rect{};  // the window rectangle in its parent's client coordinates when it began
};

// The last button press, which the next one is compared with to find a double click.
struct LastClick {
  HWND hwnd = nullptr;
  int button = -1;
  bool nonClient = false;
  DWORD time = 0;
  POINT pt{};
};

// The one TrackMouseEvent request of the whole program; a null window means there is none. hoverPt
// and hoverStart say where and since when the mouse has been resting.
struct Tracking {
  HWND hwnd = nullptr;
  DWORD flags = 0;
  DWORD hoverTime = kHoverTime;
  POINT hoverPt{};
  uint64_t hoverStart = 0;
  UINT_PTR timer = 0;
};

// The cursor position, x in the high and y in the low 32 bits: read while the queue
// lock is held, so it has no lock of its own.
std::atomic<uint64_t> g_cursor{0};

// The casts to 32 bits unsigned keep a negative y from spreading its sign into the half that holds
// x: (-1, 5) is stored as 0xFFFFFFFF00000005.
void StoreCursor(POINT pt) {
  g_cursor = (static_cast<uint64_t>(static_cast<uint32_t>(pt.x)) << 32) | static_cast<uint32_t>(pt.y);
}

// `async` changes at the moment of injection and `keys` when the event is routed, so GetKeyState
// agrees with the messages handled so far while GetAsyncKeyState may already be ahead of them.
struct InputState {
  std::mutex mutex;
  BYTE keys[256] = {};   // as the routed messages left them
  BYTE async[256] = {};  // as the injected input left them
  HWND capture = nullptr;
  DWORD captureThread = 0;
  FrameDrag drag;
  // Counts only while it equals `capture`; SetCapture for another window and ReleaseCapture both
  // clear it.
  HWND followed = nullptr;  // FollowMouse
  MouseFollower follower = nullptr;
  LastClick lastClick;
  Tracking tracking;
  HWND pressedWindow = nullptr;  // a caption button pressed with the mouse
  LRESULT pressedHit = HTNOWHERE;
  UINT doubleClickTime = kDefaultDoubleClickTime;
  // Weak, so that remembering the queue does not keep it alive after its thread is gone.
  std::weak_ptr<MessageQueue> lastMouseQueue;
};

InputState& State() {
  static InputState* state = new InputState;  // lives until the process ends
  return *state;
}

std::atomic<FrameDragHandler> g_frameDragHandler{nullptr};
std::atomic<BeepHandler> g_beepHandler{nullptr};

const UINT kButtonVk[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
// These tables are indexed by button: 0 left, 1 right, 2 middle. In both message families the up
// message is the down message plus 1 and the double click is plus 2, which RouteMouse relies on.
const UINT kButtonDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
const UINT kNcButtonDown[3] = {WM_NCLBUTTONDOWN, WM_NCRBUTTONDOWN, WM_NCMBUTTONDOWN};

// The pair of keys that one generic key stands for, and back.
UINT GenericKey(UINT vk) {
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

// The right-hand key's code is the left one's plus 1, as SetKey assumes; 0 means that the key has
// no sides.
UINT LeftKey(UINT vk) {
  switch (vk) {
    case VK_SHIFT: return VK_LSHIFT;
    case VK_CONTROL: return VK_LCONTROL;
    case VK_MENU: return VK_LMENU;
    default: return 0;
  }
}

// Keys reported with the extended bit, bit 24 of a key message's lParam.
bool Extended(UINT vk) {
  switch (vk) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT: case VK_UP: case VK_RIGHT:
    case VK_DOWN: case VK_INSERT: case VK_DELETE: case VK_RCONTROL: case VK_RMENU: case VK_DIVIDE:
    case VK_LWIN: case VK_RWIN: case VK_APPS:
      return true;
    default:
      return false;
  }
}

bool Toggles(UINT vk) { return vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL; }

// Records a key going down or up in a key-state table.
void SetKey(BYTE* table, UINT vk, bool down) {
  // Bit 0x80 means down and bit 0x01 is the toggle. The toggle flips only when the key was up
  // before, so holding Caps Lock with auto-repeat switches it once.
  auto set = [table, down](UINT k) {
    if (down && Toggles(k) && !(table[k] & 0x80)) table[k] ^= 0x01;
    table[k] = static_cast<BYTE>(down ? (table[k] | 0x80) : (table[k] & ~0x80));
  };
  vk &= 0xFF;
  set(vk);
  UINT generic = GenericKey(vk);
  if (generic != vk) {
    // The generic key is down while either side is.
    UINT left = LeftKey(generic), right = left + 1;
    bool any = (table[left] & 0x80) || (table[right] & 0x80);
    // With both Shift keys held, letting go of the left one leaves VK_SHIFT down until the right
    // one goes up as well.
    table[generic] = static_cast<BYTE>(any ? (table[generic] | 0x80) : (table[generic] & ~0x80));
  } else if (UINT left = LeftKey(vk)) {
    set(left);
    if (!down) table[left + 1] &= ~0x80;
  }
}

// The caller must hold the state's mutex, which is not recursive; MouseKeyFlags is the variant
// that takes it.
WPARAM MouseKeyFlagsLocked(const InputState& s) {
  WPARAM flags = 0;
  if (s.keys[VK_LBUTTON] & 0x80) flags |= MK_LBUTTON;
  if (s.keys[VK_RBUTTON] & 0x80) flags |= MK_RBUTTON;
  if (s.keys[VK_MBUTTON] & 0x80) flags |= MK_MBUTTON;
  if (s.keys[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
  if (s.keys[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
  return flags;
}

WPARAM MouseKeyFlags() {
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return MouseKeyFlagsLocked(s);
}

// Each coordinate keeps its low 16 bits. ParamPoint reads them back as signed, so -3 travels as
// 0xFFFD and returns as -3, as needed on a monitor left of or above the main one.
LPARAM PointParam(POINT pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }
POINT ParamPoint(LPARAM lp) { return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; }

bool Contains(const RECT& r, POINT pt) { return PtInRect(&r, pt) != FALSE; }

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }

bool ClientContains(HWND hwnd, POINT screenPt) {
  RECT r;
  if (!GetClientRect(hwnd, &r)) return false;
  POINT local = screenPt;
  ScreenToClient(hwnd, &local);
  return Contains(r, local);
}

HWND RootOf(HWND hwnd) { return GetAncestor(hwnd, GA_ROOT); }

// The deepest visible window under a screen point that is not in `skipped`: top-level
// windows in z-order, then their children over the client area; a disabled window
// keeps the point from its children and a disabled child leaves it to its parent.
HWND WindowUnder(POINT pt, const std::set<HWND>& skipped) {
  // First finds the topmost visible top-level window, then goes down one level at a time, taking
  // at each level the first child in z-order that holds the point.
  HWND top = nullptr;
  for (HWND h = GetTopWindow(nullptr); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
    RECT r;
    if (skipped.count(h) || !(StyleOf(h) & WS_VISIBLE) || !GetWindowRect(h, &r) || !Contains(r, pt)) continue;
    top = h;
    break;
  }
  HWND hit = top;
  while (hit != nullptr && !(StyleOf(hit) & WS_DISABLED) && ClientContains(hit, pt)) {
    HWND next = nullptr;
    for (HWND c = GetWindow(hit, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT r;
      if (skipped.count(c) || !(StyleOf(c) & WS_VISIBLE) || !GetWindowRect(c, &r) || !Contains(r, pt)) continue;
      next = c;
      break;
    }
    // Once the frontmost child at the point is disabled the search ends; siblings lying beneath it
    // are not tried.
    if (next == nullptr || (StyleOf(next) & WS_DISABLED)) break;
    hit = next;
  }
  return hit;
}

// The window that gets a mouse message at a screen point and its hit code; a window
// answering HTTRANSPARENT hands the point to the window below it.
HWND HitWindow(POINT pt, LRESULT* hit) {
  std::set<HWND> skipped;
  // Each round either returns or adds one window to `skipped`, so a window is asked only once; the
  // limit bounds the work when very many windows answer HTTRANSPARENT.
  for (int tries = 0; tries < 256; ++tries) {
    HWND w = WindowUnder(pt, skipped);
    if (w == nullptr) break;
    // Only a top-level window can come back disabled, since WindowUnder stops above a disabled
    // child. It is not asked for a hit code; HTERROR tells the callers that the window takes no
    // mouse input.
    if (StyleOf(w) & WS_DISABLED) {
      *hit = HTERROR;
      return w;
    }
    // This runs a window procedure, perhaps one of another thread, so no lock may be held here.
    LRESULT code = SendMessage(w, WM_NCHITTEST, 0, PointParam(pt));
    if (code != HTTRANSPARENT) {
      *hit = code;
      return w;
    }
    skipped.insert(w);
  }
  *hit = HTNOWHERE;
  return nullptr;
}

std::shared_ptr<MessageQueue> QueueOf(HWND hwnd) {
  auto w = FindWindowRecord(hwnd, false);
  return w ? w->queue : nullptr;
}

// Hands raw input to the thread of `hwnd` when that is not the calling one; true when
// it went there.
bool HandOn(HWND hwnd, const RawInput& in) {
  auto w = FindWindowRecord(hwnd, false);
  // `rerouted` limits an event to one transfer. If the target has changed again by the time the
  // second thread routes it, that thread deals with it itself, so two threads cannot pass it back
  // and forth. A window that no longer exists also answers false.
  if (!w || w->threadId == GetCurrentThreadId() || in.rerouted) return false;
  RawInput again = in;
  again.rerouted = true;
  QueueRawInput(*w->queue, again);
  return true;
}

// The message carries the time and point of the raw event, not those of the moment it is routed.
// If the window has gone meanwhile, the message is dropped.
void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const RawInput& in) {
  auto w = FindWindowRecord(hwnd, false);
  if (w) QueueInputMessage(w, message, wParam, lParam, in.pt, in.time);
}

// The caller holds the state's mutex and should be on the thread that set the timer, because a
// timer without a window belongs to its thread.
void StopTrackingLocked(Tracking& t) {
  if (t.timer != 0) KillTimer(nullptr, t.timer);
  t = Tracking{};
}

// WM_MOUSELEAVE when the mouse left the tracked window (or its client area).
void CheckLeave(HWND under, LRESULT hit) {
  InputState& s = State();
  HWND leaving = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    Tracking& t = s.tracking;
    // Over the frame of the tracked window the hit code is not HTCLIENT, so that counts as leaving
    // too.
    if (t.hwnd == nullptr || (t.hwnd == under && hit == HTCLIENT)) return;
    if (t.flags & TME_LEAVE) leaving = t.hwnd;
    // The request ends here, so one request yields at most one WM_MOUSELEAVE, and the window must
    // ask again to hear of the next.
    StopTrackingLocked(t);
  }
  if (leaving != nullptr) PostMessage(leaving, WM_MOUSELEAVE, 0, 0);
}

void NoteHoverMove(HWND under, POINT pt, DWORD time) {
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  Tracking& t = s.tracking;
  if (t.hwnd != under || !(t.flags & TME_HOVER)) return;
  // Half of kHoverSize is 2: going from x = 100 to 102 still counts as resting, while 103 starts
  // the wait again. The timer itself is left alone; HoverTick works out the time still missing.
  if (std::abs(pt.x - t.hoverPt.x) > kHoverSize / 2 || std::abs(pt.y - t.hoverPt.y) > kHoverSize / 2) {
    t.hoverPt = pt;
    t.hoverStart = time;
  }
}

void CALLBACK HoverTick(HWND, UINT, UINT_PTR id, DWORD) {
  InputState& s = State();
  HWND hovered = nullptr;
  POINT at{};
  WPARAM flags = 0;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    Tracking& t = s.tracking;
    // A tick of a timer that was replaced or cancelled stops that timer and does nothing else.
    if (id != t.timer) {
      KillTimer(nullptr, id);
      return;
    }
    const uint64_t now = TimerClockNow();
    const uint64_t rested = now - std::min<uint64_t>(now, t.hoverStart);
    // The timer may fire early in terms of rest. With a hover time of 400 ms and a mouse that last
    // moved 150 ms ago, it is set again for the remaining 250 ms.
    if (rested < t.hoverTime) {
      t.timer = SetTimer(nullptr, t.timer, static_cast<UINT>(t.hoverTime - rested), HoverTick);
      return;
    }
    KillTimer(nullptr, t.timer);
    t.timer = 0;
    t.flags &= ~TME_HOVER;
    hovered = t.hwnd;
    at = CursorPosition();
    flags = MouseKeyFlagsLocked(s);
    // A request that also asked for WM_MOUSELEAVE stays in force without its hover part; otherwise
    // it is finished.
    if (!(t.flags & TME_LEAVE)) t = Tracking{};
  }
  // The conversion fails when the window has been destroyed in between, and then nothing is
  // posted.
  if (hovered != nullptr && ScreenToClient(hovered, &at)) PostMessage(hovered, WM_MOUSEHOVER, flags, PointParam(at));
}

// Follows the mouse while a window is moved or sized by its frame.
void DragTo(const FrameDrag& d, POINT pt) {
  // The offset is measured from where the drag began, not from the last event, so skipped moves or
  // a stop at the minimum size leave no lasting error.
  const int dx = pt.x - d.start.x, dy = pt.y - d.start.y;
  RECT r = d.rect;
  if (d.hit == HTCAPTION) {
    SetWindowPos(d.hwnd, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  const bool left = d.hit == HTLEFT || d.hit == HTTOPLEFT || d.hit == HTBOTTOMLEFT;
  const bool right = d.hit == HTRIGHT || d.hit == HTTOPRIGHT || d.hit == HTBOTTOMRIGHT;
  const bool top = d.hit == HTTOP || d.hit == HTTOPLEFT || d.hit == HTTOPRIGHT;
  const bool bottom = d.hit == HTBOTTOM || d.hit == HTBOTTOMLEFT || d.hit == HTBOTTOMRIGHT;
  // The dragged edge is held back against the opposite one, which stays put: with left = 100,
  // right = 300 and dx = -20, left becomes 80, and dragging to the right stops at 300 -
  // kMinTrackW.
  if (left) r.left = std::min<LONG>(r.left + dx, r.right - kMinTrackW);
  if (right) r.right = std::max<LONG>(r.right + dx, r.left + kMinTrackW);
  if (top) r.top = std::min<LONG>(r.top + dy, r.bottom - kMinTrackH);
  if (bottom) r.bottom = std::max<LONG>(r.bottom + dy, r.top + kMinTrackH);
  SetWindowPos(d.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Relies on the eight edge and corner codes being consecutive, from HTLEFT to HTBOTTOMRIGHT.
bool IsSizingHit(LRESULT hit) { return hit >= HTLEFT && hit <= HTBOTTOMRIGHT; }

// Starts moving or sizing a window by its frame; false when the presenter does it.
void BeginFrameDrag(HWND hwnd, LRESULT hit, POINT screenPt) {
  FrameDragHandler handler = g_frameDragHandler.load();
  // A handler that answers true has taken the drag over, so neither capture nor drag data is set
  // up here.
  if (handler != nullptr && handler(hwnd, hit)) return;
  FrameDrag d{hwnd, hit, screenPt, {}};
  GetWindowRect(hwnd, &d.rect);
  // SetWindowPos places a child in its parent's client coordinates, so the screen rectangle is
  // converted as two points before the drag starts.
  if (HWND parent = (StyleOf(hwnd) & WS_CHILD) ? GetParent(hwnd) : nullptr) {
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&d.rect), 2);
  }
  // Comes before the lock, since SetCapture takes the same mutex and may send WM_CAPTURECHANGED. A
  // handler of that message may move the capture again, hence the check before the drag is stored.
  SetCapture(hwnd);
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.capture == hwnd) s.drag = d;
}

// Tries the takers in order: a mouse follower, a frame drag, then the ordinary path of target,
// leave and hover tracking, double click, activation, cursor, hooks and posting. State is copied
// under the lock and used after it, because nearly every later step can run window procedures.
void RouteMouse(const RawInput& in) {
  InputState& s = State();
  HWND capture;
  FrameDrag drag;
  HWND followed;
  MouseFollower follower;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // An event that is handed on records its button again on the other thread; that changes
    // nothing, because mouse buttons have no toggle bit.
    if (in.kind == RawInput::kButton) SetKey(s.keys, kButtonVk[in.button], in.down);
    capture = s.capture;
    drag = s.drag;
    followed = s.followed;
    follower = s.follower;
  }
  if (followed != nullptr && followed == capture && follower != nullptr) {
    if (HandOn(capture, in)) return;
    // The last argument is true only for the release of the left button.
    follower(capture, in.pt, in.kind == RawInput::kButton && in.button == 0 && !in.down);
    return;
  }
  if (drag.hwnd != nullptr && drag.hwnd == capture) {
    if (HandOn(capture, in)) return;
    // Letting go of the left button ends the drag, as ReleaseCapture clears it; other buttons are
    // swallowed meanwhile.
    if (in.kind == RawInput::kMouseMove) DragTo(drag, in.pt);
    else if (in.button == 0 && !in.down) ReleaseCapture();
    return;
  }
  HWND target = capture;
  LRESULT hit = HTCLIENT;
  // With a capture no hit test is made and `hit` stays HTCLIENT, so the capturing window gets
  // client messages even when the mouse is outside it.
  if (target == nullptr) target = HitWindow(in.pt, &hit);
  if (target != nullptr && HandOn(target, in)) return;
  bool tracking;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    tracking = s.tracking.hwnd != nullptr;
  }
  if (tracking) {
    LRESULT physicalHit = hit;
    // Leaving and hovering depend on where the mouse really is, so under a capture the hit test is
    // made just for them.
    HWND under = capture != nullptr ? HitWindow(in.pt, &physicalHit) : target;
    CheckLeave(under, physicalHit);
    if (in.kind == RawInput::kMouseMove) NoteHoverMove(under, in.pt, in.time);
  }
  if (target == nullptr) return;
  const bool nonClient = hit != HTCLIENT && hit != HTERROR;
  UINT message;
  if (in.kind == RawInput::kMouseMove) {
    message = nonClient ? WM_NCMOUSEMOVE : WM_MOUSEMOVE;
  } else {
    // For example WM_LBUTTONDOWN is 0x0201 and WM_LBUTTONUP is 0x0202.
    message = (nonClient ? kNcButtonDown : kButtonDown)[in.button] + (in.down ? 0 : 1);
  }
  // A disabled window gets no mouse message, only WM_SETCURSOR with HTERROR and the mouse message
  // in the high word.
  if (hit == HTERROR) {
    SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(static_cast<WORD>(hit), message));
    return;
  }
  if (in.kind == RawInput::kButton && in.down) {
    // Presses on the frame can always form a double click; in the client area the window's class
    // must ask for it with CS_DBLCLKS.
    bool dblclks = nonClient;
    if (!dblclks) {
      auto w = FindWindowRecord(target, false);
      std::lock_guard<std::mutex> lock(TableMutex());
      dblclks = w && w->cls && (w->cls->info.style & CS_DBLCLKS);
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    LastClick& last = s.lastClick;
    // With the default of 500 ms and a size of 4, a second press 300 ms later and 2 pixels away is
    // a double click, while 3 pixels away it starts a new pair. The unsigned time difference stays
    // right when the millisecond counter wraps.
    const bool twice = dblclks && last.hwnd == target && last.button == in.button && last.nonClient == nonClient &&
                       in.time - last.time <= s.doubleClickTime &&
                       std::abs(in.pt.x - last.pt.x) <= kDoubleClickSize / 2 &&
                       std::abs(in.pt.y - last.pt.y) <= kDoubleClickSize / 2;
    if (twice) {
      message += 2;
      // Forgetting the click makes a third quick press a plain one again, not a second double
      // click.
      last = LastClick{};
    } else {
      last = LastClick{target, in.button, nonClient, in.time, in.pt};
    }
  }
  bool eat = false;
  if (capture == nullptr) {
    HWND root = RootOf(target);
    // WM_MOUSEACTIVATE is sent only for a press on a window whose root is not in the foreground
    // yet; a window holding the capture is not asked.
    if (in.kind == RawInput::kButton && in.down && root != nullptr && root != GetForegroundWindow()) {
      LRESULT ma = SendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                               MAKELPARAM(static_cast<WORD>(hit), message));
      if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) ActivateByClick(root);
      // The window may be activated and the click still be kept from it, or the other way round;
      // the two answers are separate.
      eat = ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT;
    }
    // The activation handlers may have destroyed the target.
    if (!IsWindow(target)) return;
    SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(static_cast<WORD>(hit), message));
  }
  if (eat || !IsWindow(target)) return;
  WPARAM wParam;
  LPARAM lParam;
  // Frame messages carry the hit code and the screen point, client messages the held buttons and
  // keys and the point in client coordinates, which may be negative under a capture.
  if (nonClient) {
    wParam = static_cast<WPARAM>(hit);
    lParam = PointParam(in.pt);
  } else {
    POINT local = in.pt;
    ScreenToClient(target, &local);
    wParam = MouseKeyFlags();
    lParam = PointParam(local);
  }
  MOUSEHOOKSTRUCT info{in.pt, target, static_cast<UINT>(hit), 0};
  // Hooks see the message in its final form, after activation and WM_SETCURSOR; one that drops it
  // cannot undo those.
  if (CallMouseHooks(message, info)) return;
  Post(target, message, wParam, lParam, in);
}

// The window keys and typed text go to: the focus window, else the active window.
HWND KeyboardWindow(bool* hasFocus) {
  // The flag tells RouteKey whether a window has the focus. Without one, keys go to the active
  // window as system keys.
  HWND focus = FocusWindowOfAnyThread();
  *hasFocus = focus != nullptr;
  return focus != nullptr ? focus : GetForegroundWindow();
}

// The wheel scrolls what the cursor is over, as desktops do today: the window holding
// the capture, else the enabled window under the cursor, else the focus window.
void RouteWheel(const RawInput& in) {
  HWND target = nullptr;
  {
    InputState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    target = s.capture;
  }
  if (target == nullptr) {
    LRESULT hit = HTNOWHERE;
    HWND under = HitWindow(in.pt, &hit);
    // A disabled window or empty desktop under the cursor leaves the target open, so the focus
    // window gets the wheel.
    if (under != nullptr && hit != HTERROR && hit != HTNOWHERE) target = under;
  }
  if (target == nullptr) {
    bool hasFocus;
    target = KeyboardWindow(&hasFocus);
  }
  if (target == nullptr || HandOn(target, in)) return;
  // The delta sits in the high word as a signed 16-bit number: -120 becomes 0xFF88. Unlike in
  // other client mouse messages the point in lParam stays in screen coordinates.
  const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(MouseKeyFlags()), static_cast<WORD>(static_cast<SHORT>(in.wheelDelta)));
  MOUSEHOOKSTRUCT info{in.pt, target, static_cast<UINT>(HTCLIENT), 0};
  if (CallMouseHooks(WM_MOUSEWHEEL, info)) return;
  Post(target, WM_MOUSEWHEEL, wParam, PointParam(in.pt), in);
}

void RouteKey(const RawInput& in) {
  bool hasFocus;
  HWND target = KeyboardWindow(&hasFocus);
  // Handing on comes before the key is recorded; otherwise the second thread would find it already
  // down and mark a first press as a repeat.
  if (target != nullptr && HandOn(target, in)) return;
  InputState& s = State();
  const UINT vk = GenericKey(in.vk & 0xFF);
  bool wasDown, alt, ctrl;
  {
    // The key state follows every key, also one that no window hears.
    std::lock_guard<std::mutex> lock(s.mutex);
    // Read before SetKey changes it, since bit 30 of lParam reports the state before this message.
    wasDown = (s.keys[vk] & 0x80) != 0;
    SetKey(s.keys, in.vk, in.down);
    alt = (s.keys[VK_MENU] & 0x80) != 0;
    ctrl = (s.keys[VK_CONTROL] & 0x80) != 0;
  }
  if (target == nullptr) return;
  // System keys are those pressed without a focus window, with Alt but not Ctrl, F10, and Alt
  // itself. Alt has its own test because `alt` is already false when Alt goes up. Ctrl with Alt,
  // which AltGr produces, gives ordinary key messages.
  const bool sys = !hasFocus || (alt && !ctrl) || vk == VK_F10 || (vk == VK_MENU && !ctrl);
  const UINT message = in.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // The low 16 bits hold the repeat count, at least 1. The first press of a plain letter gives
  // 0x00000001 and its release 0xC0000001: bit 30 for having been down, bit 31 for going up.
  DWORD lParam = in.down ? std::clamp<UINT>(in.repeat, 1, 0xFFFF) : 1;
  if (Extended(in.vk)) lParam |= 1u << 24;
  if (alt) lParam |= 1u << 29;
  if (wasDown || !in.down) lParam |= 1u << 30;
  if (!in.down) lParam |= 1u << 31;
  Post(target, message, vk, static_cast<LPARAM>(lParam), in);
}

void RouteChar(const RawInput& in) {
  bool hasFocus;
  HWND target = KeyboardWindow(&hasFocus);
  if (target == nullptr || HandOn(target, in)) return;
  // One message carries a whole code point, also one above 0xFFFF, with a repeat count of 1.
  Post(target, WM_CHAR, in.codePoint, 1, in);
}

// The queue that input at a screen point is for: the capture window's, else that of
// the top-level window under it, else that of a window waiting for the mouse to leave.
std::shared_ptr<MessageQueue> MouseQueue(POINT pt) {
  InputState& s = State();
  HWND capture, tracked;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    capture = s.capture;
    tracked = s.tracking.hwnd;
  }
  if (capture != nullptr) {
    if (auto q = QueueOf(capture)) return q;
  }
  // Only a first guess: the receiving thread makes the full hit test in RouteMouse and hands the
  // event on if it belongs elsewhere.
  if (HWND under = WindowFromPoint(pt)) {
    if (auto q = QueueOf(under)) return q;
  }
  // Without this, a move onto the bare desktop would not reach the thread that has to notice the
  // mouse leaving.
  if (tracked != nullptr) {
    if (auto q = QueueOf(tracked)) return q;
  }
  // Over no window: the thread that had the mouse last (a press there may have taken
  // the capture meanwhile).
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.lastMouseQueue.lock();
}

std::shared_ptr<MessageQueue> KeyboardQueue() {
  bool hasFocus;
  HWND target = KeyboardWindow(&hasFocus);
  return target != nullptr ? QueueOf(target) : nullptr;
}

// The time and cursor position are taken at injection, so they stay right however long the event
// waits in a queue.
RawInput Stamped(RawInput::Kind kind) {
  RawInput in;
  in.kind = kind;
  in.time = static_cast<DWORD>(TimerClockNow());
  in.pt = CursorPosition();
  return in;
}

// Queues input for a thread; input no thread takes still changes the key state.
void Queue(const std::shared_ptr<MessageQueue>& q, const RawInput& in) {
  InputState& s = State();
  if (q) {
    if (in.kind == RawInput::kMouseMove || in.kind == RawInput::kButton) {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.lastMouseQueue = q;
    }
    QueueRawInput(*q, in);
    return;
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  // No thread will route this event, so the routed key table is brought up to date right here and
  // does not miss a release.
  if (in.kind == RawInput::kKey) SetKey(s.keys, in.vk, in.down);
  if (in.kind == RawInput::kButton) SetKey(s.keys, kButtonVk[in.button], in.down);
}

// The character a key makes on a US keyboard with the given shift state; 0 for none.
uint32_t CharOfKey(UINT vk, bool shift, bool ctrl, bool caps) {
  if (!ctrl) {
    if (uint32_t letter = LayoutLetter(vk)) return letter;  // the small letter: mnemonics fold case
  }
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives its control code: Ctrl+C is 'C' - 'A' + 1 = 3.
    if (ctrl) return vk - 'A' + 1;
    // Shift and Caps Lock cancel each other, so Shift+A with Caps Lock on gives a small a.
    return (shift != caps) ? vk : vk - 'A' + 'a';
  }
  if (ctrl) {
    switch (vk) {
      case VK_BACK: return 0x7F;
      case VK_RETURN: return '\n';
      case VK_SPACE: return ' ';
      case VK_ESCAPE: return 0x1B;
      default: return 0;
    }
  }
  // The string lists the shifted digits in order from 0, so Shift+2 picks the character at index
  // 2, '@'.
  if (vk >= '0' && vk <= '9') return shift ? static_cast<unsigned char>(")!@#$%^&*("[vk - '0']) : vk;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + (vk - VK_NUMPAD0);
  struct Pair { UINT vk; char plain, shifted; };
  static const Pair kKeys[] = {
      {VK_SPACE, ' ', ' '}, {VK_OEM_1, ';', ':'}, {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'},
      {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'}, {VK_OEM_3, '`', '~'},
      {VK_OEM_4, '[', '{'}, {VK_OEM_5, '\\', '|'}, {VK_OEM_6, ']', '}'}, {VK_OEM_7, '\'', '"'},
      {VK_MULTIPLY, '*', '*'}, {VK_ADD, '+', '+'}, {VK_SUBTRACT, '-', '-'}, {VK_DECIMAL, '.', '.'},
      {VK_DIVIDE, '/', '/'}, {VK_BACK, '\b', '\b'}, {VK_TAB, '\t', '\t'}, {VK_RETURN, '\r', '\r'},
      {VK_ESCAPE, 0x1B, 0x1B},
  };
  for (const Pair& p : kKeys) {
    if (p.vk == vk) return static_cast<unsigned char>(shift ? p.shifted : p.plain);
  }
  return 0;
}

// The code points of UTF-8 text; each byte of a bad sequence becomes U+FFFD.
std::vector<uint32_t> DecodeUtf8(std::string_view text) {
  static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The first byte tells how many more belong to the character; -1 marks a byte that cannot
    // start one.
    const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra <= 0) {
      out.push_back(extra == 0 ? b : 0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for one, two or three
    // more bytes. E2 82 AC thus starts with 2, goes to 0x82 and ends as 0x20AC.
    uint32_t cp = b & (0x3Fu >> extra);
    bool ok = i + static_cast<size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the end of Unicode. C0 80 would give 0,
    // which is below the minimum of 0x80 for two bytes.
    ok = ok && cp >= kMin[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    out.push_back(ok ? cp : 0xFFFD);
    // After a bad sequence only its first byte is passed, so a good character right behind it is
    // still found; C0 80 gives two U+FFFD.
    i += ok ? static_cast<size_t>(extra) + 1 : 1;
  }
  return out;
}

// Keeps the input state from pointing at windows that can no longer take input: the capture is
// given up when its window or an ancestor is hidden, disabled or destroyed, and tracking and click
// data go with a destroyed window.
class InputObserver : public WindowObserver {
 public:
  void OnWindowChanged(const WindowChange& change) override {
    const bool gone = (change.what & kWindowDestroyed) != 0;
    const bool hidden = (change.what & kWindowHidden) != 0;
    const bool disabled = (change.what & kWindowEnabled) && !IsWindowEnabled(change.hwnd);
    if (!gone && !hidden && !disabled) return;
    InputState& s = State();
    bool release = false;
    const bool ownThread = GetWindowThreadProcessId(change.hwnd, nullptr) == GetCurrentThreadId();
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.capture != nullptr && (s.capture == change.hwnd || IsChild(change.hwnd, s.capture))) {
        // The capture of a destroyed window is cleared at once, without a message. For a hidden or
        // disabled one ReleaseCapture does it, so the window hears WM_CAPTURECHANGED, but only on
        // the thread that holds the capture.
        if (gone) {
          s.capture = nullptr;
          s.captureThread = 0;
          s.drag = FrameDrag{};
        } else {
          release = s.captureThread == GetCurrentThreadId();
        }
      }
      if (gone) {
        if (s.tracking.hwnd == change.hwnd) {
          // The timer is one of the window's thread (elsewhere it stops itself at its next tick).
          if (ownThread) StopTrackingLocked(s.tracking);
          s.tracking = Tracking{};
        }
        if (s.lastClick.hwnd == change.hwnd) s.lastClick = LastClick{};
        if (s.pressedWindow == change.hwnd) s.pressedWindow = nullptr;
      }
    }
    // Waits until the lock is released, as ReleaseCapture takes the same mutex and sends a
    // message.
    if (release) ReleaseCapture();
  }
};

// Its global instance registers the observer during static initialisation; the observer is static
// because it must outlive the constructor.
struct Installer {
  Installer() {
    static InputObserver observer;
    AddWindowObserver(&observer);
  }
};
Installer g_installer;

}  // namespace

POINT CursorPosition() {
  // One atomic read gives an x and y that belong together, and the casts through int32_t bring
  // back negative values.
  const uint64_t v = g_cursor;
  return POINT{static_cast<LONG>(static_cast<int32_t>(v >> 32)), static_cast<LONG>(static_cast<int32_t>(v & 0xFFFFFFFF))};
}

void QueueRawInput(MessageQueue& q, const RawInput& in) {
  {
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    // A thread whose queue has ended takes no more input; the event is dropped.
    if (q.ended) return;
    q.raw.push_back(in);
  }
  gk::kernel::NotifyWaiters();
}

void QueueInputMessage(const std::shared_ptr<WindowRecord>& window, UINT message, WPARAM wParam, LPARAM lParam,
                       POINT pt, DWORD time) {
  {
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    // A window destroyed since the target was chosen gets nothing more.
    if (window->queue->ended || !window->alive) return;
    window->queue->input.push_back(PostedMessage{window, message, wParam, lParam, time, pt});
  }
  gk::kernel::NotifyWaiters();
}

void RouteRawInput(MessageQueue&, const RawInput& in) {
  switch (in.kind) {
    case RawInput::kMouseMove:
    case RawInput::kButton: RouteMouse(in); break;
    case RawInput::kWheel: RouteWheel(in); break;
    case RawInput::kKey: RouteKey(in); break;
    case RawInput::kChar: RouteChar(in); break;
    case RawInput::kActivate:
      // A null window means that another program has taken the desktop's focus.
      if (in.window != nullptr) {
        if (!HandOn(in.window, in)) SetForegroundWindow(in.window);
      } else {
        DeactivateAll();
      }
      break;
  }
}

void InjectMouseMove(POINT screenPt) {
  // Stored first, because Stamped takes the event's point from the cursor position.
  StoreCursor(screenPt);
  Queue(MouseQueue(screenPt), Stamped(RawInput::kMouseMove));
}

void InjectMouseButton(MouseButton button, bool down) {
  const int index = static_cast<int>(button);
  {
    InputState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    SetKey(s.async, kButtonVk[index], down);
  }
  RawInput in = Stamped(RawInput::kButton);
  in.button = index;
  in.down = down;
  Queue(MouseQueue(in.pt), in);
}

void InjectMouseButtonAt(MouseButton button, bool down, POINT screenPt) {
  // A press at a new place is preceded by a move there, so windows see the mouse arrive before the
  // button changes.
  if (screenPt.x != CursorPosition().x || screenPt.y != CursorPosition().y) InjectMouseMove(screenPt);
  InjectMouseButton(button, down);
}

void InjectWheel(int delta) {
  RawInput in = Stamped(RawInput::kWheel);
  // The delta has to fit the signed 16 bits it gets in the message.
  in.wheelDelta = std::clamp(delta, -32768, 32767);
  Queue(KeyboardQueue(), in);
}

void InjectKey(UINT vk, bool down, UINT repeat) {
  {
    InputState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    SetKey(s.async, vk, down);
  }
  RawInput in = Stamped(RawInput::kKey);
  in.vk = vk & 0xFF;
  in.down = down;
  in.repeat = repeat;
  Queue(KeyboardQueue(), in);
}

void InjectText(std::string_view utf8) {
  // Looked up once, so the characters of one text are queued to the same thread and stay in order.
  auto q = KeyboardQueue();
  for (uint32_t cp : DecodeUtf8(utf8)) {
    RawInput in = Stamped(RawInput::kChar);
    in.codePoint = cp;
    Queue(q, in);
  }
}

void ReleaseAllInput() {
  // The keys are collected first and released after the lock, since the Inject functions take the
  // same mutex.
  std::vector<UINT> held;
  {
    InputState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (UINT vk = 1; vk < 256; ++vk) {
      // The sided keys go up with their generic key.
      if ((s.async[vk] & 0x80) && !(vk >= VK_LSHIFT && vk <= VK_RMENU)) held.push_back(vk);
    }
  }
  for (UINT vk : held) {
    if (vk == VK_LBUTTON) InjectMouseButton(MouseButton::kLeft, false);
    else if (vk == VK_RBUTTON) InjectMouseButton(MouseButton::kRight, false);
    else if (vk == VK_MBUTTON) InjectMouseButton(MouseButton::kMiddle, false);
    else InjectKey(vk, false);
  }
}

void InjectActivation(HWND hwnd) {
  RawInput in = Stamped(RawInput::kActivate);
  in.window = hwnd;
  // When the program loses the focus there is no window to go by, so the active window's thread
  // gets the event; with no active window either, nothing is queued.
  HWND active = GetForegroundWindow();
  if (HWND target = hwnd != nullptr ? hwnd : active) Queue(QueueOf(target), in);
}

void PumpUntilIdle() {
  while (PumpWaitingMessages()) {
    MSG msg;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) return;
  }
}

void SetFrameDragHandler(FrameDragHandler handler) { g_frameDragHandler = handler; }
void SetBeepHandler(BeepHandler handler) { g_beepHandler = handler; }

void FollowMouse(HWND hwnd, MouseFollower follow) {
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Following works only for the window that already holds the capture, so SetCapture must come
  // first.
  if (s.capture != hwnd) return;
  s.followed = hwnd;
  s.follower = follow;
}

LRESULT DefaultHitTest(HWND hwnd, POINT pt) {
  auto w = FindWindowRecord(hwnd, false);
  if (!w) return HTNOWHERE;
  RECT r;
  DWORD style, exStyle;
  bool menu;
  {
    // The window's data is copied under the table lock, and the layout is worked out afterwards
    // without it.
    std::lock_guard<std::mutex> lock(TableMutex());
    POINT o = ParentOriginOnScreen(*w);
    r = w->rect;
    OffsetRect(&r, o.x, o.y);
    style = w->style;
    exStyle = w->exStyle;
    menu = w->parent == nullptr && w->menu != nullptr;
  }
  if (!Contains(r, pt)) return HTNOWHERE;
  const bool minimized = (style & WS_MINIMIZE) != 0, maximized = (style & WS_MAXIMIZE) != 0;
  NonClientLayout nc =
      LayoutNonClient(style, exStyle, menu, r.right - r.left, r.bottom - r.top, minimized, maximized);
  // The layout counts from the window's own top left corner, so the screen point is shifted to
  // match.
  const POINT p{pt.x - r.left, pt.y - r.top};
  if (Contains(nc.client, p)) return HTCLIENT;
  // The buttons and the icon are tested before the caption, so they win where they lie inside it.
  if (Contains(nc.closeBox, p)) return HTCLOSE;
  if (Contains(nc.maximizeBox, p)) return HTMAXBUTTON;
  if (Contains(nc.minimizeBox, p)) return HTMINBUTTON;
  if (Contains(nc.icon, p)) return HTSYSMENU;
  // What is left of a minimised window acts as caption, so it can be dragged from there.
  if (minimized) return HTCAPTION;
  if (Contains(nc.caption, p)) return HTCAPTION;
  if (Contains(nc.menuBar, p)) return HTMENU;
  if (Contains(nc.vscroll, p)) return HTVSCROLL;
  if (Contains(nc.hscroll, p)) return HTHSCROLL;
  // In a sizable window that is not maximised the size box works like the bottom right corner of
  // the frame.
  if (Contains(nc.sizeBox, p)) return (nc.sizable && !maximized) ? HTBOTTOMRIGHT : HTSIZE;
  const int width = r.right - r.left, height = r.bottom - r.top;
  const bool inFrame = nc.frame > 0 && (p.x < nc.frame || p.y < nc.frame || p.x >= width - nc.frame ||
                                        p.y >= height - nc.frame);
  // What is left inside the frame but outside the client area, such as the client edge, counts as
  // plain border.
  if (!inFrame) return HTBORDER;
  if (!nc.sizable || maximized) return HTBORDER;
  // Corners reach further along the edges than the frame is thick, which makes them easier to
  // grab: a point on the left edge with p.y below kSizingCorner is HTTOPLEFT, not HTLEFT.
  const bool left = p.x < kSizingCorner, right = p.x >= width - kSizingCorner;
  const bool top = p.y < kSizingCorner, bottom = p.y >= height - kSizingCorner;
  if (p.y < nc.frame) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
  if (p.y >= height - nc.frame) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
  if (p.x < nc.frame) return top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
  // The point is in the frame but not at its top, bottom or left, so only the right edge remains.
  return top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
}

// Answers true when the message was dealt with here, with the answer in *result, which is 0 unless
// a case sets it; false leaves the message to other default handling.
bool DefaultInputMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  auto child = [hwnd] { return (StyleOf(hwnd) & WS_CHILD) != 0; };
  switch (message) {
    case WM_NCHITTEST:
      *result = DefaultHitTest(hwnd, ParamPoint(lParam));
      return true;
    case WM_SETCURSOR:
      *result = DefaultSetCursor(hwnd, wParam, lParam);
      return true;
    case WM_MOUSEACTIVATE:
      if (child()) {
        // The parent is asked first and any answer but 0 stands, so a parent can keep a click on
        // its child from activating the window.
        if (LRESULT r = SendMessage(GetParent(hwnd), WM_MOUSEACTIVATE, wParam, lParam)) {
          *result = r;
          return true;
        }
      }
      *result = MA_ACTIVATE;
      return true;
    case WM_ACTIVATE:
      // The high word is nonzero for a minimised window, which is activated without getting the
      // focus.
      if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) SetFocus(hwnd);
      return true;
    case WM_MOUSEWHEEL:
      // A wheel message a child does not handle climbs from parent to parent, each step made by
      // the default handling of the window reached.
      if (child()) *result = SendMessage(GetParent(hwnd), message, wParam, lParam);
      return true;
    case WM_CANCELMODE:
      if (GetCapture() == hwnd) ReleaseCapture();
      return true;
    case WM_CAPTURECHANGED:
      // Losing the capture must also end a scroll-bar drag that depended on it.
      EndWindowScrollTracking(hwnd);
      return true;
    case WM_RBUTTONUP: {
      // WM_CONTEXTMENU takes a screen point while WM_RBUTTONUP has a client one; WM_NCRBUTTONUP
      // already carries a screen point and passes it on unchanged.
      POINT pt = ParamPoint(lParam);
      ClientToScreen(hwnd, &pt);
      SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), PointParam(pt));
      return true;
    }
    case WM_NCRBUTTONUP:
      SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lParam);
      return true;
    case WM_CONTEXTMENU:
      if (child()) {
        // An lParam of -1 stands for a request from the keyboard, which has no point, so the
        // caption test below is skipped for it.
        SendMessage(GetParent(hwnd), message, wParam, lParam);
      } else if (lParam != -1) {
        // A right click on the caption opens the system menu there.
        const POINT pt = ParamPoint(lParam);
        const LRESULT hit = SendMessage(hwnd, WM_NCHITTEST, 0, lParam);
        if (hit == HTCAPTION || hit == HTSYSMENU) ShowSystemMenu(hwnd, false, &pt);
      }
      return true;
    case WM_SYSCHAR:
      // Alt+Space: the system menu of the top-level window.
      if (wParam == ' ' && (lParam & (1 << 29))) SendMessage(RootOf(hwnd), WM_SYSCOMMAND, SC_KEYMENU, ' ');
      return true;
    case WM_KEYUP:
      if (wParam == VK_APPS) SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
      return true;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (lParam & (1 << 29))) {
        // Posted, so the window closes only after the handling of this key message has returned.
        PostMessage(RootOf(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      } else if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0) {
        SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
      }
      return true;
    case WM_NCLBUTTONDOWN: {
      const auto hit = static_cast<LRESULT>(wParam);
      const DWORD style = StyleOf(hwnd);
      if (hit == HTVSCROLL || hit == HTHSCROLL) {
        TrackWindowScrollBar(hwnd, hit, ParamPoint(lParam));
      } else if (hit == HTCLOSE || hit == HTMINBUTTON || hit == HTMAXBUTTON) {
        InputState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // A press on a caption button is only remembered; the command follows when the button is
        // released over the same one.
        s.pressedWindow = hwnd;
        s.pressedHit = hit;
      } else if (hit == HTSYSMENU) {
        // The low four bits carry the hit code along with the command, and WM_SYSCOMMAND masks
        // them off again.
        SendMessage(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU + HTSYSMENU, lParam);
      } else if ((hit == HTCAPTION && !(style & WS_MAXIMIZE)) ||
                 (IsSizingHit(hit) && (style & WS_THICKFRAME) && !(style & (WS_MAXIMIZE | WS_MINIMIZE)))) {
        BeginFrameDrag(hwnd, hit, ParamPoint(lParam));
      }
      return true;
    }
    case WM_NCLBUTTONUP: {
      const auto hit = static_cast<LRESULT>(wParam);
      bool pressed;
      {
        InputState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // A press on Close released over Maximize does nothing. The press is forgotten on any
        // release over the frame, so it cannot match a later one.
        pressed = s.pressedWindow == hwnd && s.pressedHit == hit;
        s.pressedWindow = nullptr;
      }
      if (!pressed) return true;
      // Only the three button codes can have been remembered, so what is neither close nor
      // minimise is the maximise button, which restores a window that is already maximised.
      WPARAM command = hit == HTCLOSE ? SC_CLOSE : hit == HTMINBUTTON ? SC_MINIMIZE
                                                   : IsZoomed(hwnd)   ? SC_RESTORE
                                                                      : SC_MAXIMIZE;
      SendMessage(hwnd, WM_SYSCOMMAND, command, lParam);
      return true;
    }
    case WM_NCLBUTTONDBLCLK: {
      const auto hit = static_cast<LRESULT>(wParam);
      if (hit == HTVSCROLL || hit == HTHSCROLL) {
        TrackWindowScrollBar(hwnd, hit, ParamPoint(lParam));  // a second press is a press
      } else if (hit == HTSYSMENU) {
        SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      } else if (hit == HTCAPTION && (StyleOf(hwnd) & WS_MAXIMIZEBOX)) {
        SendMessage(hwnd, WM_SYSCOMMAND, (IsZoomed(hwnd) || IsIconic(hwnd)) ? SC_RESTORE : SC_MAXIMIZE, lParam);
      }
      return true;
    }
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: {
          bool noClose = false;
          if (auto w = FindWindowRecord(hwnd, false)) {
            std::lock_guard<std::mutex> lock(TableMutex());
            noClose = w->cls && (w->cls->info.style & CS_NOCLOSE);
          }
          // The class style is read under the table lock, but WM_CLOSE goes out after it is
          // released, since its handler may destroy the window.
          if (!noClose) SendMessage(hwnd, WM_CLOSE, 0, 0);
          break;
        }
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_MOVE:
        case SC_SIZE:
          // Moving and sizing from the keyboard is the desktop's business.
          if (FrameDragHandler handler = g_frameDragHandler.load()) {
            handler(hwnd, (wParam & 0xFFF0) == SC_MOVE ? HTCAPTION : HTBOTTOMRIGHT);
          }
          break;
        case SC_MOUSEMENU: ShowSystemMenu(hwnd, false); break;
        case SC_KEYMENU:
          if (lParam == ' ') ShowSystemMenu(hwnd, true);
          break;
        default: break;
      }
      return true;
    default:
      return false;
  }
}

}  // namespace gk::user

using gk::user::InputState;

// A thread can capture the mouse only for its own windows. Taking the capture for another window
// ends a frame drag or follower of the earlier one.
HWND SetCapture(HWND hwnd) {
  auto w = gk::user::FindWindowRecord(hwnd);
  if (!w) return nullptr;
  if (w->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  InputState& s = gk::user::State();
  HWND old;
  DWORD oldThread;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    old = s.capture;
    oldThread = s.captureThread;
    s.capture = hwnd;
    s.captureThread = w->threadId;
    if (s.drag.hwnd != hwnd) s.drag = gk::user::FrameDrag{};
    if (s.followed != hwnd) s.followed = nullptr;
  }
  // Told after the change, so GetCapture in the handler already answers the new state; taking the
  // capture again for the same window sends nothing.
  if (old != nullptr && old != hwnd && IsWindow(old)) {
    SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  }
  // The previous holder is named only if it belonged to the calling thread, in line with
  // GetCapture.
  return oldThread == GetCurrentThreadId() ? old : nullptr;
}

BOOL ReleaseCapture() {
  InputState& s = gk::user::State();
  HWND old;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Without a capture, or with one held by another thread, nothing changes and the call still
    // succeeds.
    if (s.capture == nullptr || s.captureThread != GetCurrentThreadId()) return TRUE;
    old = s.capture;
    s.capture = nullptr;
    s.captureThread = 0;
    s.drag = gk::user::FrameDrag{};
    s.followed = nullptr;
  }
  if (IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  InputState& s = gk::user::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.captureThread == GetCurrentThreadId() ? s.capture : nullptr;
}

BOOL GetCursorPos(LPPOINT pt) {
  if (pt == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pt = gk::user::CursorPosition();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Goes through the same path as a real move, so windows also get the mouse messages for it.
  gk::user::InjectMouseMove(POINT{x, y});
  return TRUE;
}

SHORT GetKeyState(int vk) {
  InputState& s = gk::user::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const BYTE b = s.keys[vk & 0xFF];
  // The high bits make the result negative while the key is down, which callers test with < 0; bit
  // 0 is the toggle.
  return static_cast<SHORT>(((b & 0x80) ? 0xFF80 : 0) | (b & 0x01));
}

SHORT GetAsyncKeyState(int vk) {
  InputState& s = gk::user::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Reports only up or down; the toggle bit is left out.
  return static_cast<SHORT>((s.async[vk & 0xFF] & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(LPBYTE state) {
  if (state == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  InputState& s = gk::user::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::copy(std::begin(s.keys), std::end(s.keys), state);
  return TRUE;
}

UINT GetDoubleClickTime() {
  InputState& s = gk::user::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.doubleClickTime;
}

BOOL SetDoubleClickTime(UINT ms) {
  InputState& s = gk::user::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.doubleClickTime = ms == 0 ? gk::user::kDefaultDoubleClickTime : ms;
  return TRUE;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (track == nullptr || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  InputState& s = gk::user::State();
  // A query changes nothing and writes the current request into the caller's structure, with zeros
  // when there is none.
  if (track->dwFlags & TME_QUERY) {
    std::lock_guard<std::mutex> lock(s.mutex);
    const gk::user::Tracking& t = s.tracking;
    track->dwFlags = t.hwnd != nullptr ? t.flags : 0;
    track->hwndTrack = t.hwnd;
    track->dwHoverTime = t.hwnd != nullptr ? t.hoverTime : 0;
    return TRUE;
  }
  const DWORD kinds = track->dwFlags & (TME_HOVER | TME_LEAVE);
  if (track->dwFlags & TME_CANCEL) {
    std::lock_guard<std::mutex> lock(s.mutex);
    gk::user::Tracking& t = s.tracking;
    if (t.hwnd == track->hwndTrack) {
      // Only the kinds named are cancelled; the request ends when neither hover nor leave remains.
      t.flags &= ~kinds;
      if ((t.flags & TME_HOVER) == 0 && t.timer != 0) {
        KillTimer(nullptr, t.timer);
        t.timer = 0;
      }
      if (t.flags == 0) t = gk::user::Tracking{};
    }
    return TRUE;
  }
  auto w = gk::user::FindWindowRecord(track->hwndTrack);
  if (!w) return FALSE;
  if (w->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  HWND leaveNow = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    gk::user::Tracking& t = s.tracking;
    if (t.hwnd != track->hwndTrack) {
      // There is room for one request, so a new window replaces the old one, which is told that
      // the mouse left it if it had asked to know.
      if (t.hwnd != nullptr && (t.flags & TME_LEAVE)) leaveNow = t.hwnd;
      gk::user::StopTrackingLocked(t);
      t.hwnd = track->hwndTrack;
    }
    t.flags |= kinds;
    if (kinds & TME_HOVER) {
      t.hoverTime = track->dwHoverTime == HOVER_DEFAULT ? gk::user::kHoverTime : track->dwHoverTime;
      t.hoverPt = gk::user::CursorPosition();
      t.hoverStart = gk::user::TimerClockNow();
      // Passing the old timer id sets that timer again instead of adding a second one; the
      // shortest wait is 1 ms.
      t.timer = SetTimer(nullptr, t.timer, std::max<UINT>(t.hoverTime, 1), gk::user::HoverTick);
    }
  }
  if (leaveNow != nullptr) PostMessage(leaveNow, WM_MOUSELEAVE, 0, 0);
  // A window that the mouse is not over hears at once that it left.
  if (kinds & TME_LEAVE) {
    POINT pt = gk::user::CursorPosition();
    HWND under = WindowFromPoint(pt);
    if (under != track->hwndTrack || !gk::user::ClientContains(under, pt)) {
      {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Ends the whole request, so a hover asked for in the same call is dropped as well.
        gk::user::StopTrackingLocked(s.tracking);
      }
      PostMessage(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
    }
  }
  return TRUE;
}

BOOL MessageBeep(UINT type) {
  if (gk::user::BeepHandler handler = gk::user::g_beepHandler.load()) handler(type);
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  const UINT vk = static_cast<UINT>(msg->wParam);
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool alt = GetKeyState(VK_MENU) < 0, caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
  // Ctrl with Alt makes no character here.
  if (ctrl && alt) return FALSE;
  const uint32_t ch = gk::user::CharOfKey(vk, shift, ctrl, caps);
  if (ch == 0) return FALSE;
  // When the desktop composes text, printable characters are not made from plain key presses;
  // injected text brings them, and they would otherwise appear twice. Enter, Tab, Backspace,
  // Escape and Ctrl+letter still come from here, as do the characters of Alt combinations.
  if (msg->message == WM_KEYDOWN && ch >= 0x20 && ch != 0x7F && gk::user::DesktopComposesText()) return FALSE;
  auto w = gk::user::FindWindowRecord(msg->hwnd, false);
  // The message goes into the window's queue, so the window must belong to the calling thread.
  if (!w || w->threadId != GetCurrentThreadId()) return FALSE;
  const UINT message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  {
    // The character is the next message the thread takes.
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    w->queue->posted.push_front(gk::user::PostedMessage{w, message, ch, msg->lParam, msg->time, msg->pt});
  }
  gk::kernel::NotifyWaiters();
  return TRUE;
}
