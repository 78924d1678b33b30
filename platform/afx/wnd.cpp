/*
 * Ties CWnd objects to window handles and turns the messages of those windows into calls on the
 * objects. Creation and subclassing enter an object in the handle map and make AfxWndProc the
 * window's procedure; that procedure looks the object up and passes the message through
 * AfxCallWndProc, WindowProc and OnWndMsg, with DefWindowProc taking what no handler took.
 * AfxCallWndProc keeps the message in thread-local state, from which Default and the reflection
 * calls read it back, so these do nothing outside a message. Notifications from a control are
 * offered to the control's own object before the parent handles them. WM_NCDESTROY ends the
 * binding, after which the object may already be deleted.
 */
#include "platform/afx/wnd.h"

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <set>
#include <string>

#include "platform/afx/handlemap.h"
#include "platform/afx/thread.h"
#include "platform/afx/winapp.h"
#include "platform/kernel/threadid.h"
#include "platform/user/dialog.h"
#include "platform/user/hooks.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_NCDESTROY()
  ON_WM_CTLCOLOR()
  ON_WM_DRAWITEM()
  ON_WM_MEASUREITEM()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
END_MESSAGE_MAP()

namespace {

// Lookups, binds and unbinds in this code all go through this one accessor.
gk::afx::HandleMap<CWnd, HWND>& Map() { return gk::afx::PlainThreadHandleMap<CWnd, HWND, &CWnd::m_hWnd>(); }

// The message AfxWndProc is handling on this thread, for Default.
thread_local MSG tCurrentMessage{};
// Needed beside the message itself, because a zeroed MSG cannot be told from a real WM_NULL.
thread_local bool tInMessage = false;

// One CreateEx under way: the object to bind, and the window the creation hook bound
// it to (before the window's first message).
struct CreateFrame {
  CWnd* wnd;
  // Stays null when the hook never ran or Attach refused; the failure paths read it to know
  // whether a binding has to be undone.
  HWND bound;
};
// Points into the stack of the creating function, so it must be cleared before that function
// returns.
thread_local CreateFrame* tCreating = nullptr;
// Shared by nested creations on the thread; tCreateDepth counts them and the last one out removes
// the hook.
thread_local HHOOK tCreateHook = nullptr;
thread_local int tCreateDepth = 0;

// Runs inside the creation call, before the window gets its first message, so that even the
// earliest creation messages reach the object.
LRESULT CreateHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && tCreating != nullptr) {
    CreateFrame* frame = tCreating;
    // Taken once: a child window created later, while the outer one is still handling its creation
    // messages, must not be bound to the same object.
    tCreating = nullptr;
    HWND hwnd = reinterpret_cast<HWND>(wParam);
    // The object goes into the map before the procedure is replaced, since AfxWndProc hands
    // messages of unknown windows to the system default. If Attach refuses, the window keeps its
    // own procedure.
    if (frame->wnd->Attach(hwnd)) {
      frame->bound = hwnd;
      frame->wnd->PreSubclassWindow();
      auto old = reinterpret_cast<WNDPROC>(
          ::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
      // AfxWndProc must not be stored as the previous procedure: DefWindowProc would call it, and
      // it would come back to the same object without end.
      if (old != &AfxWndProc) frame->wnd->m_pfnSuper = old;
    }
  }
  return CallNextHookEx(tCreateHook, code, wParam, lParam);
}

// A window whose creation handler creates a child takes the depth 0, 1, 2, 1, 0; the hook is set
// at the first step and removed at the last, not once for each window.
void HookCreate(CreateFrame* frame) {
  if (tCreateDepth++ == 0) tCreateHook = SetWindowsHookEx(WH_CBT, CreateHook, nullptr, GetCurrentThreadId());
  tCreating = frame;
}

// Clears tCreating even if the hook has already done so: a creation that fails before the hook
// runs would otherwise leave a pointer to a dead stack frame, and the next window would be bound
// through it.
void UnhookCreate() {
  tCreating = nullptr;
  if (--tCreateDepth == 0 && tCreateHook != nullptr) {
    UnhookWindowsHookEx(tCreateHook);
    tCreateHook = nullptr;
  }
}

// FALSE when no object is bound to the child or when the object declines; in both cases the caller
// goes on with the parent's own handling.
BOOL ReflectToChild(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  CWnd* wnd = CWnd::FromHandlePermanent(child);
  if (wnd == nullptr) return FALSE;
  LRESULT ignored = 0;
  return wnd->OnChildNotify(message, wParam, lParam, result != nullptr ? result : &ignored);
}

