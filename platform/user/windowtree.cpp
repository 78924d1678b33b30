/*
 * Keeps the z-order and parentage of windows and answers questions about them: who is whose
 * parent, owner or sibling, which window lies under a point, and which windows exist. Top-level
 * windows share one list, topmost band first, and each parent's record holds its own children,
 * front to back. The helpers in gk::user work on these lists with TableMutex() already held,
 * except NoteActivePopup and EnumList, which must be called without it. The public functions below
 * take the lock around them and release it before they run callbacks, send messages or tell
 * observers, since that code may come back into the window system.
 */
#include "platform/user/windowtree.h"

#include <algorithm>

#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/kernel/threadid.h"
#include "platform/user/screen.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowrecord.h"

namespace gk::user {
namespace {

using RecordList = std::vector<std::shared_ptr<WindowRecord>>;

// GetAncestor, GetWindow, EnumChildWindows and SetParent test for this handle before they look for
// a record. To SetParent it means "make the window top-level".
const HWND kDesktop = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x10000));

// Guarded by TableMutex().
RecordList& TopLevels() {
  static RecordList* list = new RecordList;  // lives until the process ends
  return *list;
}

bool Topmost(const WindowRecord& w) { return (w.exStyle & WS_EX_TOPMOST) != 0; }

// Where the band of non-topmost windows starts.
size_t TopmostCount(const RecordList& list) {
  // Counts only the leading run, so the answer is right only while topmost windows come first.
  // With [T1, T2, A, B] it is 2, the index at which a new non-topmost window goes in.
  size_t n = 0;
  while (n < list.size() && Topmost(*list[n])) ++n;
  return n;
}

ptrdiff_t IndexOf(const RecordList& list, const WindowRecord* w) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == w) return static_cast<ptrdiff_t>(i);
  }
  return -1;
}

// Whether `w` is owned by `owner`, directly or through other owned windows.
bool OwnedBy(const WindowRecord& w, HWND owner) {
  // The walk starts at the owner, so a window does not count as owned by itself. A link whose
  // record is gone ends the chain with false, and the depth limit ends it if owners ever form a
  // loop.
  HWND o = w.owner;
  for (int depth = 0; o != nullptr && depth < 1000; ++depth) {
    if (o == owner) return true;
    auto rec = FindWindowRecordLocked(o);
    o = rec ? rec->owner : nullptr;
  }
  return false;
}

// Changes only the style bits, not the positions. The bands may be out of order afterwards, until
// RestackWindow partitions the list again.
void SetTopmostWithOwned(const RecordList& list, WindowRecord& w, bool on) {
  for (const auto& other : list) {
    if (other.get() == &w || OwnedBy(*other, w.hwnd)) {
      if (on) other->exStyle |= WS_EX_TOPMOST;
      else other->exStyle &= ~WS_EX_TOPMOST;
    }
  }
}

bool Enabled(const WindowRecord& w) { return (w.style & WS_DISABLED) == 0; }

std::vector<HWND> Handles(const RecordList& list) {
  std::vector<HWND> out;
  out.reserve(list.size());
  for (const auto& w : list) out.push_back(w->hwnd);
  return out;
}

// Lists a window before its own children, and siblings from the top of the z-order down.
void CollectDescendants(const WindowRecord& w, std::vector<HWND>* out) {
  for (const auto& child : w.children) {
    out->push_back(child->hwnd);
    CollectDescendants(*child, out);
  }
}

// Calls `proc` for each window that still exists, until it answers FALSE.
bool EnumList(const std::vector<HWND>& windows, WNDENUMPROC proc, LPARAM lParam) {
  // Works on a copy of the handles with no lock held, so `proc` may create, destroy or restack
  // windows. Those destroyed meanwhile are skipped, those created meanwhile are not seen.
  for (HWND h : windows) {
    if (!FindWindowRecord(h, false)) continue;
    if (!proc(h, lParam)) return false;
  }
  return true;
}

}  // namespace

// The pointer leads into the parent's record or the shared list and holds no reference, so it is
// good only while the lock is held and the parent lives. The list is chosen by `w.parent` as it is
// now.
RecordList* SiblingList(const WindowRecord& w) {
  if (w.messageOnly) return nullptr;
  if (w.parent == nullptr) return &TopLevels();
  auto parent = FindWindowRecordLocked(w.parent);
  return parent ? &parent->children : nullptr;
}

