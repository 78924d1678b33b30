/*
 * Records what each window still has to paint (an update region and flags for erasing, frame and
 * internal paint) and mirrors that debt into its queue's paint list. Public calls and observed
 * window changes both go through Redraw, which marks the window and the children it reaches.
 * BeginPaint takes the debt off again before the drawing starts. TableMutex guards this state and
 * is released before any message is sent, because the handlers call back into functions that lock
 * it.
 */
#include "platform/user/paint.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/rgn.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/threadid.h"
#include "platform/user/msgqueue.h"
#include "platform/user/ncpaint.h"
#include "platform/user/surface.h"
#include "platform/user/windowdc.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowrecord.h"

namespace gk::user {
namespace {

using gk::gdi::Region;
using Record = std::shared_ptr<WindowRecord>;

// Atomic because it is set and read without TableMutex. BeginPaint calls the hook with true and
// EndPaint with false.
std::atomic<CaretPaintHook> g_caretHook{nullptr};

// Everything below that takes a `Locked` name expects TableMutex() held.

RECT ClientBox(const WindowRecord& w) {
  // The record holds its rectangles in the parent's client coordinates; this moves the client to
  // (0, 0), the system the update region uses.
  return RECT{0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top};
}

bool HasFrame(const WindowRecord& w) { return !EqualRect(&w.rect, &w.client); }

// Counts the ancestors that still have a record: 0 without a parent, 2 for a grandchild.
int DepthLocked(const WindowRecord& w) {
  int depth = 0;
  for (HWND p = w.parent; p != nullptr;) {
    auto parent = FindWindowRecordLocked(p);
    if (!parent) break;
    ++depth;
    p = parent->parent;
  }
  return depth;
}

// A pending erase does not count by itself, since it is set along with a non-empty update region.
bool OwedLocked(const WindowRecord& w) {
  return w.alive && (!w.update.Empty() || w.framePending || w.internalPaint);
}

// Brings the queue's list of windows owed a WM_PAINT in line with the window.
void SyncQueueLocked(const Record& w) {
  // Must follow each change to the update region, framePending or internalPaint, or the list would
  // keep a window that owes nothing or lack one that does.
  if (!w->queue) return;
  const bool owed = OwedLocked(*w);
  const int depth = owed ? DepthLocked(*w) : 0;
  bool added = false;
  {
    // WaitMutex is taken while TableMutex is held. Code that needs both must keep this order, or
    // two threads could block each other.
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    auto& list = w->queue->paint;
    auto it = std::find_if(list.begin(), list.end(), [&](const PaintEntry& e) { return e.window == w; });
    if (owed && it == list.end()) {
      if (!w->queue->ended) {
        list.push_back(PaintEntry{w, depth});
        added = true;
      }
    } else if (owed) {
      // The window may have got another parent since it was listed, so its depth is written again.
      it->depth = depth;
    } else if (it != list.end()) {
      list.erase(it);
    }
  }
  // Only a new entry wakes the waiters, and WaitMutex is already released by then.
  if (added) gk::kernel::NotifyWaiters();
}

// Drops the debts of the whole subtree, including children that were invalidated on their own.
void ClearLocked(const Record& w) {
  w->update = Region();
  w->erasePending = w->framePending = w->internalPaint = false;
  SyncQueueLocked(w);
  for (const auto& child : w->children) ClearLocked(child);
}

// Applies RedrawWindow's state changes to a window and, by the rules for children, to
// the children the area reaches. `area` is in the window's client coordinates (null:
// all of it); `reached` collects the windows in paint order.
void ApplyLocked(const Record& w, const Region* area, UINT flags, bool top, std::vector<Record>* reached) {
  // A window that fails this test also ends the walk for everything below it.
  if (!w->alive || w->messageOnly || !VisibleLocked(*w)) return;
  reached->push_back(w);
  const RECT box = ClientBox(*w);
  // Cut to the client box, so an area over the frame does not enter the update region; the frame
  // has its own flag.
  const Region part = area ? area->Intersect(box) : Region(box);
  if (flags & RDW_INVALIDATE) {
    if (!part.Empty()) {
      w->update = w->update.Combine(part, Region::Op::kOr);
      if (flags & RDW_ERASE) w->erasePending = true;
    }
    if (HasFrame(*w)) {
      bool frameReached = area == nullptr;
      if (area != nullptr) {
        // The window rectangle is moved into client coordinates: with the window at (100, 50) and
        // the client at (104, 78) it starts at (-4, -28). Whatever of the area lies in it but
        // outside the client box touches the frame.
        RECT whole = w->rect;
        OffsetRect(&whole, -w->client.left, -w->client.top);
        frameReached = !area->Intersect(whole).Combine(Region(box), Region::Op::kDiff).Empty();
      }
      // The window the call names needs RDW_FRAME for this, while a child reached from its parent
      // owes its frame as soon as the area touches it.
      if (frameReached && (!top || (flags & RDW_FRAME))) w->framePending = true;
    }
  }
  if (flags & RDW_VALIDATE) {
    w->update = area ? w->update.Combine(part, Region::Op::kDiff) : Region();
    if (w->update.Empty()) w->erasePending = false;
    // Validating a part leaves the frame owed unless RDW_NOFRAME is given; validating everything
    // clears it only together with RDW_FRAME.
    if ((flags & RDW_NOFRAME) || (area == nullptr && (flags & RDW_FRAME))) w->framePending = false;
  }
  if (flags & RDW_NOERASE) w->erasePending = false;
  if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
  if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
  SyncQueueLocked(w);
  // RDW_ALLCHILDREN wins over RDW_NOCHILDREN. With neither, the children follow only if the parent
  // does not clip them.
  const bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
  if (!children) return;
  const std::vector<Record> list = w->children;
  for (const auto& child : list) {
    if (!(child->style & WS_VISIBLE)) continue;
    // Cut to the child's window, then moved to its client. A parent area (0, 0, 20, 20) over a
    // child at (10, 10) with its client at (12, 12) becomes (-2, -2, 8, 8); the negative part is
    // how the child sees that its frame was reached.
    Region childArea = part.Intersect(child->rect);
    if (childArea.Empty()) continue;
    childArea.Offset(-child->client.left, -child->client.top);
    ApplyLocked(child, &childArea, flags, false, reached);
  }
}

// Sends an owed WM_ERASEBKGND now, with a context cut to the update region.
void EraseNow(const Record& w) {
  Region update;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    if (!w->erasePending) return;
    // Cleared before the message goes out, so a handler that comes back here does not erase twice.
    // The update region stays, and WM_PAINT is still owed.
    w->erasePending = false;
    update = w->update;
  }
  HDC dc = OpenWindowDC(w->hwnd, 0, &update);
  if (dc == nullptr) return;
  SendMessage(w->hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ReleaseDC(w->hwnd, dc);
}

// Reads and clears the flag under one lock, so a single caller gets to send WM_NCPAINT for it. The
// queue is synced because the frame may have been the only debt.
bool TakeFrame(const Record& w) {
  std::lock_guard<std::mutex> lock(TableMutex());
  const bool frame = w->framePending;
  w->framePending = false;
  SyncQueueLocked(w);
  return frame;
}

// RDW_ERASENOW and RDW_UPDATENOW for the windows a call reached, parents first.
void PaintNow(const std::vector<Record>& windows, bool update) {
  for (const auto& w : windows) {
    // Handlers of windows earlier in the list may have destroyed this one; the shared pointer
    // keeps its record readable.
    if (!w->alive) continue;
    bool owed;
    {
      std::lock_guard<std::mutex> lock(TableMutex());
      // Asked anew for each window, since painting a parent can settle or add to what its children
      // owe.
      owed = OwedLocked(*w);
    }
    if (update) {
      if (owed) SendMessage(w->hwnd, WM_PAINT, 0, 0);
      continue;
    }
    if (TakeFrame(w)) SendMessage(w->hwnd, WM_NCPAINT, 1, 0);
    EraseNow(w);
  }
}

// Declared ahead because Redraw and RedrawAll call each other.
BOOL Redraw(HWND hwnd, const Region* area, UINT flags);

BOOL RedrawAll(const Region* area, UINT flags) {
  // The handles are gathered first, because Redraw can send messages whose handlers create or
  // destroy windows during the walk.
  std::vector<HWND> windows;
  EnumWindows(
      [](HWND h, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  for (HWND h : windows) Redraw(h, area, flags);
  return TRUE;
}

BOOL Redraw(HWND hwnd, const Region* area, UINT flags) {
  if (hwnd == nullptr) return RedrawAll(area, flags);
  auto w = FindWindowRecord(hwnd);
  if (!w) return FALSE;
  std::vector<Record> reached;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    ApplyLocked(w, area, flags, true, &reached);
  }
  // Messages wait until the lock is gone. If both flags are set, RDW_UPDATENOW decides, and
  // WM_PAINT brings the erasing with it.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) PaintNow(reached, (flags & RDW_UPDATENOW) != 0);
  return TRUE;
}

// The frame of a window is drawn again at its next paint.
void OweFrame(HWND hwnd) {
  auto w = FindWindowRecord(hwnd, false);
  if (!w) return;
  std::lock_guard<std::mutex> lock(TableMutex());
  if (!w->alive || !VisibleLocked(*w) || !HasFrame(*w)) return;
  w->framePending = true;
  SyncQueueLocked(w);
}

// The part of a child's parent that the child left, in the parent's client coordinates.
void InvalidateLeftBehind(const WindowChange& change) {
  HWND parent = GetParent(change.hwnd);
  if (parent == nullptr || change.hwnd == change.root) return;
  // A visible child moved from (10, 10, 50, 50) to (20, 10, 60, 50) leaves the strip (10, 10, 20,
  // 50); a hidden one leaves its whole old place. Both rectangles are in screen coordinates until
  // the offset below.
  Region left = Region(change.oldRect);
  if (IsWindowVisible(change.hwnd)) left = left.Combine(Region(change.newRect), Region::Op::kDiff);
  POINT origin{0, 0};
  ClientToScreen(parent, &origin);
  left.Offset(-origin.x, -origin.y);
  if (!left.Empty()) Redraw(parent, &left, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

constexpr UINT kWhole = RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN;

// After a change of size: what the window newly shows, or all of it when its class
// asks for that.
void InvalidateResized(const WindowChange& change) {
  auto w = FindWindowRecord(change.hwnd, false);
  if (!w) return;
  UINT classStyle;
  RECT client;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    classStyle = w->cls ? w->cls->info.style : 0;
    client = ClientBox(*w);
  }
  const int dw = (change.newRect.right - change.newRect.left) - (change.oldRect.right - change.oldRect.left);
  const int dh = (change.newRect.bottom - change.newRect.top) - (change.oldRect.bottom - change.oldRect.top);
  // CS_HREDRAW and CS_VREDRAW ask for a full repaint, each only when its own dimension changed.
  if ((dw != 0 && (classStyle & CS_HREDRAW)) || (dh != 0 && (classStyle & CS_VREDRAW))) {
    Redraw(change.hwnd, nullptr, kWhole);
    return;
  }
  // The old client size is found by taking the window's growth off the new one. Growing from 200
  // to 230 wide leaves the strip from 200 to 230; when shrinking, the old box covers the new one
  // and nothing is fresh.
  const Region fresh = Region(client).Combine(Region(RECT{0, 0, client.right - dw, client.bottom - dh}), Region::Op::kDiff);
  if (!fresh.Empty()) Redraw(change.hwnd, &fresh, RDW_INVALIDATE | RDW_ERASE);
  OweFrame(change.hwnd);
}

// Turns each window change into redraws. The cases are tested from the most sweeping down, and
// most return at once, because a full redraw already covers the smaller changes reported with it.
class PaintObserver : public WindowObserver {
 public:
  PaintObserver() { AddWindowObserver(this); }

  void OnWindowChanged(const WindowChange& change) override {
    const UINT what = change.what;
    const bool top = change.hwnd == change.root;
    if (what & kWindowDestroyed) {
      if (top) SurfaceFollowsWindow(change.hwnd, true);
      if (auto w = FindWindowRecord(change.hwnd, false)) {
        std::lock_guard<std::mutex> lock(TableMutex());
        ClearLocked(w);
      }
      return;
    }
    // Done before the kWindowNoRedraw test, so the surface keeps up with the window even when no
    // painting is wanted.
    if (top && (what & (kWindowSized | kWindowShown | kWindowStateChanged | kWindowFrameChanged))) {
      SurfaceFollowsWindow(change.hwnd, false);
    }
    if (what & kWindowReparented) {
      // A window that was its own root and now has another gives up its surface; one that has
      // become a root gets its own.
      if (change.oldRoot != change.root && change.oldRoot == change.hwnd) SurfaceFollowsWindow(change.hwnd, true);
      if (change.root == change.hwnd) SurfaceFollowsWindow(change.hwnd, false);
    }
    if (what & kWindowNoRedraw) return;
    if (what & kWindowHidden) {
      // A hidden window cannot paint, so its debts and those of its children are dropped before
      // the parent repaints the gap.
      if (auto w = FindWindowRecord(change.hwnd, false)) {
        std::lock_guard<std::mutex> lock(TableMutex());
        ClearLocked(w);
      }
      InvalidateLeftBehind(change);
      return;
    }
    if (what & (kWindowShown | kWindowFrameChanged | kWindowStateChanged | kWindowReparented)) {
      Redraw(change.hwnd, nullptr, kWhole);
      if (what & kWindowMoved) InvalidateLeftBehind(change);
      return;
    }
    // A moved child is redrawn whole at its new place and the parent repairs the old one. A
    // top-level window falls through: its move alone invalidates nothing.
    if (!top && (what & kWindowMoved)) {
      Redraw(change.hwnd, nullptr, kWhole);
      InvalidateLeftBehind(change);
      return;
    }
    if (what & kWindowSized) {
      InvalidateResized(change);
      InvalidateLeftBehind(change);
    } else if (!top && (what & kWindowZOrder)) {
      Redraw(change.hwnd, nullptr, kWhole);
    }
    if (what & kWindowCaptionChanged) OweFrame(change.hwnd);
  }
};

// Never destroyed: windows may still change while the process ends.
[[maybe_unused]] PaintObserver* const g_paintObserver = new PaintObserver;

// A region wins over a rectangle, and with neither `area` stays null, meaning everything.
// Otherwise `area` points at `out`, which must outlive its use.
bool ToRegion(const RECT* rect, HRGN rgn, Region* out, const Region** area) {
  *area = nullptr;
  if (rgn != nullptr) {
    if (!gk::gdi::GetRegion(rgn, out)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    *area = out;
  } else if (rect != nullptr) {
    *out = Region(*rect);
    *area = out;
  }
  return true;
}

HBRUSH ClassBrush(HWND hwnd) {
  auto w = FindWindowRecord(hwnd);
  if (!w) return nullptr;
  HBRUSH brush;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    brush = w->cls ? w->cls->info.hbrBackground : nullptr;
  }
  // A class may hold a system colour index plus one in place of a brush handle: COLOR_WINDOW + 1
  // is 6 and yields the brush of colour 5. Adding one keeps index 0 apart from no brush.
  const auto value = reinterpret_cast<uintptr_t>(brush);
  if (value >= 1 && value <= static_cast<uintptr_t>(gk::gdi::kSysColorCount)) {
    return GetSysColorBrush(static_cast<int>(value) - 1);
  }
  return brush;
}

LRESULT ControlColour(HDC dc, UINT message) {
  int background = COLOR_3DFACE;
  if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX) background = COLOR_WINDOW;
  // Scroll bars get their brush alone; the text and background colours of the context stay as they
  // were.
  if (message == WM_CTLCOLORSCROLLBAR) return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_SCROLLBAR));
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(background));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
}

}  // namespace