// The messages from WM_CTLCOLORMSGBOX to WM_CTLCOLORSTATIC are consecutive numbers, so a range
// test covers them.
bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

// With permanentOnly the object is called directly, past the window's procedure, and windows
// without an object are skipped; with deep their children are still visited.
void SendToDescendants(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, BOOL deep, BOOL permanentOnly) {
  for (HWND child : gk::afx::ChildrenOf(parent)) {
    if (permanentOnly) {
      if (CWnd* wnd = CWnd::FromHandlePermanent(child)) AfxCallWndProc(wnd, child, message, wParam, lParam);
    } else {
      ::SendMessage(child, message, wParam, lParam);
    }
    // The handler may have destroyed the child, so its handle is tested before going down into it.
    if (deep && ::IsWindow(child)) SendToDescendants(child, message, wParam, lParam, deep, permanentOnly);
  }
}

}  // namespace

namespace gk::afx {

size_t TemporaryWindowCount() { return Map().TemporaryCount(); }

// The address stays the same, but its contents are replaced while a nested message is handled and
// put back afterwards.
const MSG* CurrentMessage() { return tInMessage ? &tCurrentMessage : nullptr; }

// For windows made by something other than CWnd::CreateEx. The first window created on this thread
// inside make is the one bound to wnd, so make must create that one first. With a null or already
// bound object make is not called at all.
HWND CreateBound(CWnd* wnd, const std::function<HWND()>& make) {
  if (wnd == nullptr || wnd->m_hWnd != nullptr) return nullptr;
  CreateFrame frame{wnd, nullptr};
  HookCreate(&frame);
  HWND hwnd = make();
  UnhookCreate();
  if (hwnd != nullptr) return hwnd;
  // As in CWnd::CreateEx: a window refused before its first message is still bound.
  if (frame.bound != nullptr && CWnd::FromHandlePermanent(frame.bound) == wnd) {
    wnd->m_pfnSuper = nullptr;
    wnd->Detach();
  }
  return nullptr;
}

}  // namespace gk::afx

// Handlers can send further messages and come back in here, so the previous message is kept in
// locals and restored; without that, Default called after a nested SendMessage would repeat the
// wrong message.
LRESULT AfxCallWndProc(CWnd* wnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const MSG saved = tCurrentMessage;
  const bool savedIn = tInMessage;
  // Time and point are left zero, so handlers must not take them from CurrentMessage.
  tCurrentMessage = MSG{hwnd, message, wParam, lParam, 0, POINT{0, 0}};
  tInMessage = true;
  LRESULT result = wnd->WindowProc(message, wParam, lParam);
  // A map that handled WM_NCDESTROY without calling CWnd::OnNcDestroy still unbinds
  // the object (which is still in the map, so it was not deleted).
  if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == wnd) wnd->FinishNcDestroy();
  // From here on only locals and thread state are used, because wnd may have deleted itself during
  // WM_NCDESTROY.
  tCurrentMessage = saved;
  tInMessage = savedIn;
  return result;
}

// A window without an object gets the system default, not the procedure it had before subclassing.
// That is why UnsubclassWindow puts the old procedure back before it detaches.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (wnd == nullptr) return ::DefWindowProc(hwnd, message, wParam, lParam);
  return AfxCallWndProc(wnd, hwnd, message, wParam, lParam);
}

// The class name is built from the arguments, so equal arguments share one registered class. The
// style is written in hexadecimal: CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW is 8 + 2 + 1 and appears
// as "b". Answers null when registration fails.
LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::mutex mutex;
  static std::set<std::string> names;  // the texts answered stay valid for the whole run
  char name[128];
  snprintf(name, sizeof name, "Afx:%p:%x:%p:%p:%p", static_cast<void*>(AfxGetInstanceHandle()), classStyle,
           static_cast<void*>(cursor), static_cast<void*>(background), static_cast<void*>(icon));
  // Held across both the lookup and the registration; otherwise two threads could both find the
  // class missing, and the second registration would fail.
  std::lock_guard<std::mutex> lock(mutex);
  WNDCLASS wc{};
  if (!::GetClassInfo(AfxGetInstanceHandle(), name, &wc)) {
    wc.style = classStyle;
    // Only a starting value: for a window created through CWnd the creation hook replaces it with
    // AfxWndProc, and it then serves as m_pfnSuper.
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hIcon = icon;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    if (!::RegisterClass(&wc)) return nullptr;
  }
  // Inserting a name already present answers the existing element, and a set does not move its
  // elements, so the pointer outlives the local buffer.
  return names.insert(name).first->c_str();
}