void LinkWindow(const std::shared_ptr<WindowRecord>& w) {
  RecordList* list = SiblingList(*w);
  if (list == nullptr) return;
  if (w->parent != nullptr) {
    list->push_back(w);
    return;
  }
  // An owned window takes over the topmost bit of its owner, otherwise it would enter the lower
  // band and lie behind it.
  if (w->owner != nullptr) {
    auto owner = FindWindowRecordLocked(w->owner);
    if (owner && Topmost(*owner)) w->exStyle |= WS_EX_TOPMOST;
  }
  // Index 0 is the top of the topmost band. For the others, a new N in [T1, T2, A] goes in at 2
  // and gives [T1, T2, N, A].
  list->insert(list->begin() + static_cast<ptrdiff_t>(Topmost(*w) ? 0 : TopmostCount(*list)), w);
}

// Must run before `parent` is changed: the list is found through it, and a search in the new
// parent's list would leave the old entry behind.
void UnlinkWindow(const WindowRecord& w) {
  RecordList* list = SiblingList(w);
  if (list == nullptr) return;
  ptrdiff_t i = IndexOf(*list, &w);
  if (i >= 0) list->erase(list->begin() + i);
}

bool RestackWindow(const std::shared_ptr<WindowRecord>& w, HWND after, bool ownedStay) {
  RecordList* list = SiblingList(*w);
  if (list == nullptr) return false;
  // Compared with the order at the end. A change of the topmost bit that moves no window therefore
  // answers false.
  const std::vector<HWND> before = Handles(*list);
  ptrdiff_t from = IndexOf(*list, w.get());
  if (from < 0) return false;
  const bool child = w->parent != nullptr;
  // Children have no topmost band, so both requests just bring the child to the front.
  if (child && (after == HWND_TOPMOST || after == HWND_NOTOPMOST)) after = HWND_TOP;
  if (!child) {
    if (after == HWND_TOPMOST) SetTopmostWithOwned(*list, *w, true);
    if (after == HWND_NOTOPMOST) SetTopmostWithOwned(*list, *w, false);
    // Only this window loses the bit. Owned windows that are topmost stay in their band and are
    // not gathered below.
    if (after == HWND_BOTTOM) w->exStyle &= ~WS_EX_TOPMOST;
  }
  list->erase(list->begin() + from);
  // The window is out of the list from here on, so these limits and `to` are indexes into the
  // shortened list. They confine it to its own band.
  size_t bandStart = 0, bandEnd = list->size();
  if (!child) {
    size_t n = TopmostCount(*list);
    if (Topmost(*w)) bandEnd = n;
    else bandStart = n;
  }
  size_t to;
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    to = bandStart;
  } else if (after == HWND_BOTTOM) {
    to = bandEnd;
  } else {
    ptrdiff_t i = IndexOf(*list, FindWindowRecordLocked(after).get());
    // Moving A behind C in [A, B, C, D]: without A the list is [B, C, D], C is at 1, so A goes in
    // at 2 and gives [B, C, A, D]. An `after` that is not in the list, or is the window itself, is
    // not found, and the window goes back to its old index.
    to = i < 0 ? static_cast<size_t>(from) : static_cast<size_t>(i) + 1;
    to = std::clamp(to, bandStart, bandEnd);
  }
  list->insert(list->begin() + static_cast<ptrdiff_t>(to), w);
  // Owned windows of the same band come along, directly above their owner.
  if (!child && !ownedStay) {
    // Collected in list order and put back as one block, so the owned windows keep their order
    // among themselves.
    RecordList owned;
    for (auto it = list->begin(); it != list->end();) {
      if (it->get() != w.get() && Topmost(**it) == Topmost(*w) && OwnedBy(**it, w->hwnd)) {
        owned.push_back(*it);
        it = list->erase(it);
      } else {
        ++it;
      }
    }
    // The index is looked up again because taking out owned windows may have shifted it. Inserting
    // at the owner's own index puts the block directly in front of it.
    list->insert(list->begin() + IndexOf(*list, w.get()), owned.begin(), owned.end());
  }
  // Keep the bands in order (a band change above may have left a window out of place).
  std::stable_partition(list->begin(), list->end(), [](const auto& x) { return Topmost(*x); });
  return Handles(*list) != before;
}