void SetCaretPaintHook(CaretPaintHook hook) { g_caretHook = hook; }

bool CaptionActive(HWND hwnd) {
  auto w = FindWindowRecord(hwnd, false);
  if (!w) return false;
  std::lock_guard<std::mutex> lock(TableMutex());
  return w->captionActive;
}

// Answers whether the message is one of those handled here; `result` is written only in that case.
bool DefaultPaintMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Nothing is drawn here, but BeginPaint has to run: it takes the debt off the window, which
      // would otherwise go on being owed a WM_PAINT.
      if (BeginPaint(hwnd, &ps) != nullptr) EndPaint(hwnd, &ps);
      *result = 0;
      return true;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = ClassBrush(hwnd);
      RECT client;
      // Answering 0 reports the background as not erased, which BeginPaint passes on in fErase.
      if (brush == nullptr || !GetClientRect(hwnd, &client)) {
        *result = 0;
        return true;
      }
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      *result = 1;
      return true;
    }
    case WM_NCPAINT:
      PaintNonClient(hwnd, reinterpret_cast<HRGN>(wParam));
      *result = 0;
      return true;
    case WM_NCACTIVATE: {
      if (auto w = FindWindowRecord(hwnd)) {
        std::lock_guard<std::mutex> lock(TableMutex());
        // Stored before drawing because PaintNonClient reads it for the caption. The lock ends
        // with this block, since that function takes it itself.
        w->captionActive = wParam != 0;
      }
      // An lParam of -1 changes the state without drawing.
      if (lParam != -1) PaintNonClient(hwnd, nullptr);
      *result = TRUE;
      return true;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      *result = ControlColour(reinterpret_cast<HDC>(wParam), message);
      return true;
    default:
      return false;
  }
}

}  // namespace gk::user

