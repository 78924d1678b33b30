// Message maps: tables that send a window message, a command or a notification to a
// member function of the class that lists it, searched from the most derived class's
// table down to CCmdTarget's.
//
//   // in the class:                 // in one source file:
//   class CMyWnd : public CWnd {      BEGIN_MESSAGE_MAP(CMyWnd, CWnd)
//     ...                               ON_WM_PAINT()
//     afx_msg void OnPaint();           ON_BN_CLICKED(IDC_GO, OnGo)
//     afx_msg void OnGo();              ON_MESSAGE(WM_USER + 1, OnPing)
//     afx_msg LRESULT OnPing(WPARAM, LPARAM);
//     DECLARE_MESSAGE_MAP()           END_MESSAGE_MAP()
//   };
//
// Handlers are written in the entries by name only. Every entry checks the handler's
// exact signature at compile time (a handler of the wrong type does not compile) and
// calls it through the object, so a virtual handler runs its most derived version.
// A handler that wants the base class's behaviour calls the base class's member
// (CWnd::OnPaint() and friends pass the message on to the window's default handling).
//
// What each entry kind matches:
//   ON_WM_xxx()                    window message WM_xxx (handlers named as in CWnd)
//   ON_MESSAGE(msg, fn)            LRESULT fn(WPARAM, LPARAM)
//   ON_REGISTERED_MESSAGE(var, fn) same, for the message number held in the UINT `var`
//   ON_COMMAND(id, fn)             menu, accelerator or BN_CLICKED command id: void fn()
//   ON_COMMAND_EX(id, fn)          BOOL fn(UINT id); FALSE routes on as not handled
//   ON_COMMAND_RANGE(a, b, fn)     ids a..b: void fn(UINT id)
//   ON_CONTROL(code, id, fn)       WM_COMMAND with that code from control id: void fn()
//   ON_CONTROL_RANGE(code, a, b, fn)  void fn(UINT id)
//   ON_BN_*, ON_EN_*, ON_CBN_*     ON_CONTROL with the control's code
//   ON_NOTIFY(code, id, fn)        WM_NOTIFY: void fn(NMHDR*, LRESULT*)
//   ON_NOTIFY_RANGE(code, a, b, fn)   void fn(UINT id, NMHDR*, LRESULT*)
//   ON_NOTIFY_EX(code, id, fn)     BOOL fn(UINT id, NMHDR*, LRESULT*); FALSE: not handled
//   ON_UPDATE_COMMAND_UI(id, fn)   command-state update: void fn(CCmdUI*)
//   ON_UPDATE_COMMAND_UI_RANGE(a, b, fn)
// Reflection: a control's own map gets what it told its parent, before the parent:
//   ON_CONTROL_REFLECT(code, fn)   void fn()        (_EX: BOOL fn(), FALSE lets the parent have it)
//   ON_NOTIFY_REFLECT(code, fn)    void fn(NMHDR*, LRESULT*)  (_EX: BOOL fn(NMHDR*, LRESULT*))
//   ON_WM_CTLCOLOR_REFLECT()       HBRUSH CtlColor(CDC*, UINT ctlType); null lets the parent have it
//   ON_WM_DRAWITEM_REFLECT()       void DrawItem(LPDRAWITEMSTRUCT)
//   ON_WM_MEASUREITEM_REFLECT()    void MeasureItem(LPMEASUREITEMSTRUCT)
// The WM_CTLCOLOR* family is mapped with ON_WM_CTLCOLOR only (ON_MESSAGE of one of
// them is never reached).
//
// WM_COMMAND, WM_NOTIFY, the WM_CTLCOLOR* family and owner drawing are routed by CWnd
// (platform/afx/wnd.h), which also has the entries of the menu messages (ON_WM_INITMENU,
// ON_WM_INITMENUPOPUP, ON_WM_MENUSELECT, ON_WM_MENUCHAR, ON_WM_ENTERMENULOOP,
// ON_WM_EXITMENULOOP) beside the other window messages.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/message.h"
#include "platform/user/notify.h"

class CCmdTarget;
class CCmdUI;

#ifndef afx_msg
#define afx_msg
#endif

// Reflected messages arrive at the control as WM_REFLECT_BASE + the message.
constexpr UINT WM_REFLECT_BASE = 0xBC00;
// The message that stands for the whole WM_CTLCOLOR* family in message maps.
constexpr UINT WM_CTLCOLOR = 0x0019;

// Command codes of OnCmdMsg: low word the notification code, high word the message
// (0 for WM_COMMAND); CN_UPDATE_COMMAND_UI for command-state updates.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