// Derived parts are gone by now, so messages sent during this destruction reach only CWnd's own
// handlers and its empty PostNcDestroy. A derived class that needs its handlers to run must
// destroy the window in its own destructor.
CWnd::~CWnd() {
  if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this) ::DestroyWindow(m_hWnd);
  // Covers an object that holds a handle without being the one bound to it: it lets go of the
  // handle and the window lives on.
  if (m_hWnd != nullptr) Detach();
}

// May answer a temporary object, which DeleteTempMap discards; keep the handle rather than this
// pointer. Where it matters whether a real object is bound, FromHandlePermanent is asked instead.
CWnd* CWnd::FromHandle(HWND hwnd) { return Map().FromHandle(hwnd); }
CWnd* CWnd::FromHandlePermanent(HWND hwnd) { return hwnd != nullptr ? Map().LookupPermanent(hwnd) : nullptr; }
void CWnd::DeleteTempMap() { Map().DeleteTemporaries(); }

// Changes the map only. The window's messages do not reach the object until its procedure is
// replaced too, as SubclassWindow and the creation hook do.
BOOL CWnd::Attach(HWND hwnd) { return Map().Bind(m_hWnd, hwnd, this); }
HWND CWnd::Detach() { return Map().Unbind(m_hWnd, this); }

// WS_CHILD is added whatever the style says, so this form cannot make a top-level window; the
// creation context is not used here.
BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext*) {
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, nullptr);
}

// Turns edges into a size: left 10, top 20, right 110, bottom 70 becomes 100 by 50 at (10, 20).
// The id travels in the menu argument, which is where the system expects a child window's id.
BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent != nullptr ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  // One object holds one window at a time; a second creation is refused without touching the
  // first.
  if (m_hWnd != nullptr) return FALSE;
  CREATESTRUCT cs{};
  cs.dwExStyle = exStyle;
  cs.lpszClass = className;
  cs.lpszName = windowName;
  cs.style = static_cast<LONG>(style);
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.hwndParent = parent;
  cs.hMenu = idOrMenu;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = param;
  // PreCreateWindow may rewrite any field, so the creation call below reads cs and not the
  // parameters.
  if (!PreCreateWindow(cs)) {
    // Lets an object that deletes itself in PostNcDestroy do so although no window ever existed.
    // Nothing may touch the object after this call.
    PostNcDestroy();
    return FALSE;
  }
  CreateFrame frame{this, nullptr};
  HookCreate(&frame);
  HWND hwnd = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                               cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  UnhookCreate();
  if (hwnd != nullptr) return TRUE;
  // A window refused after its first message ended with WM_NCDESTROY, which unbound
  // the object (and PostNcDestroy may have deleted it: only the map is asked). One
  // refused before any message is still bound to the dead handle.
  if (frame.bound != nullptr && FromHandlePermanent(frame.bound) == this) {
    // Cleared so that the object can be used for another creation without carrying over the
    // procedure of the failed window.
    m_pfnSuper = nullptr;
    Detach();
  }
  return FALSE;
}

// Supplies a default class when none is named. An override that neither names a class nor calls
// this leaves it null; answering FALSE cancels the creation.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (cs.lpszClass == nullptr) {
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
    if (cs.lpszClass == nullptr) return FALSE;
  }
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  HWND hwnd = m_hWnd;
  if (hwnd == nullptr) return FALSE;
  // Asked before the window goes, because afterwards the object may no longer exist and must not
  // be read.
  const bool permanent = FromHandlePermanent(hwnd) == this;
  const BOOL done = ::DestroyWindow(hwnd);
  // A bound object was unbound by WM_NCDESTROY (and may be gone); an unbound one
  // forgets the handle here.
  if (!permanent) m_hWnd = nullptr;
  return done;
}

// The last call made on the object, and so the place for a heap-allocated one to delete itself. It
// also runs when PreCreateWindow refuses, so an override cannot count on a window having existed.
void CWnd::PostNcDestroy() {}

// The end of a thread's main window also ends its message loop. The object is unbound before
// PostNcDestroy, so an override sees it without a window.
void CWnd::FinishNcDestroy() {
  CWinThread* thread = AfxGetThread();
  if (thread != nullptr && thread->m_pMainWnd == this) {
    thread->m_pMainWnd = nullptr;
    ::PostQuitMessage(0);
  }
  m_pfnSuper = nullptr;
  Detach();
  PostNcDestroy();  // last: the object may delete itself
}