// If a parent's record can't be found, the highest window reached so far is the answer.
std::shared_ptr<WindowRecord> RootRecord(const std::shared_ptr<WindowRecord>& window) {
  std::shared_ptr<WindowRecord> w = window;
  while (w && w->parent != nullptr) {
    auto parent = FindWindowRecordLocked(w->parent);
    if (!parent) break;
    w = parent;
  }
  return w;
}

// Adds up the client offsets of the parents. With a top-level client area at (108, 131) and a
// child's client area at (10, 20) in it, a grandchild gets (118, 151). A top-level window gets (0,
// 0).
POINT ParentOriginOnScreen(const WindowRecord& w) {
  POINT origin{0, 0};
  HWND p = w.parent;
  while (p != nullptr) {
    auto parent = FindWindowRecordLocked(p);
    if (!parent) break;
    origin.x += parent->client.left;
    origin.y += parent->client.top;
    p = parent->parent;
  }
  return origin;
}

POINT ClientOriginOnScreen(const WindowRecord& w) {
  POINT o = ParentOriginOnScreen(w);
  return POINT{o.x + w.client.left, o.y + w.client.top};
}

bool VisibleLocked(const WindowRecord& window) {
  const WindowRecord* w = &window;
  // Keeps the parent's record alive while `w` points to it. A parent that can't be found counts as
  // hidden.
  std::shared_ptr<WindowRecord> hold;
  while (true) {
    if ((w->style & WS_VISIBLE) == 0) return false;
    if (w->parent == nullptr) return true;
    hold = FindWindowRecordLocked(w->parent);
    if (!hold) return false;
    w = hold.get();
  }
}

void NoteActivePopup(HWND hwnd) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto w = FindWindowRecordLocked(hwnd);
  if (!w) return;
  // A child stands for its top-level window, which is then recorded in its own record and in those
  // of its owners all the way up.
  w = RootRecord(w);
  w->lastActivePopup = w->hwnd;
  HWND o = w->owner;
  for (int depth = 0; o != nullptr && depth < 1000; ++depth) {
    auto owner = FindWindowRecordLocked(o);
    if (!owner) break;
    owner->lastActivePopup = w->hwnd;
    o = owner->owner;
  }
}

}  // namespace gk::user

using gk::user::FindWindowRecord;
using gk::user::FindWindowRecordLocked;
using gk::user::TableMutex;
using gk::user::WindowRecord;

HWND GetDesktopWindow() { return gk::user::kDesktop; }

