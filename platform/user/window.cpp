/*
 * Registers window classes, creates and destroys windows, and reads and changes the state stored
 * for each one. A handle is turned into a shared record under TableMutex, and the lock is let go
 * before procedures, hooks or observers run, because they may call back into functions that take
 * it. Creation enters the record in the table before the first message is sent, and destruction
 * takes it out after the last, so handlers can use the handle throughout. A record may outlive its
 * window, which is why CreateWindowEx looks at `alive` again after calls that could have destroyed
 * it.
 */
#include "platform/user/window.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/base/handletable.h"
#include "platform/base/winerror.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/threadid.h"
#include "platform/user/hooks.h"
#include "platform/user/input.h"
#include "platform/user/msgqueue.h"
#include "platform/user/paint.h"
#include "platform/user/presenter.h"
#include "platform/user/screen.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowrecord.h"

namespace gk::user {
namespace {

// Only ASCII letters are folded. The bytes of other UTF-8 characters pass through unchanged, so
// names that differ in the case of an accented letter stay different.
std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Has a mutex of its own, which is also taken while TableMutex is held (by RegisterClass and
// FindClassLocked). Code holding this one must therefore not take TableMutex. Entries are never
// removed, so an atom keeps its name for the life of the process.
struct AtomTable {
  std::mutex mutex;
  std::map<std::string, ATOM> byKey;  // lower-case name -> atom
  std::map<ATOM, std::string> names;  // atom -> name as first given
  UINT next = GK_FIRST_REGISTERED_MESSAGE;
};

AtomTable& Atoms() {
  static AtomTable* table = new AtomTable;  // lives until the process ends
  return *table;
}

struct ClassTable {
  std::map<std::string, std::shared_ptr<WindowClass>> byKey;  // lower-case name
};

// Guarded by TableMutex().
ClassTable& Classes() {
  static ClassTable* table = new ClassTable;
  return *table;
}

using WindowTable = gk::HandleTable<WindowRecord, HWND>;

// Changed with TableMutex() held, so that a window joins and leaves the table together
// with the rest of its state.
WindowTable& Windows() {
  static WindowTable* table = new WindowTable(0x10010, 2);  // lives until the process ends
  return *table;
}

// With TableMutex() held.
std::shared_ptr<WindowRecord> FindLocked(HWND hwnd) { return Windows().Find(hwnd); }

// With TableMutex() held.
std::shared_ptr<WindowClass> FindClassLocked(LPCSTR className) {
  if (className == nullptr) return nullptr;
  std::string key;
  if (IS_INTRESOURCE(className)) {
    // An atom is turned back into its name and looked up like any other. An unknown atom gives an
    // empty name and so no class.
    key = Lower(AtomName(static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className))));
    if (key.empty()) return nullptr;
  } else {
    key = Lower(className);
  }
  auto it = Classes().byKey.find(key);
  return it == Classes().byKey.end() ? nullptr : it->second;
}

// Takes the window out of the tree, the table and its queue; called once, at the very end.
void RemoveWindow(const std::shared_ptr<WindowRecord>& window) {
  // Observers are told first, while the handle can still be looked up.
  NotifyWindowChanged(window->hwnd, kWindowDestroyed);
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    UnlinkWindow(*window);
    window->children.clear();
    Windows().Remove(window->hwnd);
    window->alive = false;
    window->properties.clear();
    if (window->cls) --window->cls->windowCount;
  }
  {
    // The queue is guarded by a different lock, taken only after TableMutex is released, so the
    // two are not nested here.
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    ForgetWindowInQueue(*window->queue, window.get());
  }
  gk::kernel::NotifyWaiters();
}

// Windows whose parent (children) or owner (owned windows) is `hwnd`, in creation order.
std::vector<HWND> Related(HWND hwnd, bool children) {
  std::vector<HWND> out;
  // The answer is a snapshot of handles. Callers can then run handlers that create or destroy
  // windows without disturbing the loop, but must look each handle up again.
  std::lock_guard<std::mutex> lock(TableMutex());
  for (const auto& w : Windows().Objects()) {
    if ((children ? w->parent : w->owner) == hwnd) out.push_back(w->hwnd);
  }
  return out;
}