// The default handling comes first, while m_pfnSuper is still set, so that a subclassed control's
// original procedure gets WM_NCDESTROY and can release its own data.
void CWnd::OnNcDestroy() {
  Default();
  FinishNcDestroy();
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  // Binding comes before the procedure swap, as in the creation hook, so no message arrives at
  // AfxWndProc without an object.
  if (!::IsWindow(hwnd) || !Attach(hwnd)) return FALSE;
  PreSubclassWindow();
  auto old = reinterpret_cast<WNDPROC>(::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // If the window already used AfxWndProc there is nothing to chain to, and unhandled messages go
  // to the system default.
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (parent == nullptr) return FALSE;
  HWND item = gk::afx::DlgItemOf(parent->m_hWnd, static_cast<int>(id));
  return item != nullptr && SubclassWindow(item);
}

// Puts the old procedure back while the handle is still known, then unbinds. The window stays
// alive, and its handle is answered to the caller.
HWND CWnd::UnsubclassWindow() {
  if (m_hWnd == nullptr) return nullptr;
  WNDPROC original = m_pfnSuper != nullptr ? m_pfnSuper : ::DefWindowProc;
  ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
  m_pfnSuper = nullptr;
  return Detach();
}

void CWnd::PreSubclassWindow() {}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Offers the message to the target window's object first and then to each parent. For a key
// pressed in an edit control of a dialog that means the edit control, then the dialog. Windows
// without an object are passed over.
BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  for (HWND hwnd = msg->hwnd; hwnd != nullptr; hwnd = gk::afx::ParentOf(hwnd)) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (wnd != nullptr && wnd->PreTranslateMessage(msg)) return TRUE;
    // Tested after the call, so the stop window itself still gets its turn; a null stop lets the
    // walk go on until there is no parent left.
    if (hwnd == stop) break;
  }
  return FALSE;
}

// DefWindowProc runs only when OnWndMsg answers FALSE; a handler that wants the default behaviour
// as well has to call Default itself.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

// WM_COMMAND and WM_NOTIFY are routed by id and code, other messages by the message map. On FALSE
// the result is left untouched.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT answer = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    answer = 1;
  } else if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // A notification without a header or a sender cannot be routed and counts as unhandled, so
    // OnNotify may use the header without testing it.
    if (header == nullptr || header->hwndFrom == nullptr || !OnNotify(wParam, lParam, &answer)) return FALSE;
  } else {
    // All colour messages share the one WM_CTLCOLOR entry, while the call below carries the
    // original number, from which the control type can still be told.
    const AFX_MSGMAP_ENTRY* entry =
        gk::afx::FindMessageEntry(GetMessageMap(), IsCtlColor(message) ? WM_CTLCOLOR : message);
    if (entry == nullptr) return FALSE;
    gk::afx::MsgCall call;
    call.message = message;
    call.wParam = wParam;
    call.lParam = lParam;
    // The handler may delete the object, as WM_NCDESTROY can, so only locals are used after it.
    entry->pfn(this, call);
    answer = call.result;
  }
  if (result != nullptr) *result = answer;
  return TRUE;
}

// The low word of wParam is the id and the high word the notification code. The control gets the
// command first; only if it declines is the command routed through OnCmdMsg.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  HWND control = reinterpret_cast<HWND>(lParam);
  int code = HIWORD(wParam);
  if (control == nullptr) {
    // The high word is 0 for a menu and 1 for an accelerator; replacing it lets one handler serve
    // both.
    code = CN_COMMAND;  // a menu or an accelerator
  } else if (ReflectToChild(control, WM_COMMAND, wParam, lParam, nullptr)) {
    return TRUE;  // the control took its own notification
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (ReflectToChild(header->hwndFrom, WM_NOTIFY, wParam, lParam, result)) return TRUE;
  AFX_NOTIFY notify{result, header};
  // The code goes into the low word and WM_NOTIFY into the high word, which keeps it apart from
  // WM_COMMAND codes. NM_CLICK, which is -2, becomes FFFE and the whole value 004EFFFE in
  // hexadecimal.
  return OnCmdMsg(static_cast<UINT>(header->idFrom), MAKELONG(static_cast<WORD>(header->code), WM_NOTIFY), &notify,
                  nullptr);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper != nullptr) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Repeats the message as it arrived, not with arguments a handler may have changed. Outside a