using gk::gdi::Region;

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags) {
  Region area;
  const Region* part;
  if (!gk::user::ToRegion(rect, rgn, &area, &part)) return FALSE;
  return gk::user::Redraw(hwnd, part, flags);
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  return RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  return RedrawWindow(hwnd, nullptr, rgn, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  // Children keep what they owe, as only this window's area is declared painted.
  return RedrawWindow(hwnd, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn) { return RedrawWindow(hwnd, nullptr, rgn, RDW_VALIDATE | RDW_NOCHILDREN); }

BOOL UpdateWindow(HWND hwnd) {
  // Redraw takes a null window as all top-level windows, so null is refused here.
  if (hwnd == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  auto w = gk::user::FindWindowRecord(hwnd);
  if (!w) return FALSE;
  RECT box;
  bool owed;
  {
    // Read before any erasing, so the answer describes the region as it was when the call came in.
    std::lock_guard<std::mutex> lock(gk::user::TableMutex());
    box = w->update.Box();
    owed = !w->update.Empty();
  }
  if (erase && owed) gk::user::EraseNow(w);
  if (rect != nullptr) *rect = owed ? box : RECT{0, 0, 0, 0};
  return owed ? TRUE : FALSE;
}

int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  auto w = gk::user::FindWindowRecord(hwnd);
  if (!w) return RGN_ERROR;
  Region update;
  {
    std::lock_guard<std::mutex> lock(gk::user::TableMutex());
    update = w->update;
  }
  // The temporary handle exists only so that CombineRgn can copy into the caller's region, and is
  // deleted right after. If that copy fails, nothing is erased.
  HRGN copy = gk::gdi::NewRegion(update);
  const int kind = CombineRgn(rgn, copy, nullptr, RGN_COPY);
  DeleteObject(copy);
  if (kind == RGN_ERROR) return RGN_ERROR;
  if (erase && !update.Empty()) gk::user::EraseNow(w);
  return kind;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  auto w = gk::user::FindWindowRecord(hwnd);
  if (!w || paint == nullptr) {
    if (w) SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (w->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return nullptr;
  }
  // The frame comes before the region is taken, so whatever the WM_NCPAINT handler invalidates
  // still joins this paint.
  if (gk::user::TakeFrame(w)) SendMessage(hwnd, WM_NCPAINT, 1, 0);
  Region update;
  bool erase;
  {
    std::lock_guard<std::mutex> lock(gk::user::TableMutex());
    // The client may have become smaller since the area was invalidated, so the region is cut to
    // its present size.
    update = w->update.Intersect(gk::user::ClientBox(*w));
    // Emptied before the drawing starts: an area invalidated during the paint is then owed anew
    // instead of being lost at its end.
    w->update = Region();
    erase = w->erasePending;
    w->erasePending = false;
    w->internalPaint = false;
    gk::user::SyncQueueLocked(w);
  }
  // A parent that does not clip its children paints over them: those it covers paint
  // again after it, even the ones that painted already (a child made or updated while
  // the parent's paint was still owed).
  if (!(GetWindowLong(hwnd, GWL_STYLE) & WS_CLIPCHILDREN) && !update.Empty()) {
    const RECT box = update.Box();
    for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      if (!IsWindowVisible(child)) continue;
      RECT r{}, overlap{};
      GetWindowRect(child, &r);
      // Two mappings follow each other: the child's window goes from screen to this client to be
      // compared with the update box, then the overlap goes on to the child's own client.
      MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
      if (!IntersectRect(&overlap, &r, &box)) continue;
      MapWindowPoints(hwnd, child, reinterpret_cast<POINT*>(&overlap), 2);
      RECT owed{}, both{};
      GetUpdateRect(child, &owed, FALSE);
      // If the union is no larger than what the child owes, the overlap adds nothing: (10, 10, 20,
      // 20) within an owed (0, 0, 50, 50) is skipped.
      if (UnionRect(&both, &owed, &overlap) && EqualRect(&both, &owed)) continue;  // already owed
      RECT client{};
      GetClientRect(child, &client);
      // A window size that differs from the client size means the child has a frame, which was
      // painted over as well.
      const bool framed = (r.right - r.left) != client.right || (r.bottom - r.top) != client.bottom;
      RedrawWindow(child, &overlap, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | (framed ? RDW_FRAME : 0));
    }
  }
  if (auto hook = gk::user::g_caretHook.load()) hook(hwnd, true);
  *paint = PAINTSTRUCT{};
  HDC dc = gk::user::OpenWindowDC(hwnd, 0, &update);
  if (dc == nullptr) return nullptr;
  paint->hdc = dc;
  paint->rcPaint = update.Box();
  // Sent last, when the context exists. A handler that answers 0 did not erase, so fErase tells
  // the caller to; with no erase pending it stays FALSE.
  if (erase) paint->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0 ? TRUE : FALSE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint == nullptr) return FALSE;
  // The context is released before the hook hears that painting is over, so whatever the hook
  // draws comes after the window's own output.
  ReleaseDC(hwnd, paint->hdc);
  if (auto hook = gk::user::g_caretHook.load()) hook(hwnd, false);
  return TRUE;
}