// Owned windows, WM_DESTROY, the children (each one completely), WM_NCDESTROY, removal.
void DestroyTree(const std::shared_ptr<WindowRecord>& window) {
  // Owned windows are top-level, so each goes through the whole of DestroyWindow, including the
  // hiding. Children skip that and are only marked and taken down below.
  for (HWND owned : Related(window->hwnd, false)) DestroyWindow(owned);
  CallWindowProcedure(window, WM_DESTROY, 0, 0);
  for (HWND child : Related(window->hwnd, true)) {
    // The children are listed after WM_DESTROY has run, and one may still vanish in a sibling's
    // handler, so a missing record is normal here and sets no error.
    auto rec = FindWindowRecord(child, false);
    if (!rec) continue;
    {
      std::lock_guard<std::mutex> lock(TableMutex());
      // A child already being destroyed further up the call stack is left to that call. Otherwise
      // it would get WM_DESTROY twice and be removed twice.
      if (rec->destroying) continue;
      rec->destroying = true;
    }
    DestroyTree(rec);
  }
  CallWindowProcedure(window, WM_NCDESTROY, 0, 0);
  RemoveWindow(window);
}

// Copies the text into a buffer of `size` bytes, ending it with a zero; never cuts a
// UTF-8 sequence in half. Answers the bytes copied.
size_t CopyText(const std::string& text, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  // One byte is kept for the zero. With the bytes 61 C3 A9 and a size of 3, n starts at 2. Byte 2
  // (A9) is a continuation byte, so n drops to 1, and byte 1 (C3) starts a character, so only the
  // 61 is copied.
  size_t n = std::min(text.size(), size - 1);
  if (n < text.size()) {
    // Step back over continuation bytes to the start of the cut character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n;
}

}  // namespace

std::mutex& TableMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::shared_ptr<WindowRecord> FindWindowRecordLocked(HWND hwnd) { return FindLocked(hwnd); }

// The returned pointer keeps the record in memory after the lock is released, even if the window
// is destroyed meanwhile. Finding it therefore proves only that the window existed at that moment.
// Pass false for `setError` where a missing window is an expected answer.
std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd, bool setError) {
  std::shared_ptr<WindowRecord> rec;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    rec = FindLocked(hwnd);
  }
  if (!rec && setError) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return rec;
}

// The procedure is copied under the lock and called without it. Handlers call functions that lock
// TableMutex, which is not recursive, so holding it here would deadlock. A window without a
// procedure answers 0.
LRESULT CallWindowProcedure(const std::shared_ptr<WindowRecord>& window, UINT message, WPARAM wParam,
                            LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    proc = window->proc;
  }
  return proc ? proc(window->hwnd, message, wParam, lParam) : 0;
}

void ForgetThreadWindows(DWORD threadId) {
  // No procedure hears of it, but the observers (the presenter's screen windows) do.
  std::vector<HWND> going;
  for (const auto& w : Windows().Objects()) {
    if (w->threadId == threadId) going.push_back(w->hwnd);
  }
  for (HWND h : going) NotifyWindowChanged(h, kWindowDestroyed);
  std::vector<std::shared_ptr<WindowRecord>> gone;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    // Out of the tree first, while every parent can still be found.
    for (const auto& w : Windows().Objects()) {
      if (w->threadId == threadId) UnlinkWindow(*w);
    }
    gone = Windows().RemoveIf([threadId](const WindowRecord& w) { return w.threadId == threadId; });
    // These records end in the same state as after RemoveWindow, so code still holding one sees
    // that its window is dead, and the class can be unregistered once its count is 0.
    for (const auto& w : gone) {
      w->children.clear();
      w->alive = false;
      w->properties.clear();
      if (w->cls) --w->cls->windowCount;
    }
  }
  // The records (and through them the queue) are released outside the lock.
}