namespace gk::afx {

// One dispatch: what arrived and where the answer goes.
struct MsgCall {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  UINT id = 0;           // commands and notifications: the control or command id
  void* extra = nullptr;  // CCmdUI* for updates, AFX_NOTIFY* for notifications
  LRESULT result = 0;
};

// Calls the handler; false when the handler declined (the _EX kinds).
using MsgHandler = bool (*)(CCmdTarget* target, MsgCall& call);

template <class C, class F>
using Member = F C::*;

constexpr UINT kRegisteredEntry = 0xC000;
constexpr UINT kUpdateCode = 0xFFFF;

}  // namespace gk::afx

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // window message, WM_COMMAND, WM_NOTIFY or WM_REFLECT_BASE + one of them
  UINT nCode;     // notification code (low 16 bits) for commands and notifications
  UINT nID;       // first control or command id
  UINT nLastID;   // last id
  const UINT* pnRegistered;  // ON_REGISTERED_MESSAGE: where the message number is kept
  gk::afx::MsgHandler pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// WM_NOTIFY as OnCmdMsg carries it (pExtra).
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

// Filled by OnCmdMsg instead of calling when a caller only asks whether a handler exists.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
  const AFX_MSGMAP_ENTRY* pEntry;
};

#define DECLARE_MESSAGE_MAP()                      \
 protected:                                        \
  static const AFX_MSGMAP* GetThisMessageMap();    \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                  \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }            \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                             \
    using ThisClass = theClass;                                                                 \
    using TheBaseClass = baseClass;                                                             \
    static const AFX_MSGMAP_ENTRY gkMessageEntries[] = {

#define END_MESSAGE_MAP()                                                                  \
  {0, 0, 0, 0, nullptr, nullptr}};                                                         \
    static_assert(sizeof(ThisClass) > 0);                                                  \
    static const AFX_MSGMAP gkMessageMap = {&TheBaseClass::GetThisMessageMap, gkMessageEntries}; \
    return &gkMessageMap;                                                                  \
  }

// The pieces of an entry. `sig` is the handler's function type; `body` calls it as
// (self->*pmf)(...) with the message in `c` (a gk::afx::MsgCall) and answers bool.
#define GK_AFX_PMF(sig, fn) static_cast<gk::afx::Member<ThisClass, sig>>(&ThisClass::fn)
#define GK_AFX_THUNK(sig, fn, body)                                      \
  +[](CCmdTarget* t, gk::afx::MsgCall& c) -> bool {                      \
    [[maybe_unused]] auto pmf = GK_AFX_PMF(sig, fn);                     \
    [[maybe_unused]] auto* self = static_cast<ThisClass*>(t);            \
    (void)c;                                                             \
    body                                                                 \
  }
#define GK_AFX_ENTRY(message, code, first, last, sig, fn, body) \
  {message, static_cast<WORD>(code), static_cast<UINT>(first), static_cast<UINT>(last), nullptr, GK_AFX_THUNK(sig, fn, body)},

// Window messages with their own arguments.
#define ON_MESSAGE(message, fn) \
  GK_AFX_ENTRY(message, 0, 0, 0, LRESULT(WPARAM, LPARAM), fn, c.result = (self->*pmf)(c.wParam, c.lParam); return true;)
#define ON_REGISTERED_MESSAGE(messageVariable, fn)                                                        \
  {gk::afx::kRegisteredEntry, 0, 0, 0, &(messageVariable),                                                \
   GK_AFX_THUNK(LRESULT(WPARAM, LPARAM), fn, c.result = (self->*pmf)(c.wParam, c.lParam); return true;)},

// Commands.
#define ON_COMMAND(nID, fn) GK_AFX_ENTRY(WM_COMMAND, CN_COMMAND, nID, nID, void(), fn, (self->*pmf)(); return true;)
#define ON_COMMAND_EX(nID, fn) \
  GK_AFX_ENTRY(WM_COMMAND, CN_COMMAND, nID, nID, BOOL(UINT), fn, return (self->*pmf)(c.id) != FALSE;)
#define ON_COMMAND_RANGE(nID, nIDLast, fn) \
  GK_AFX_ENTRY(WM_COMMAND, CN_COMMAND, nID, nIDLast, void(UINT), fn, (self->*pmf)(c.id); return true;)
#define ON_CONTROL(code, nID, fn) GK_AFX_ENTRY(WM_COMMAND, code, nID, nID, void(), fn, (self->*pmf)(); return true;)
#define ON_CONTROL_RANGE(code, nID, nIDLast, fn) \
  GK_AFX_ENTRY(WM_COMMAND, code, nID, nIDLast, void(UINT), fn, (self->*pmf)(c.id); return true;)
#define ON_UPDATE_COMMAND_UI(nID, fn)                                                   \
  GK_AFX_ENTRY(WM_COMMAND, gk::afx::kUpdateCode, nID, nID, void(CCmdUI*), fn,           \
               (self->*pmf)(static_cast<CCmdUI*>(c.extra)); return true;)