HWND GetParent(HWND hwnd) {
  // FindWindowRecord takes TableMutex() itself, and a std::mutex can't be locked twice by one
  // thread, so the lookup comes before the lock here and in the functions below. The shared
  // pointer keeps the record in memory in between.
  auto w = FindWindowRecord(hwnd);
  if (!w) return nullptr;
  std::lock_guard<std::mutex> lock(TableMutex());
  if (w->parent != nullptr) return w->parent;
  // An owner is reported only for WS_POPUP windows. An owned window without that style has no
  // parent here, though GetWindow with GW_OWNER still finds its owner.
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  if (hwnd == gk::user::kDesktop) return nullptr;
  auto w = FindWindowRecord(hwnd);
  if (!w) return nullptr;
  std::lock_guard<std::mutex> lock(TableMutex());
  switch (flags) {
    case GA_PARENT:
      if (w->messageOnly) return nullptr;
      return w->parent != nullptr ? w->parent : gk::user::kDesktop;
    case GA_ROOT: return gk::user::RootRecord(w)->hwnd;
    case GA_ROOTOWNER: {
      auto r = gk::user::RootRecord(w);
      // Goes from a popup to its owner and on to that owner's top-level window, since the owner
      // may itself be a child.
      for (int depth = 0; depth < 1000 && (r->style & WS_POPUP) && r->owner != nullptr; ++depth) {
        auto owner = FindWindowRecordLocked(r->owner);
        if (!owner) break;
        r = gk::user::RootRecord(owner);
      }
      return r->hwnd;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

// True at any depth, but not for the window itself. Only parents are followed, so an owned window
// is not a child of its owner.
BOOL IsChild(HWND parent, HWND hwnd) {
  auto w = FindWindowRecord(hwnd, false);
  if (!w || parent == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(TableMutex());
  HWND p = w->parent;
  while (p != nullptr) {
    if (p == parent) return TRUE;
    auto rec = FindWindowRecordLocked(p);
    p = rec ? rec->parent : nullptr;
  }
  return FALSE;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  std::lock_guard<std::mutex> lock(TableMutex());
  if (hwnd == gk::user::kDesktop) {
    if (cmd != GW_CHILD) return nullptr;
    auto& top = gk::user::TopLevels();
    return top.empty() ? nullptr : top.front()->hwnd;
  }
  auto w = FindWindowRecordLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const auto* list = gk::user::SiblingList(*w);
  switch (cmd) {
    case GW_HWNDFIRST: return list && !list->empty() ? list->front()->hwnd : nullptr;
    case GW_HWNDLAST: return list && !list->empty() ? list->back()->hwnd : nullptr;
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      if (!list) return nullptr;
      ptrdiff_t i = gk::user::IndexOf(*list, w.get());
      ptrdiff_t j = cmd == GW_HWNDNEXT ? i + 1 : i - 1;
      // A window that isn't in the list has i = -1, for which i + 1 would name the first entry,
      // hence the check of `i` as well.
      return i >= 0 && j >= 0 && j < static_cast<ptrdiff_t>(list->size()) ? (*list)[j]->hwnd : nullptr;
    }
    case GW_OWNER: return w->owner;
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front()->hwnd;
    case GW_ENABLEDPOPUP:
      // The frontmost visible and enabled window owned directly by this one, or the window itself
      // when there is none.
      for (const auto& other : gk::user::TopLevels()) {
        if (other->owner == hwnd && (other->style & WS_VISIBLE) && gk::user::Enabled(*other)) return other->hwnd;
      }
      return hwnd;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) { return GetWindow(hwnd == nullptr ? gk::user::kDesktop : hwnd, GW_CHILD); }

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (parent == nullptr || parent == gk::user::kDesktop) return EnumWindows(proc, lParam);
  if (proc == nullptr) return FALSE;
  std::vector<HWND> windows;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    auto w = FindWindowRecordLocked(parent);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    gk::user::CollectDescendants(*w, &windows);
  }
  // Unlike EnumWindows, this answers TRUE even when `proc` stopped early.
  gk::user::EnumList(windows, proc, lParam);
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (proc == nullptr) return FALSE;
  std::vector<HWND> windows;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    windows = gk::user::Handles(gk::user::TopLevels());
  }
  return gk::user::EnumList(windows, proc, lParam) ? TRUE : FALSE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  if (proc == nullptr) return FALSE;
  std::vector<HWND> windows;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    for (const auto& w : gk::user::TopLevels()) {
      if (w->threadId == threadId) windows.push_back(w->hwnd);
    }
  }
  // FALSE also when the thread has no top-level windows.
  return !windows.empty() && gk::user::EnumList(windows, proc, lParam) ? TRUE : FALSE;
}

HWND GetLastActivePopup(HWND hwnd) {
  auto w = FindWindowRecord(hwnd);
  if (!w) return nullptr;
  std::lock_guard<std::mutex> lock(TableMutex());
  auto popup = FindWindowRecordLocked(w->lastActivePopup);
  // The recorded popup may since have been destroyed, hidden or given another owner, so it is
  // checked again. If it no longer fits, the window itself is the answer.
  if (popup && popup != w && (popup->style & WS_VISIBLE) && gk::user::OwnedBy(*popup, hwnd)) return popup->hwnd;
  return hwnd;
}

HWND WindowFromPoint(POINT pt) {
  std::lock_guard<std::mutex> lock(TableMutex());
  std::shared_ptr<WindowRecord> hit;
  for (const auto& w : gk::user::TopLevels()) {
    if ((w->style & WS_VISIBLE) && PtInRect(&w->rect, pt)) {
      hit = w;
      break;
    }
  }
  if (!hit) return nullptr;
  // Down through the children over the client area.
  POINT local{pt.x - hit->client.left, pt.y - hit->client.top};
  while (true) {
    RECT clientArea{0, 0, hit->client.right - hit->client.left, hit->client.bottom - hit->client.top};
    // Over the frame the search ends with the window found so far, as children lie only in the
    // client area.
    if (!PtInRect(&clientArea, local)) break;
    std::shared_ptr<WindowRecord> next;
    for (const auto& child : hit->children) {
      if ((child->style & WS_VISIBLE) && PtInRect(&child->rect, local)) {
        next = child;
        break;
      }
    }
    // Only the frontmost visible child at the point is considered. If it is disabled its parent is
    // the answer, and siblings behind it are not tried.
    if (!next || !gk::user::Enabled(*next)) break;
    hit = next;
    // From the coordinates of the parent's client area to those of the child's: (42, 69) with a
    // child's client area at (42, 62) becomes (0, 7).
    local = POINT{local.x - hit->client.left, local.y - hit->client.top};
  }
  return hit->hwnd;
}