// message it does nothing and answers 0.
LRESULT CWnd::Default() {
  const MSG* msg = gk::afx::CurrentMessage();
  if (msg == nullptr) return 0;
  return DefWindowProc(msg->message, msg->wParam, msg->lParam);
}

// Called on the control's object with a message that was sent to its parent; wParam and lParam
// keep the parent's meaning.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectChildNotify(message, wParam, lParam, result);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT ignored = 0;
  if (result == nullptr) result = &ignored;
  switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      // The added base keeps a parent's message apart from the control's own: a WM_HSCROLL sent to
      // the control itself must not run the handler meant for the reflected one.
      return OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, result);
    case WM_COMMAND:
      // The id is passed as 0, since the control is handling its own notification and only the
      // code matters; the high word marks the code as reflected.
      if (OnCmdMsg(0, MAKELONG(HIWORD(wParam), WM_REFLECT_BASE + WM_COMMAND), nullptr, nullptr)) {
        *result = 1;
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      AFX_NOTIFY notify{result, header};
      return OnCmdMsg(0, MAKELONG(static_cast<WORD>(header->code), WM_REFLECT_BASE + WM_NOTIFY), &notify, nullptr);
    }
    default:
      break;
  }
  if (IsCtlColor(message)) {
    // The difference gives the control type: WM_CTLCOLORSTATIC less WM_CTLCOLORMSGBOX is 6, which
    // is CTLCOLOR_STATIC.
    AFX_CTLCOLOR ctl{m_hWnd, reinterpret_cast<HDC>(wParam), message - WM_CTLCOLORMSGBOX};
    LRESULT brush = 0;
    // A handler that answers a null brush counts as having declined, so the parent still gets to
    // choose the colours.
    if (!OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&ctl), &brush) || brush == 0) {
      return FALSE;
    }
    *result = brush;
    return TRUE;
  }
  return FALSE;
}

// Hands the message being handled to this object itself, whereas ReflectLastMsg hands it to the
// object of a given child.
BOOL CWnd::SendChildNotifyLastMsg(LRESULT* result) {
  const MSG* msg = gk::afx::CurrentMessage();
  if (msg == nullptr) return FALSE;
  LRESULT ignored = 0;
  return OnChildNotify(msg->message, msg->wParam, msg->lParam, result != nullptr ? result : &ignored);
}

BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
  const MSG* msg = gk::afx::CurrentMessage();
  if (msg == nullptr) return FALSE;
  return ReflectToChild(child, msg->message, msg->wParam, msg->lParam, result);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep, BOOL permanentOnly) const {
  SendToDescendants(m_hWnd, message, wParam, lParam, deep, permanentOnly);
}

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }

namespace {

// Bits are removed first and then added, so a bit named in both ends up set: 5 with 1 removed and
// 2 added gives 6. When nothing changes, it neither writes nor refreshes and answers FALSE.
BOOL ModifyWord(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
  const DWORD style = static_cast<DWORD>(::GetWindowLongPtr(hwnd, index));
  const DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  ::SetWindowLongPtr(hwnd, index, static_cast<LONG_PTR>(changed));
  // With flags 0 the new style is stored but the frame is not refreshed.
  if (flags != 0) gk::afx::RefreshFrame(hwnd, flags);
  return TRUE;
}

}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) { return ModifyWord(m_hWnd, GWL_STYLE, remove, add, flags); }
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  return ModifyWord(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
int CWnd::SetDlgCtrlID(int id) { return ::SetDlgCtrlID(m_hWnd, id); }

void CWnd::SetWindowText(LPCTSTR text) { ::SendMessage(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }

int CWnd::GetWindowText(LPTSTR buffer, int size) const {
  if (buffer == nullptr || size <= 0) return 0;
  // Leaves a valid empty text if the window does not answer WM_GETTEXT.
  buffer[0] = '\0';
  return static_cast<int>(::SendMessage(m_hWnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

void CWnd::GetWindowText(CString& text) const {
  const int length = GetWindowTextLength();
  // One more than the length, for the terminating zero: a text of 4 characters needs a buffer of
  // 5.
  std::string buffer(static_cast<size_t>(length) + 1, '\0');
  const int got = GetWindowText(buffer.data(), length + 1);
  // Cut to what was really copied, since WM_GETTEXTLENGTH may report more than the text holds;
  // this also drops the terminator.
  buffer.resize(static_cast<size_t>(got));
  text = CString(buffer);
}

int CWnd::GetWindowTextLength() const { return static_cast<int>(::SendMessage(m_hWnd, WM_GETTEXTLENGTH, 0, 0)); }

// Only the handle is passed and the control goes on drawing with it, so the font must outlive its
// use there. A null font selects the default one.
void CWnd::SetFont(CFont* font, BOOL redraw) {
  ::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font != nullptr ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)));
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

CWnd* CWnd::GetParent() const { return FromHandle(gk::afx::ParentOf(m_hWnd)); }
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(gk::afx::DlgItemOf(m_hWnd, id)); }
// Gives the bare handle, with no object looked up or made for it.
void CWnd::GetDlgItem(int id, HWND* item) const { *item = gk::afx::DlgItemOf(m_hWnd, id); }

void CWnd::SetDlgItemText(int id, LPCTSTR text) {
  if (HWND item = gk::afx::DlgItemOf(m_hWnd, id)) ::SendMessage(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

int CWnd::GetDlgItemText(int id, CString& text) const {
  // Emptied first, so that a missing item leaves an empty text along with the answer 0.
  text.Empty();
  HWND item = gk::afx::DlgItemOf(m_hWnd, id);
  if (item == nullptr) return 0;
  CWnd* wnd = FromHandle(item);
  wnd->GetWindowText(text);
  return text.GetLength();
}

void CWnd::DoDataExchange(CDataExchange*) {}

// One DoDataExchange serves both directions; the CDataExchange tells it which one is meant.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

BOOL CWnd::EnableToolTips(BOOL enable) {
  if (enable) m_nFlags |= kToolTips;
  else m_nFlags &= ~kToolTips;
  return TRUE;
}

// -1 stands for no tool at the point.
INT_PTR CWnd::OnToolHitTest(CPoint, TOOLINFO*) const { return -1; }

void CWnd::CalcWindowRect(LPRECT clientRect, UINT adjustType) {
  gk::afx::ClientToWindowRect(m_hWnd, clientRect, adjustType);
}

// Pumps messages until EndModalLoop is called, the window is gone or the program quits. It answers
// the stored result in the first two cases and -1 on quitting. The object's flags and result are
// read after the window's end, so the object must not delete itself while the loop runs.
int CWnd::RunModalLoop(DWORD flags) {
  m_nFlags |= kModalLoop;
  CWinThread* thread = AfxGetThread();
  bool idle = true;
  LONG idleCount = 0;
  MSG msg;
  // Copied because m_hWnd is cleared when the window is destroyed, and the loop must still be able
  // to test the old handle.
  HWND hwnd = m_hWnd;
  HWND parent = gk::afx::ParentOf(hwnd);
  if (parent == nullptr) parent = ::GetWindow(hwnd, GW_OWNER);
  // Showing waits for the first idle moment, when the messages queued at the start have been
  // handled.
  bool showOnIdle = (flags & MLF_SHOWONIDLE) != 0 && (GetStyle() & WS_VISIBLE) == 0;
  for (;;) {
    // Idle work runs only while the queue is empty; PM_NOREMOVE leaves an arriving message for
    // AfxPumpMessage below.
    while (idle && !::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (showOnIdle) {
        ::ShowWindow(hwnd, SW_SHOWNORMAL);
        showOnIdle = false;
      }
      // Sent once for each idle period, at count 0, not at every pass.
      if ((flags & MLF_NOIDLEMSG) == 0 && parent != nullptr && idleCount == 0) {
        ::SendMessage(parent, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(hwnd));
      }
      bool more = (flags & MLF_NOKICKIDLE) == 0 && ::SendMessage(hwnd, WM_KICKIDLE, MSGF_DIALOGBOX, idleCount) != 0;
      // The thread's own idle work: this loop may be the program's main loop.
      if (thread != nullptr) {
        // OnIdle stands first in the expression: the other way round, a TRUE from the window would
        // skip the thread's idle work.
        more = thread->OnIdle(idleCount) || more;
      } else if (idleCount == 1) {
        gk::afx::DeleteTemporaryObjects();
      }
      ++idleCount;
      // At least two passes are made, because the cleanup above happens at count 1. With no more
      // work wanted, the first pass raises the count to 1 and goes on; the second raises it to 2
      // and stops.
      if (!more && idleCount > 1) idle = false;
      // Idle handlers can destroy the window, which ends the loop just as a message can.
      if (!::IsWindow(hwnd)) {
        m_nFlags &= ~kModalLoop;
        return m_nModalResult;
      }
    }
    do {
      // The quit message has been consumed here, so it is posted again for the loop outside this
      // one.
      if (!AfxPumpMessage()) {
        ::PostQuitMessage(0);
        return -1;
      }
      // Tested after each message, so messages still queued when the loop ends are left to the
      // outer loop.
      if (!ContinueModal() || !::IsWindow(hwnd)) {
        m_nFlags &= ~kModalLoop;
        return m_nModalResult;
      }
      // msg holds only a peeked copy, which need not be the message just pumped, so the pumped one
      // is fetched.
      MSG taken = thread != nullptr ? thread->m_msgCur : gk::afx::LastPumpedMessage();
      const bool idleMessage = thread != nullptr ? thread->IsIdleMessage(&taken) : gk::afx::IsIdleMessageKind(taken);
      if (idleMessage) {
        // Only messages that count for idling start a new round from 0; others leave a finished
        // idle period finished.
        idle = true;
        idleCount = 0;
      }
    } while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  }
}

BOOL CWnd::ContinueModal() { return (m_nFlags & kModalLoop) != 0; }

// The result is stored before the flag is cleared, and the loop returns it after its next message.
// With no loop running only the result is kept.
void CWnd::EndModalLoop(int result) {
  m_nModalResult = result;
  if (m_nFlags & kModalLoop) {
    m_nFlags &= ~kModalLoop;
    ::PostMessage(m_hWnd, WM_NULL, 0, 0);  // wakes the loop
  }
}

// Default handlers.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// The default handlers here ignore their arguments and let Default repeat the message being
// handled, so an override that passes altered values to its base changes nothing.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnInitMenu(CMenu*) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnMenuSelect(UINT, UINT, HMENU) { Default(); }
LRESULT CWnd::OnMenuChar(UINT, UINT, CMenu*) { return Default(); }
void CWnd::OnEnterMenuLoop(BOOL) { Default(); }
void CWnd::OnExitMenuLoop(BOOL) { Default(); }

CMenu* CWnd::GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }
CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
BOOL CWnd::OnQueryNewPalette() { return static_cast<BOOL>(Default()); }
void CWnd::OnPaletteChanged(CWnd*) { Default(); }

// The control's object is asked for a brush first; only when it gives none does the default
// handling choose one.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd* wnd, UINT) {
  LRESULT brush = 0;
  if (wnd != nullptr && ReflectLastMsg(wnd->m_hWnd, &brush)) return reinterpret_cast<HBRUSH>(brush);
  return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT item) {
  // For a menu item hwndItem holds a menu handle, not a window, so it is not reflected.
  if (item != nullptr && item->CtlType != ODT_MENU && ReflectLastMsg(item->hwndItem)) return;
  Default();
}

void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT item) {
  if (item != nullptr && item->CtlType != ODT_MENU) {
    // The measuring structure carries no window handle, so the control is found by its id.
    HWND control = gk::afx::DlgItemOf(m_hWnd, static_cast<int>(item->CtlID));
    if (control != nullptr && ReflectLastMsg(control)) return;
  }
  Default();
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar*) {
  const MSG* msg = gk::afx::CurrentMessage();
  // lParam is 0 for the window's own scroll bar and the control's handle for a separate one; only
  // a control can take its message back.
  if (msg != nullptr && msg->lParam != 0 && ReflectLastMsg(reinterpret_cast<HWND>(msg->lParam))) return;
  Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar*) {
  const MSG* msg = gk::afx::CurrentMessage();
  if (msg != nullptr && msg->lParam != 0 && ReflectLastMsg(reinterpret_cast<HWND>(msg->lParam))) return;
  Default();
}

void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnCancelMode() { Default(); }
void CWnd::OnStyleChanged(int, LPSTYLESTRUCT) { Default(); }

// Place and size.
const CWnd CWnd::wndTop;
const CWnd CWnd::wndBottom;
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;

namespace {

// The four special objects are recognised by address. They have no window, so their handle would
// be null, which is HWND_TOP, and all four would mean the same place.
HWND InsertAfterHandle(const CWnd* insertAfter) {
  if (insertAfter == &CWnd::wndTop) return HWND_TOP;
  if (insertAfter == &CWnd::wndBottom) return HWND_BOTTOM;
  if (insertAfter == &CWnd::wndTopMost) return HWND_TOPMOST;
  if (insertAfter == &CWnd::wndNoTopMost) return HWND_NOTOPMOST;
  return insertAfter != nullptr ? insertAfter->m_hWnd : nullptr;
}

}  // namespace

void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
// A RECT has the layout of two POINTs, its top-left and bottom-right corners, so it is mapped as
// an array of 2.
void CWnd::ClientToScreen(LPRECT rect) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(rect), 2); }
void CWnd::ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
void CWnd::ScreenToClient(LPRECT rect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rect), 2); }
void CWnd::MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const {
  ::MapWindowPoints(m_hWnd, to != nullptr ? to->m_hWnd : nullptr, points, count);
}
void CWnd::MapWindowPoints(CWnd* to, LPRECT rect) const {
  ::MapWindowPoints(m_hWnd, to != nullptr ? to->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(rect), 2);
}
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return ::SetWindowPos(m_hWnd, InsertAfterHandle(insertAfter), x, y, cx, cy, flags);
}
BOOL CWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const { return ::GetWindowPlacement(m_hWnd, placement); }
BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* placement) { return ::SetWindowPlacement(m_hWnd, placement); }