// Names that differ only in ASCII case share one atom: after "MyMsg", adding "MYMSG" answers the
// same atom, and AtomName still gives "MyMsg". Answers 0 once the number range is used up, but
// names already known are still found then.
ATOM AddAtomName(const std::string& name) {
  AtomTable& t = Atoms();
  std::lock_guard<std::mutex> lock(t.mutex);
  std::string key = Lower(name);
  auto it = t.byKey.find(key);
  if (it != t.byKey.end()) return it->second;
  if (t.next > GK_LAST_REGISTERED_MESSAGE) return 0;
  ATOM atom = static_cast<ATOM>(t.next++);
  t.byKey.emplace(key, atom);
  t.names.emplace(atom, name);
  return atom;
}

std::string AtomName(ATOM atom) {
  AtomTable& t = Atoms();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.names.find(atom);
  return it == t.names.end() ? std::string() : it->second;
}

// An integer name becomes "#" and its decimal digits, so the number 5 and the string "#5" give the
// same key.
std::string NameKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  return Lower(name);
}

}  // namespace gk::user

using gk::user::FindWindowRecord;
using gk::user::TableMutex;
using gk::user::WindowClass;
using gk::user::WindowRecord;

// The class name must be a non-empty string, not an atom, and both extra sizes must lie between 0
// and GK_MAX_EXTRA_BYTES. Answers the class atom, or 0 with the last error set.
ATOM RegisterClass(const WNDCLASSA* wc) {
  if (wc == nullptr || wc->lpfnWndProc == nullptr || wc->lpszClassName == nullptr ||
      IS_INTRESOURCE(wc->lpszClassName) || wc->lpszClassName[0] == '\0' || wc->cbClsExtra < 0 ||
      wc->cbWndExtra < 0 || wc->cbClsExtra > GK_MAX_EXTRA_BYTES || wc->cbWndExtra > GK_MAX_EXTRA_BYTES) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = wc->lpszClassName;
  cls->info = *wc;
  // The stored structure points at the class's own copies of the texts, so the caller may free its
  // strings. Moving the shared pointer into the table later does not move the object, so these
  // pointers stay good.
  cls->info.lpszClassName = cls->name.c_str();
  if (wc->lpszMenuName != nullptr && !IS_INTRESOURCE(wc->lpszMenuName)) {
    cls->menuName = wc->lpszMenuName;
    cls->info.lpszMenuName = cls->menuName.c_str();
  }
  std::string key = gk::user::NameKey(wc->lpszClassName);
  std::lock_guard<std::mutex> lock(TableMutex());
  auto& classes = gk::user::Classes().byKey;
  if (classes.count(key) != 0) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // Atoms outlive their classes, so a name registered again after UnregisterClass gets the same
  // atom as before.
  cls->atom = gk::user::AddAtomName(cls->name);
  if (cls->atom == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  classes.emplace(key, std::move(cls));
  return classes[key]->atom;
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto cls = gk::user::FindClassLocked(className);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The count goes up in CreateWindowEx and down when a record leaves the table. A class with live
  // windows must stay registered, because its texts and settings are still in use.
  if (cls->windowCount > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  gk::user::Classes().byKey.erase(gk::user::Lower(cls->name));
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR className, LPWNDCLASSA wc) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto cls = gk::user::FindClassLocked(className);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The texts stay valid as long as the class stays registered.
  if (wc != nullptr) *wc = cls->info;
  return TRUE;
}

namespace gk::user {
namespace {

// Where overlapped windows with CW_USEDEFAULT go: down the work area in steps.
std::atomic<int> g_cascade{0};

}  // namespace
}  // namespace gk::user

// The order is fixed: the record joins the table, then come the size limits, the creation hook,
// WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE, and last the minimized, maximized or
// visible state. The hook and WM_NCCREATE can refuse the window by their answer, as WM_CREATE can
// with -1. Null is also answered when a handler destroyed the window on the way.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  const bool messageOnly = parent == HWND_MESSAGE;
  // The desktop counts as no parent at all, so a WS_CHILD window under it is refused below.
  if (parent == GetDesktopWindow()) parent = nullptr;
  std::shared_ptr<WindowRecord> parentWindow;
  if (!messageOnly && parent != nullptr) {
    parentWindow = FindWindowRecord(parent);
    if (!parentWindow) return nullptr;
    // A window tree stays on one thread, so that destroying it calls every procedure
    // on its own thread.
    if (parentWindow->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return nullptr;
    }
  }
  if ((style & WS_CHILD) != 0 && (parent == nullptr || messageOnly)) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  // Handlers are shown the style the caller asked for. The record gets the adjusted one without
  // the visible, minimized and maximized bits, which are acted on at the end, when the window is
  // fully set up.
  const DWORD createStyle = style;
  const bool overlapped = !messageOnly && (style & (WS_CHILD | WS_POPUP)) == 0;
  if (overlapped) style |= WS_CAPTION | WS_CLIPSIBLINGS;
  if (overlapped && x == CW_USEDEFAULT) {
    RECT work = gk::user::GetScreen().front().workArea;
    // Steps run 0, 26, 52 and so on up to 234, then start again at 0 with the eleventh window. A
    // default width takes three quarters of the work area in both directions: 1920 x 1040 gives
    // 1440 x 780.
    int step = 26 * (gk::user::g_cascade++ % 10);
    x = work.left + step;
    y = work.top + step;
    if (width == CW_USEDEFAULT) {
      width = (work.right - work.left) * 3 / 4;
      height = (work.bottom - work.top) * 3 / 4;
    }
  }
  // Windows that are not overlapped have no default place or size, so the marker value becomes 0.
  // A default x or width also overrides the y or height given with it.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  auto window = std::make_shared<WindowRecord>();
  window->threadId = GetCurrentThreadId();
  window->queue = gk::user::CurrentQueue();
  window->messageOnly = messageOnly;
  window->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  window->exStyle = exStyle;
  // The rectangle is kept in 64-bit arithmetic first, so huge sizes cannot overflow.
  auto clampAdd = [](int a, int b) {
    int64_t v = static_cast<int64_t>(a) + b;
    return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  window->rect = RECT{x, y, clampAdd(x, std::max(width, 0)), clampAdd(y, std::max(height, 0))};
  window->client = window->rect;
  window->normalRect = window->rect;
  window->menu = menu;
  window->instance = instance;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    auto cls = gk::user::FindClassLocked(className);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (parentWindow) {
      if (style & WS_CHILD) window->parent = parent;
      else window->owner = gk::user::RootRecord(parentWindow)->hwnd;  // the owner is always top-level
    }
    window->cls = cls;
    window->proc = cls->info.lpfnWndProc;
    window->extra.assign(static_cast<size_t>(cls->info.cbWndExtra), 0);
    // Counted under the same lock as the class lookup, so UnregisterClass cannot remove the class
    // in between. From the next line on, other threads can find the window.
    ++cls->windowCount;
    window->hwnd = gk::user::Windows().Add(window);
    gk::user::LinkWindow(window);
  }

  if (!messageOnly && ((style & WS_THICKFRAME) || overlapped)) {
    // The limits are asked for by handle, so this has to wait until the window is in the table.
    // The rectangle is then built again from the limited size, and `width` and `height` carry it
    // on into the CREATESTRUCTA.
    MINMAXINFO mmi = gk::user::QueryMinMaxInfo(window->hwnd);
    if (!window->alive) return nullptr;
    width = std::clamp<int>(std::max(width, 0), mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
    height = std::clamp<int>(std::max(height, 0), mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
    std::lock_guard<std::mutex> lock(TableMutex());
    window->rect = RECT{x, y, clampAdd(x, width), clampAdd(y, height)};
    window->client = window->normalRect = window->rect;
  }

  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = messageOnly ? HWND_MESSAGE : parent;
  cs.cy = height;
  cs.cx = width;
  cs.y = y;
  cs.x = x;
  cs.style = static_cast<LONG>(createStyle);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  LPARAM csParam = reinterpret_cast<LPARAM>(&cs);

  CBT_CREATEWNDA cbt{&cs, nullptr};
  // Any answer but 0 refuses the window. Its procedure has not had WM_NCCREATE yet, so the record
  // is removed without a WM_NCDESTROY.
  if (gk::user::CallCbtHooks(HCBT_CREATEWND, reinterpret_cast<WPARAM>(window->hwnd),
                             reinterpret_cast<LPARAM>(&cbt)) != 0) {
    if (window->alive) gk::user::RemoveWindow(window);
    return nullptr;
  }
  if (!window->alive) return nullptr;

  // After a refusal here the procedure gets WM_NCDESTROY to release what it set up, but no
  // WM_DESTROY, since WM_CREATE was never sent.
  if (!gk::user::CallWindowProcedure(window, WM_NCCREATE, 0, csParam)) {
    if (window->alive) {
      gk::user::CallWindowProcedure(window, WM_NCDESTROY, 0, 0);
      gk::user::RemoveWindow(window);
    }
    return nullptr;
  }
  if (!window->alive) return nullptr;  // destroyed by its own handler
  RECT client;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    client = window->rect;
  }
  // The handler receives the window rectangle and changes it in place into the client rectangle.
  // It works on a local copy, since the lock cannot be held during the call.
  gk::user::CallWindowProcedure(window, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    // An inside-out answer is made empty: left 100 with right 90 becomes a width of 0.
    client.right = std::max(client.right, client.left);
    client.bottom = std::max(client.bottom, client.top);
    window->client = client;
  }
  if (gk::user::CallWindowProcedure(window, WM_CREATE, 0, csParam) == -1) {
    DestroyWindow(window->hwnd);
    return nullptr;
  }
  if (!window->alive) return nullptr;
  {
    RECT c;
    {
      std::lock_guard<std::mutex> lock(TableMutex());
      c = window->client;
    }
    // The client size and position travel as two 16-bit halves, width or x in the low one. A
    // negative coordinate has to be read back as a signed 16-bit value.
    gk::user::CallWindowProcedure(window, WM_SIZE, SIZE_RESTORED,
                                  MAKELPARAM(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
    gk::user::CallWindowProcedure(window, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(c.left), static_cast<WORD>(c.top)));
  }
  if (!messageOnly && window->alive && (createStyle & (WS_MINIMIZE | WS_MAXIMIZE))) {
    // If both bits were given, minimizing wins.
    gk::user::ApplyInitialState(window->hwnd, (createStyle & WS_MINIMIZE) ? SW_MINIMIZE : SW_MAXIMIZE);
  }
  if (!messageOnly && window->alive && (createStyle & WS_VISIBLE)) ShowWindow(window->hwnd, SW_SHOW);
  return window->alive ? window->hwnd : nullptr;
}

// Only the window's own thread may destroy it, so that its procedures run there. `destroying` is
// tested and set under one lock, which makes a nested call from a handler answer TRUE without
// starting again. The local pointer keeps the record alive until the tree is gone.
BOOL DestroyWindow(HWND hwnd) {
  auto window = FindWindowRecord(hwnd);
  if (!window) return FALSE;
  if (window->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    if (window->destroying) return TRUE;  // already on its way (called again from a handler)
    window->destroying = true;
  }
  // Hiding comes before WM_DESTROY, while the window and its children are still in place.
  gk::user::HideForDestroy(hwnd);
  gk::user::DestroyTree(window);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return FindWindowRecord(hwnd, false) ? TRUE : FALSE; }

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  auto window = FindWindowRecord(hwnd);
  if (!window) return 0;
  if (processId != nullptr) *processId = GetCurrentProcessId();
  return window->threadId;
}

namespace {

// Stores a window word, answering the value it had.
template <class T>
LONG_PTR ExchangeWord(T& field, LONG_PTR value) {
  LONG_PTR old;
  if constexpr (std::is_pointer_v<T>) {
    old = reinterpret_cast<LONG_PTR>(field);
    field = reinterpret_cast<T>(value);
  } else if constexpr (std::is_same_v<T, DWORD>) {
    old = static_cast<LONG>(field);  // styles read back sign-extended, as 32-bit words
    field = static_cast<DWORD>(value);
  } else {
    old = field;
    field = value;
  }
  return old;
}

// Whether a whole window word at `index` lies inside the window's extra bytes.
bool ExtraIndexOk(const WindowRecord& w, int index) {
  // The sum is made in 64 bits, so a large index cannot wrap round. With 16 extra bytes and 8-byte
  // words, index 8 is the last that fits; 9 would end at byte 17. Negative indexes that the
  // callers' switches do not know fail here too.
  if (index >= 0 && static_cast<uint64_t>(index) + sizeof(LONG_PTR) <= w.extra.size()) return true;
  SetLastError(ERROR_INVALID_INDEX);
  return false;
}

}  // namespace

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  auto window = FindWindowRecord(hwnd);
  if (!window) return 0;
  std::lock_guard<std::mutex> lock(TableMutex());
  WindowRecord& w = *window;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w.proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w.instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w.parent ? w.parent : w.owner);
    case GWLP_ID: return reinterpret_cast<LONG_PTR>(w.menu);
    // Goes through a signed 32-bit value, so a style with the top bit set, such as WS_POPUP, reads
    // back as a negative number.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w.style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w.exStyle));
    case GWLP_USERDATA: return w.userData;
    default: break;
  }
  if (!ExtraIndexOk(w, index)) return 0;
  LONG_PTR value;
  // Copied bytewise because the index need not be a multiple of the word size.
  std::memcpy(&value, w.extra.data() + index, sizeof value);
  return value;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  auto window = FindWindowRecord(hwnd);
  if (!window) return 0;
  // 0 can be a real old value. Clearing the error first lets the caller tell that from a failure.
  SetLastError(ERROR_SUCCESS);
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    return gk::user::ChangeWindowStyle(hwnd, index, static_cast<DWORD>(value));
  }
  if (index == GWLP_HWNDPARENT) {
    auto newOwner = FindWindowRecord(reinterpret_cast<HWND>(value), false);
    std::unique_lock<std::mutex> lock(TableMutex());
    if (window->parent != nullptr) {
      // SetParent is called with the lock released, as TableMutex cannot be locked twice by one
      // thread. A window with a parent is moved in the tree instead of being given an owner.
      lock.unlock();
      return reinterpret_cast<LONG_PTR>(SetParent(hwnd, reinterpret_cast<HWND>(value)));
    }
    // 0 takes the owner away. Any other value must name a window of the same thread, because
    // DestroyTree destroys owned windows with DestroyWindow, which refuses those of other threads.
    if (value != 0 && (!newOwner || newOwner->threadId != window->threadId)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    HWND owner = newOwner ? gk::user::RootRecord(newOwner)->hwnd : nullptr;
    // Catches more than the window's own handle: a child of `hwnd` has `hwnd` as its root, so it
    // would make the window its own owner.
    if (owner == hwnd) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return ExchangeWord(window->owner, reinterpret_cast<LONG_PTR>(owner));
  }
  std::lock_guard<std::mutex> lock(TableMutex());
  WindowRecord& w = *window;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      // Without a procedure the window would answer 0 to every message, so null is refused and the
      // old one stays.
      if (value == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      return ExchangeWord(w.proc, value);
    case GWLP_HINSTANCE: return ExchangeWord(w.instance, value);
    case GWLP_ID: return ExchangeWord(w.menu, value);
    case GWLP_USERDATA: return ExchangeWord(w.userData, value);
    default: break;
  }
  if (!ExtraIndexOk(w, index)) return 0;
  std::memcpy(&old, w.extra.data() + index, sizeof old);
  std::memcpy(w.extra.data() + index, &value, sizeof value);
  return old;
}

BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE data) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto window = FindWindowRecord(hwnd);
  if (!window) return FALSE;
  std::lock_guard<std::mutex> lock(TableMutex());
  // The window may have been destroyed between the lookup and the lock. RemoveWindow has then
  // already cleared the properties, and nothing may be added after that.
  if (!window->alive) return FALSE;
  window->properties[gk::user::NameKey(name)] = data;
  return TRUE;
}

namespace {

// A property's value, taken off the window when `remove`; null when there is none.
HANDLE TakeProp(HWND hwnd, LPCSTR name, bool remove) {
  if (name == nullptr) return nullptr;
  auto window = FindWindowRecord(hwnd);
  if (!window) return nullptr;
  std::lock_guard<std::mutex> lock(TableMutex());
  auto it = window->properties.find(gk::user::NameKey(name));
  if (it == window->properties.end()) return nullptr;
  // Read out before the erase, which makes the iterator invalid.
  HANDLE data = it->second;
  if (remove) window->properties.erase(it);
  return data;
}

}  // namespace

HANDLE GetProp(HWND hwnd, LPCSTR name) { return TakeProp(hwnd, name, false); }
HANDLE RemoveProp(HWND hwnd, LPCSTR name) { return TakeProp(hwnd, name, true); }

// Four groups of default handlers are asked in turn. The first that answers true has put its
// result in `result`, and later ones never see the message. The switch handles only what all four
// passed over, and anything else answers 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  if (gk::user::DefaultWindowPosMessage(hwnd, message, wParam, lParam, &result)) return result;
  if (gk::user::DefaultInputMessage(hwnd, message, wParam, lParam, &result)) return result;
  if (gk::user::DefaultPaintMessage(hwnd, message, wParam, lParam, &result)) return result;
  if (gk::user::DefaultPresenterMessage(hwnd, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      // This is where a new window gets its title. A procedure that answers WM_NCCREATE itself
      // without calling DefWindowProc leaves the name from CreateWindowEx unstored.
      if (cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName)) {
        auto window = FindWindowRecord(hwnd);
        if (window) {
          std::lock_guard<std::mutex> lock(TableMutex());
          window->text = cs->lpszName;
        }
      }
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT: {
      auto window = FindWindowRecord(hwnd);
      if (!window) return FALSE;
      auto* text = reinterpret_cast<LPCSTR>(lParam);
      {
        std::lock_guard<std::mutex> lock(TableMutex());
        window->text = text != nullptr ? text : "";
      }
      // Sent after the inner block has released the lock and stored the new text, so an observer
      // that reads the caption finds it changed.
      gk::user::NotifyWindowChanged(hwnd, gk::user::kWindowCaptionChanged);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto window = FindWindowRecord(hwnd);
      if (!window) return 0;
      std::lock_guard<std::mutex> lock(TableMutex());
      // `wParam` is the buffer size in bytes with the closing zero included; the answer leaves the
      // zero out.
      return static_cast<LRESULT>(gk::user::CopyText(window->text, reinterpret_cast<char*>(lParam), wParam));
    }
    case WM_GETTEXTLENGTH: {
      auto window = FindWindowRecord(hwnd);
      if (!window) return 0;
      std::lock_guard<std::mutex> lock(TableMutex());
      // Counts bytes, not characters, without the closing zero: a single "é" in UTF-8 gives 2. A
      // buffer for WM_GETTEXT needs one byte more.
      return static_cast<LRESULT>(window->text.size());
    }
    default:
      return 0;
  }
}

// The text goes through WM_SETTEXT, so the window's procedure can handle or refuse it. In the
// default handling a null text means an empty one.
BOOL SetWindowText(HWND hwnd, LPCSTR text) {
  if (!FindWindowRecord(hwnd)) return FALSE;
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
  // Emptied before the window is looked up, so a usable buffer holds a valid string even when the
  // handle is bad or the procedure writes nothing.
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  if (buffer == nullptr || size <= 0 || !FindWindowRecord(hwnd)) return 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
  if (!FindWindowRecord(hwnd)) return 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// Lets a replacement procedure pass messages on to the one it got back from SetWindowLongPtr with
// GWLP_WNDPROC. A null procedure answers 0.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}