#define ON_UPDATE_COMMAND_UI_RANGE(nID, nIDLast, fn)                                     \
  GK_AFX_ENTRY(WM_COMMAND, gk::afx::kUpdateCode, nID, nIDLast, void(CCmdUI*), fn,       \
               (self->*pmf)(static_cast<CCmdUI*>(c.extra)); return true;)

#define ON_BN_CLICKED(nID, fn) ON_CONTROL(BN_CLICKED, nID, fn)
#define ON_BN_DOUBLECLICKED(nID, fn) ON_CONTROL(BN_DOUBLECLICKED, nID, fn)
#define ON_BN_SETFOCUS(nID, fn) ON_CONTROL(BN_SETFOCUS, nID, fn)
#define ON_BN_KILLFOCUS(nID, fn) ON_CONTROL(BN_KILLFOCUS, nID, fn)
#define ON_EN_CHANGE(nID, fn) ON_CONTROL(EN_CHANGE, nID, fn)
#define ON_EN_UPDATE(nID, fn) ON_CONTROL(EN_UPDATE, nID, fn)
#define ON_EN_SETFOCUS(nID, fn) ON_CONTROL(EN_SETFOCUS, nID, fn)
#define ON_EN_KILLFOCUS(nID, fn) ON_CONTROL(EN_KILLFOCUS, nID, fn)
#define ON_EN_MAXTEXT(nID, fn) ON_CONTROL(EN_MAXTEXT, nID, fn)
#define ON_CBN_SELCHANGE(nID, fn) ON_CONTROL(CBN_SELCHANGE, nID, fn)
#define ON_CBN_DBLCLK(nID, fn) ON_CONTROL(CBN_DBLCLK, nID, fn)
#define ON_CBN_SETFOCUS(nID, fn) ON_CONTROL(CBN_SETFOCUS, nID, fn)
#define ON_CBN_KILLFOCUS(nID, fn) ON_CONTROL(CBN_KILLFOCUS, nID, fn)
#define ON_CBN_EDITCHANGE(nID, fn) ON_CONTROL(CBN_EDITCHANGE, nID, fn)
#define ON_CBN_EDITUPDATE(nID, fn) ON_CONTROL(CBN_EDITUPDATE, nID, fn)
#define ON_CBN_DROPDOWN(nID, fn) ON_CONTROL(CBN_DROPDOWN, nID, fn)
#define ON_CBN_CLOSEUP(nID, fn) ON_CONTROL(CBN_CLOSEUP, nID, fn)
#define ON_CBN_SELENDOK(nID, fn) ON_CONTROL(CBN_SELENDOK, nID, fn)
#define ON_CBN_SELENDCANCEL(nID, fn) ON_CONTROL(CBN_SELENDCANCEL, nID, fn)

// Notifications.
#define GK_AFX_NOTIFY_ARGS static_cast<AFX_NOTIFY*>(c.extra)->pNMHDR, static_cast<AFX_NOTIFY*>(c.extra)->pResult
#define ON_NOTIFY(code, nID, fn) \
  GK_AFX_ENTRY(WM_NOTIFY, code, nID, nID, void(NMHDR*, LRESULT*), fn, (self->*pmf)(GK_AFX_NOTIFY_ARGS); return true;)
#define ON_NOTIFY_RANGE(code, nID, nIDLast, fn)                                    \
  GK_AFX_ENTRY(WM_NOTIFY, code, nID, nIDLast, void(UINT, NMHDR*, LRESULT*), fn,    \
               (self->*pmf)(c.id, GK_AFX_NOTIFY_ARGS); return true;)
#define ON_NOTIFY_EX(code, nID, fn)                                               \
  GK_AFX_ENTRY(WM_NOTIFY, code, nID, nID, BOOL(UINT, NMHDR*, LRESULT*), fn,        \
               return (self->*pmf)(c.id, GK_AFX_NOTIFY_ARGS) != FALSE;)

// Reflection.
#define ON_CONTROL_REFLECT(code, fn) \
  GK_AFX_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, void(), fn, (self->*pmf)(); return true;)
#define ON_CONTROL_REFLECT_EX(code, fn) \
  GK_AFX_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, BOOL(), fn, return (self->*pmf)() != FALSE;)
#define ON_NOTIFY_REFLECT(code, fn)                                                      \
  GK_AFX_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0, void(NMHDR*, LRESULT*), fn,      \
               (self->*pmf)(GK_AFX_NOTIFY_ARGS); return true;)
#define ON_NOTIFY_REFLECT_EX(code, fn)                                                   \
  GK_AFX_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0, BOOL(NMHDR*, LRESULT*), fn,      \
               return (self->*pmf)(GK_AFX_NOTIFY_ARGS) != FALSE;)