// The tree.
CWnd* CWnd::SetParent(CWnd* newParent) {
  // The answer is the previous parent, not the new one.
  return FromHandle(::SetParent(m_hWnd, newParent != nullptr ? newParent->m_hWnd : nullptr));
}
CWnd* CWnd::GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
CWnd* CWnd::GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
CWnd* CWnd::GetNextWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
CWnd* CWnd::GetLastActivePopup() const { return FromHandle(::GetLastActivePopup(m_hWnd)); }
BOOL CWnd::IsChild(const CWnd* wnd) const { return wnd != nullptr && ::IsChild(m_hWnd, wnd->m_hWnd); }
CWnd* CWnd::ChildWindowFromPoint(POINT point) const { return FromHandle(::ChildWindowFromPoint(m_hWnd, point)); }
CWnd* CWnd::WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }
CWnd* CWnd::GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }

namespace {

// All direct children are compared before any subtree is entered, so a child with the id wins over
// a grandchild under an earlier sibling. Below that the search takes one subtree after the other.
HWND FindDescendant(HWND parent, int id, bool deep) {
  for (HWND child : gk::afx::ChildrenOf(parent)) {
    if (::GetDlgCtrlID(child) == id) return child;
  }
  if (deep) {
    for (HWND child : gk::afx::ChildrenOf(parent)) {
      if (HWND found = FindDescendant(child, id, deep)) return found;
    }
  }
  return nullptr;
}

}  // namespace