// `pt` is in the parent's client coordinates, and only direct children are looked at. Outside the
// client area the answer is null, over no matching child it is the parent.
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
  auto w = FindWindowRecord(parent);
  if (!w) return nullptr;
  std::lock_guard<std::mutex> lock(TableMutex());
  RECT clientArea{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  if (!PtInRect(&clientArea, pt)) return nullptr;
  for (const auto& child : w->children) {
    if ((flags & CWP_SKIPINVISIBLE) && !(child->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && !gk::user::Enabled(*child)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (child->exStyle & WS_EX_TRANSPARENT)) continue;
    if (PtInRect(&child->rect, pt)) return child->hwnd;
  }
  return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }

int GetDlgCtrlID(HWND hwnd) {
  auto w = FindWindowRecord(hwnd);
  if (!w) return 0;
  std::lock_guard<std::mutex> lock(TableMutex());
  return w->parent != nullptr ? static_cast<int>(reinterpret_cast<LONG_PTR>(w->menu)) : 0;
}

int SetDlgCtrlID(HWND hwnd, int id) {
  return static_cast<int>(SetWindowLongPtr(hwnd, GWLP_ID, static_cast<LONG_PTR>(id)));
}

HWND GetDlgItem(HWND parent, int id) {
  auto w = FindWindowRecord(parent);
  if (!w) return nullptr;
  std::lock_guard<std::mutex> lock(TableMutex());
  for (const auto& child : w->children) {
    // `menu` holds the child id here. With duplicate ids the frontmost child wins.
    if (reinterpret_cast<LONG_PTR>(child->menu) == id) return child->hwnd;
  }
  return nullptr;
}

HWND SetParent(HWND hwnd, HWND newParent) {
  if (newParent == gk::user::kDesktop) newParent = nullptr;
  auto w = FindWindowRecord(hwnd);
  if (!w) return nullptr;
  std::shared_ptr<WindowRecord> parent;
  if (newParent != nullptr) {
    parent = FindWindowRecord(newParent);
    if (!parent) return nullptr;
  }
  if (w->threadId != GetCurrentThreadId() || (parent && parent->threadId != w->threadId)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Hanging a window below itself or one of its own children would close a loop, and the walks up
  // the parents would not end.
  if (w->messageOnly || newParent == hwnd || IsChild(hwnd, newParent)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HWND oldParent, oldRoot;
  bool wasVisible;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    // A top-level window reports the desktop as its old parent, so that null is left to mean
    // failure.
    oldParent = w->parent != nullptr ? w->parent : gk::user::kDesktop;
    wasVisible = (w->style & WS_VISIBLE) != 0;
  }
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  // Hidden while still in its old place, so that observers see it vanish under its old top-level
  // window. It is shown again once it is in the new one.
  if (wasVisible) SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, keep | SWP_HIDEWINDOW);
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    // Hiding sends messages, and a handler may have destroyed the window.
    if (!w->alive) return nullptr;
    // The old root has to be read before `parent` changes. The rectangles are left alone and now
    // count from the new parent: a child at (10, 10) lies at (10, 10) there too.
    oldRoot = gk::user::RootRecord(w)->hwnd;
    gk::user::UnlinkWindow(*w);
    w->parent = newParent;
    w->owner = nullptr;
    gk::user::LinkWindow(w);
    // LinkWindow enters a child at the bottom, so it is raised here. Windows it owns stay where
    // they are.
    gk::user::RestackWindow(w, HWND_TOP, true);
  }
  gk::user::NotifyWindowChanged(hwnd, gk::user::kWindowReparented, oldRoot);
  if (wasVisible) SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, keep | SWP_SHOWWINDOW);
  return oldParent;
}