CWnd* CWnd::GetDescendantWindow(int id, BOOL deep) const { return FromHandle(FindDescendant(m_hWnd, id, deep)); }

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }

UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
  return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
  HWND item = gk::afx::DlgItemOf(m_hWnd, id);
  // A missing item answers 0, which cannot be told from a message that answered 0.
  return item != nullptr ? ::SendMessage(item, message, wParam, lParam) : 0;
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  CString title;
  // A null caption becomes the application's name or, without an application object, the title
  // from the resources, or else the built-in one. An empty caption is kept as given.
  if (caption == nullptr) {
    if (CWinApp* app = AfxGetApp()) title = app->m_pszAppName;
    else if (!title.LoadString(gk::AFX_IDS_APP_TITLE)) title = gk::kProgramTitle;
    // Points into title, which therefore has to live until the box is closed.
    caption = title;
  }
  return ::MessageBox(m_hWnd, text, caption, type);
}

// The answer is the window that had the focus before; SetActiveWindow and SetCapture likewise
// answer the previous one.
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }

// A null rectangle stands for the whole client area.
void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::InvalidateRgn(CRgn* region, BOOL erase) {
  ::InvalidateRgn(m_hWnd, region != nullptr ? static_cast<HRGN>(region->m_hObject) : nullptr, erase);
}
void CWnd::ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT rect, CRgn* region, UINT flags) {
  return ::RedrawWindow(m_hWnd, rect, region != nullptr ? static_cast<HRGN>(region->m_hObject) : nullptr, flags);
}
void CWnd::ScrollWindow(int dx, int dy, LPCRECT scroll, LPCRECT clip) { ::ScrollWindow(m_hWnd, dx, dy, scroll, clip); }
BOOL CWnd::GetUpdateRect(LPRECT rect, BOOL erase) { return ::GetUpdateRect(m_hWnd, rect, erase); }
// Each context taken here or by GetWindowDC has to be given back through ReleaseDC on the same
// window.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* dc) { return dc != nullptr ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }
