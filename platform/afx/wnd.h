// CWnd: a class-library object bound to a window handle, whose messages go through
// its message map before the window's own procedure.
//
// Binding. Create/CreateEx make the window and bind it before its first message;
// SubclassWindow and SubclassDlgItem bind an existing window (its procedure keeps
// running behind the map: Default and DefWindowProc call it); Attach binds without
// seeing any message. FromHandle answers the bound object of a handle, or a temporary
// CWnd (freed at idle time, see platform/afx/handlemap.h).
//
// One message: the window procedure AfxWndProc finds the object and calls WindowProc,
// which calls OnWndMsg (the message map; WM_COMMAND through OnCommand and OnCmdMsg,
// WM_NOTIFY through OnNotify) and DefWindowProc for messages no entry handles. A handler
// that calls the base class's handler (CWnd::OnSize, ...) gets the default handling of
// the message as it arrived.
//
// Reflection. What a control tells its parent is offered to the control's own object
// through OnChildNotify, which looks for a reflected entry (WM_REFLECT_BASE + message)
// in the control's map. WM_COMMAND and WM_NOTIFY go to the control before the parent's
// map is searched; only what the control does not take reaches the parent's entries.
// WM_CTLCOLOR*, WM_DRAWITEM, WM_MEASUREITEM, WM_HSCROLL and WM_VSCROLL are reflected by
// the CWnd handlers of these messages (OnCtlColor, OnDrawItem, ...), which CWnd's own map
// lists: a parent without entries for them reflects, and a parent handler keeps the
// reflection by calling the CWnd handler first.
//
// Ending. WM_NCDESTROY unbinds the object, then calls PostNcDestroy, where a window
// object made with new may delete itself. Destroying a still bound CWnd destroys its
// window.
//
// Everything here runs on the thread that owns the window.
#pragma once

#include <functional>

#include "platform/afx/cmdtarget.h"
#include "platform/afx/cstring.h"
#include "platform/afx/dc.h"
#include "platform/afx/geometry.h"
#include "platform/afx/gdiobj.h"
#include "platform/afx/menu.h"
#include "platform/afx/wndtree.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/messagebox.h"
#include "platform/user/notify.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/paint.h"
#include "platform/user/scroll.h"
#include "platform/user/windowdc.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

class CWnd;
class CScrollBar;
class CWinThread;
struct CCreateContext;
struct TOOLINFOA;
using TOOLINFO = TOOLINFOA;

// The class library's private messages.
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;  // wParam TRUE: sent at idle time to update command states
constexpr UINT WM_COMMANDHELP = 0x0365;      // help for the window's current context
constexpr UINT WM_KICKIDLE = 0x036A;         // idle time in a modal loop; answer nonzero for more

// RunModalLoop flags.
constexpr DWORD MLF_NOIDLEMSG = 0x0001;
constexpr DWORD MLF_NOKICKIDLE = 0x0002;
constexpr DWORD MLF_SHOWONIDLE = 0x0004;

// What the reflected WM_CTLCOLOR carries (lParam of WM_REFLECT_BASE + WM_CTLCOLOR).
struct AFX_CTLCOLOR {
  HWND hWnd;
  HDC hDC;
  UINT nCtlType;
};

// Data exchange between a window's controls and its members (UpdateData). Windows here
// exchange no fields; DoDataExchange is where a class would.
class CDataExchange {
 public:
  CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};

// The window procedure of every bound window, and what it does with the object found.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT AfxCallWndProc(CWnd* wnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A window class whose procedure is the default one (bound windows get theirs when
// made), named after its settings: the same settings give the same class. The name
// stays valid for the whole run; null when the class cannot be registered.
LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)

 public:
  CWnd() = default;
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }

  // The handle map.
  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd);
  static void DeleteTempMap();
  BOOL Attach(HWND hwnd);  // FALSE when already bound or `hwnd` is bound to another object
  HWND Detach();

  // Creation and destruction.
  virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                      CCreateContext* context = nullptr);
  BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
  BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);

  // Subclassing.
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();  // puts the window's procedure back and unbinds

  // Messages.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Offers `msg` to PreTranslateMessage of its window's object and of each parent's,
  // up to and including `stop`; TRUE when one of them took it.
  static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);
  LRESULT Default();
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  // To every descendant (deep: the whole tree) through SendMessage, or through the
  // objects' WindowProc when `permanentOnly` (bound windows only).
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE,
                                BOOL permanentOnly = FALSE) const;
  // What the window tells its parent, offered back to the window: TRUE when taken.
  static BOOL ReflectLastMsg(HWND child, LRESULT* result = nullptr);

  // Window data.
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  int GetDlgCtrlID() const;
  int SetDlgCtrlID(int id);
  void SetWindowText(LPCTSTR text);
  int GetWindowText(LPTSTR buffer, int size) const;
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const;
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc);
  BOOL KillTimer(UINT_PTR id);

  // Place and size.
  void GetWindowRect(LPRECT rect) const;  // screen coordinates
  void GetClientRect(LPRECT rect) const;
  void ClientToScreen(LPPOINT point) const;
  void ClientToScreen(LPRECT rect) const;
  void ScreenToClient(LPPOINT point) const;
  void ScreenToClient(LPRECT rect) const;
  void MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const;
  void MapWindowPoints(CWnd* to, LPRECT rect) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  // insertAfter: a window, or &wndTop, &wndBottom, &wndTopMost, &wndNoTopMost.
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  BOOL ShowWindow(int cmd);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL IsIconic() const;
  BOOL IsZoomed() const;
  BOOL GetWindowPlacement(WINDOWPLACEMENT* placement) const;
  BOOL SetWindowPlacement(const WINDOWPLACEMENT* placement);

  // Painting.
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
  void InvalidateRgn(CRgn* region, BOOL erase = TRUE);
  void ValidateRect(LPCRECT rect);
  void UpdateWindow();
  BOOL RedrawWindow(LPCRECT rect = nullptr, CRgn* region = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  void ScrollWindow(int dx, int dy, LPCRECT scroll = nullptr, LPCRECT clip = nullptr);
  BOOL GetUpdateRect(LPRECT rect, BOOL erase = FALSE);
  // Temporary context objects; give them back with ReleaseDC.
  CDC* GetDC();
  CDC* GetWindowDC();
  int ReleaseDC(CDC* dc);

  // Focus, activation and capture.
  CWnd* SetFocus();  // answers the window that had the focus
  static CWnd* GetFocus();
  CWnd* SetActiveWindow();
  static CWnd* GetActiveWindow();
  BOOL SetForegroundWindow();
  CWnd* SetCapture();
  static CWnd* GetCapture();

  static const CWnd wndTop;
  static const CWnd wndBottom;
  static const CWnd wndTopMost;
  static const CWnd wndNoTopMost;

  // The tree.
  CWnd* GetParent() const;
  CWnd* SetParent(CWnd* newParent);
  CWnd* GetWindow(UINT cmd) const;  // GW_CHILD, GW_HWNDNEXT, ...
  CWnd* GetTopWindow() const;
  CWnd* GetNextWindow(UINT cmd = GW_HWNDNEXT) const;
  CWnd* GetTopLevelParent() const;
  CWnd* GetLastActivePopup() const;
  BOOL IsChild(const CWnd* wnd) const;
  CWnd* ChildWindowFromPoint(POINT point) const;  // client coordinates
  static CWnd* WindowFromPoint(POINT point);     // screen coordinates
  static CWnd* GetDesktopWindow();
  // The descendant with the id (searching the whole tree when deep).
  CWnd* GetDescendantWindow(int id, BOOL deep = TRUE) const;
  CWnd* GetDlgItem(int id) const;
  void GetDlgItem(int id, HWND* item) const;
  void SetDlgItemText(int id, LPCTSTR text);
  int GetDlgItemText(int id, CString& text) const;
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
  // The item's text read as a number (leading and trailing blanks allowed); 0 with
  // *translated FALSE when it is none or out of range.
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

  // The window's system menu (a temporary object); `revert` TRUE throws the window's
  // changed copy away and answers null.
  CMenu* GetSystemMenu(BOOL revert) const;
  // The menu bar (none: null).
  CMenu* GetMenu() const;

  // A message box owned by this window; the caption defaults to the program's title.
  int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

  // Data exchange (DoDataExchange).
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  // Tooltips: a window that enables them answers OnToolHitTest for its tools; the
  // tooltip window itself comes with the tooltip control.
  BOOL EnableToolTips(BOOL enable = TRUE);
  virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const;

  // Command-state updates of the direct children (in z-order) against `target`: a
  // CCmdUI (platform/afx/cmdui.h) with each child's id, its index and the child. With
  // disableIfNoHandler, push buttons without any handler are disabled (never check
  // boxes or radio buttons that toggle themselves, nor other controls).
  void UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler);

  // Modal loops: RunModalLoop pumps messages until EndModalLoop; after each message it
  // asks ContinueModal. When the queue runs empty it sends WM_ENTERIDLE to the parent
  // (not with MLF_NOIDLEMSG) and WM_KICKIDLE to the window (not with MLF_NOKICKIDLE)
  // and does the thread's idle work (CWinThread::OnIdle: command-state updates,
  // temporary objects freed). The loop also ends when the window is destroyed.
  virtual int RunModalLoop(DWORD flags = 0);
  virtual BOOL ContinueModal();
  virtual void EndModalLoop(int result);

  // The message map at work; public so that the framework and tests can drive it.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // A message this window sent its parent, offered to this window first.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  BOOL SendChildNotifyLastMsg(LRESULT* result = nullptr);
  virtual void PreSubclassWindow();
  virtual void PostNcDestroy();
  virtual void DoDataExchange(CDataExchange* dx);
  virtual void CalcWindowRect(LPRECT clientRect, UINT adjustType = 0);

  // The procedure behind the map (the class's, or the one subclassing replaced).
  WNDPROC m_pfnSuper = nullptr;

 protected:
  // Default handlers: each gives the message its default handling (Default), except
  // where noted.
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg void OnNcDestroy();  // Default, unbind, PostNcDestroy
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnClose();
  afx_msg void OnSysCommand(UINT id, LPARAM lParam);
  afx_msg void OnInitMenu(CMenu* menu);
  afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
  afx_msg void OnMenuSelect(UINT item, UINT flags, HMENU menu);
  afx_msg LRESULT OnMenuChar(UINT ch, UINT flags, CMenu* menu);
  afx_msg void OnEnterMenuLoop(BOOL isTrackPopupMenu);
  afx_msg void OnExitMenuLoop(BOOL isTrackPopupMenu);
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnEnable(BOOL enable);
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  afx_msg void OnActivateApp(BOOL active, DWORD threadId);
  afx_msg void OnSetFocus(CWnd* oldWnd);
  afx_msg void OnKillFocus(CWnd* newWnd);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnRButtonUp(UINT flags, CPoint point);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg int OnMouseActivate(CWnd* topLevel, UINT hitTest, UINT message);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
  afx_msg void OnCaptureChanged(CWnd* wnd);
  afx_msg BOOL OnQueryNewPalette();
  afx_msg void OnPaletteChanged(CWnd* focusWnd);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
  afx_msg void OnCancelMode();
  afx_msg void OnStyleChanged(int styleType, LPSTYLESTRUCT style);
  // These offer the message to the control first (reflection), then Default.
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlType);
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT item);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* scrollBar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* scrollBar);

  int m_nModalResult = -1;
  int m_nFlags = 0;  // kModalLoop, ...

  static constexpr int kModalLoop = 0x0001;
  static constexpr int kToolTips = 0x0002;

  DECLARE_MESSAGE_MAP()

 private:
  friend LRESULT AfxCallWndProc(CWnd*, HWND, UINT, WPARAM, LPARAM);
  void FinishNcDestroy();
};

namespace gk::afx {

// How many temporary window objects the calling thread holds.
size_t TemporaryWindowCount();
// The message being handled on this thread (Default passes it on); null outside one.
const MSG* CurrentMessage();
// Runs `make`, binding `wnd` to the first window made on this thread meanwhile, before
// that window's first message (how a window made by another call, such as a dialog
// from a template, gets its object). Answers what `make` answered; when that is null,
// `wnd` is left unbound.
HWND CreateBound(CWnd* wnd, const std::function<HWND()>& make);

}  // namespace gk::afx

// The point of a mouse message's lParam (signed client coordinates).
inline CPoint GkPointFromLParam(LPARAM lParam) {
  return CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
}

// Window message entries; each calls the handler named after the message, with the
// signature of the CWnd handler of the same name.
#define GK_AFX_WM(message, sig, fn, body) GK_AFX_ENTRY(message, 0, 0, 0, sig, fn, body)
#define GK_AFX_WM_VOID(message, fn) GK_AFX_WM(message, void(), fn, (self->*pmf)(); return true;)
#define GK_AFX_WM_MOUSE(message, fn) \
  GK_AFX_WM(message, void(UINT, CPoint), fn, (self->*pmf)(UINT(c.wParam), GkPointFromLParam(c.lParam)); return true;)
#define GK_AFX_WM_KEY(message, fn)                                                                      \
  GK_AFX_WM(message, void(UINT, UINT, UINT), fn,                                                        \
            (self->*pmf)(UINT(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)); return true;)
#define GK_AFX_WND(value) CWnd::FromHandle(reinterpret_cast<HWND>(value))

#define ON_WM_CREATE() \
  GK_AFX_WM(WM_CREATE, int(LPCREATESTRUCT), OnCreate, c.result = (self->*pmf)(reinterpret_cast<LPCREATESTRUCT>(c.lParam)); return true;)
#define ON_WM_DESTROY() GK_AFX_WM_VOID(WM_DESTROY, OnDestroy)
#define ON_WM_NCDESTROY() GK_AFX_WM_VOID(WM_NCDESTROY, OnNcDestroy)
#define ON_WM_PAINT() GK_AFX_WM_VOID(WM_PAINT, OnPaint)
#define ON_WM_CLOSE() GK_AFX_WM_VOID(WM_CLOSE, OnClose)
#define ON_WM_ERASEBKGND()                                                                             \
  GK_AFX_WM(WM_ERASEBKGND, BOOL(CDC*), OnEraseBkgnd,                                                   \
            c.result = (self->*pmf)(CDC::FromHandle(reinterpret_cast<HDC>(c.wParam))); return true;)
#define ON_WM_SIZE()                                                                                    \
  GK_AFX_WM(WM_SIZE, void(UINT, int, int), OnSize,                                                      \
            (self->*pmf)(UINT(c.wParam), short(LOWORD(c.lParam)), short(HIWORD(c.lParam))); return true;)
#define ON_WM_MOVE()                                                                                    \
  GK_AFX_WM(WM_MOVE, void(int, int), OnMove, (self->*pmf)(short(LOWORD(c.lParam)), short(HIWORD(c.lParam))); return true;)
#define ON_WM_TIMER() GK_AFX_WM(WM_TIMER, void(UINT_PTR), OnTimer, (self->*pmf)(UINT_PTR(c.wParam)); return true;)
#define ON_WM_SYSCOMMAND() \
  GK_AFX_WM(WM_SYSCOMMAND, void(UINT, LPARAM), OnSysCommand, (self->*pmf)(UINT(c.wParam), c.lParam); return true;)
// Menus: the menu arguments are CMenu objects (temporary unless attached).
#define GK_AFX_MENU(value) CMenu::FromHandle(reinterpret_cast<HMENU>(value))
#define ON_WM_INITMENU() \
  GK_AFX_WM(WM_INITMENU, void(CMenu*), OnInitMenu, (self->*pmf)(GK_AFX_MENU(c.wParam)); return true;)
#define ON_WM_INITMENUPOPUP()                                                                           \
  GK_AFX_WM(WM_INITMENUPOPUP, void(CMenu*, UINT, BOOL), OnInitMenuPopup,                                \
            (self->*pmf)(GK_AFX_MENU(c.wParam), LOWORD(c.lParam), BOOL(HIWORD(c.lParam))); return true;)
#define ON_WM_MENUSELECT()                                                                              \
  GK_AFX_WM(WM_MENUSELECT, void(UINT, UINT, HMENU), OnMenuSelect,                                       \
            (self->*pmf)(LOWORD(c.wParam), HIWORD(c.wParam), reinterpret_cast<HMENU>(c.lParam)); return true;)
#define ON_WM_MENUCHAR()                                                                                \
  GK_AFX_WM(WM_MENUCHAR, LRESULT(UINT, UINT, CMenu*), OnMenuChar,                                       \
            c.result = (self->*pmf)(LOWORD(c.wParam), HIWORD(c.wParam), GK_AFX_MENU(c.lParam)); return true;)
#define ON_WM_ENTERMENULOOP() \
  GK_AFX_WM(WM_ENTERMENULOOP, void(BOOL), OnEnterMenuLoop, (self->*pmf)(BOOL(c.wParam)); return true;)
#define ON_WM_EXITMENULOOP() \
  GK_AFX_WM(WM_EXITMENULOOP, void(BOOL), OnExitMenuLoop, (self->*pmf)(BOOL(c.wParam)); return true;)
#define ON_WM_QUERYDRAGICON() \
  GK_AFX_WM(WM_QUERYDRAGICON, HCURSOR(), OnQueryDragIcon, c.result = reinterpret_cast<LRESULT>((self->*pmf)()); return true;)
#define ON_WM_SHOWWINDOW() \
  GK_AFX_WM(WM_SHOWWINDOW, void(BOOL, UINT), OnShowWindow, (self->*pmf)(BOOL(c.wParam), UINT(c.lParam)); return true;)
#define ON_WM_ENABLE() GK_AFX_WM(WM_ENABLE, void(BOOL), OnEnable, (self->*pmf)(BOOL(c.wParam)); return true;)
#define ON_WM_ACTIVATE()                                                                                \
  GK_AFX_WM(WM_ACTIVATE, void(UINT, CWnd*, BOOL), OnActivate,                                           \
            (self->*pmf)(LOWORD(c.wParam), GK_AFX_WND(c.lParam), HIWORD(c.wParam)); return true;)
#define ON_WM_ACTIVATEAPP() \
  GK_AFX_WM(WM_ACTIVATEAPP, void(BOOL, DWORD), OnActivateApp, (self->*pmf)(BOOL(c.wParam), DWORD(c.lParam)); return true;)
#define ON_WM_SETFOCUS() GK_AFX_WM(WM_SETFOCUS, void(CWnd*), OnSetFocus, (self->*pmf)(GK_AFX_WND(c.wParam)); return true;)
#define ON_WM_KILLFOCUS() GK_AFX_WM(WM_KILLFOCUS, void(CWnd*), OnKillFocus, (self->*pmf)(GK_AFX_WND(c.wParam)); return true;)
#define ON_WM_KEYDOWN() GK_AFX_WM_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() GK_AFX_WM_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() GK_AFX_WM_KEY(WM_CHAR, OnChar)
#define ON_WM_MOUSEMOVE() GK_AFX_WM_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() GK_AFX_WM_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() GK_AFX_WM_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() GK_AFX_WM_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() GK_AFX_WM_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() GK_AFX_WM_MOUSE(WM_RBUTTONUP, OnRButtonUp)
// The wheel's point is in screen coordinates.
#define ON_WM_MOUSEWHEEL()                                                                              \
  GK_AFX_WM(WM_MOUSEWHEEL, BOOL(UINT, short, CPoint), OnMouseWheel,                                     \
            c.result = (self->*pmf)(LOWORD(c.wParam), short(HIWORD(c.wParam)), GkPointFromLParam(c.lParam)); return true;)
#define ON_WM_MOUSEACTIVATE()                                                                           \
  GK_AFX_WM(WM_MOUSEACTIVATE, int(CWnd*, UINT, UINT), OnMouseActivate,                                  \
            c.result = (self->*pmf)(GK_AFX_WND(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)); return true;)
#define ON_WM_SETCURSOR()                                                                               \
  GK_AFX_WM(WM_SETCURSOR, BOOL(CWnd*, UINT, UINT), OnSetCursor,                                         \
            c.result = (self->*pmf)(GK_AFX_WND(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)); return true;)
#define ON_WM_CONTEXTMENU()                                                                             \
  GK_AFX_WM(WM_CONTEXTMENU, void(CWnd*, CPoint), OnContextMenu,                                         \
            (self->*pmf)(GK_AFX_WND(c.wParam), GkPointFromLParam(c.lParam)); return true;)
#define ON_WM_CAPTURECHANGED() \
  GK_AFX_WM(WM_CAPTURECHANGED, void(CWnd*), OnCaptureChanged, (self->*pmf)(GK_AFX_WND(c.lParam)); return true;)
#define ON_WM_QUERYNEWPALETTE() \
  GK_AFX_WM(WM_QUERYNEWPALETTE, BOOL(), OnQueryNewPalette, c.result = (self->*pmf)(); return true;)
#define ON_WM_PALETTECHANGED() \
  GK_AFX_WM(WM_PALETTECHANGED, void(CWnd*), OnPaletteChanged, (self->*pmf)(GK_AFX_WND(c.wParam)); return true;)
#define ON_WM_GETMINMAXINFO() \
  GK_AFX_WM(WM_GETMINMAXINFO, void(MINMAXINFO*), OnGetMinMaxInfo, (self->*pmf)(reinterpret_cast<MINMAXINFO*>(c.lParam)); return true;)
#define ON_WM_CANCELMODE() GK_AFX_WM_VOID(WM_CANCELMODE, OnCancelMode)
#define ON_WM_STYLECHANGED()                                                                            \
  GK_AFX_WM(WM_STYLECHANGED, void(int, LPSTYLESTRUCT), OnStyleChanged,                                  \
            (self->*pmf)(int(c.wParam), reinterpret_cast<LPSTYLESTRUCT>(c.lParam)); return true;)
// Every WM_CTLCOLOR* message; ctlType is CTLCOLOR_EDIT, CTLCOLOR_STATIC, ...
#define ON_WM_CTLCOLOR()                                                                                \
  GK_AFX_WM(WM_CTLCOLOR, HBRUSH(CDC*, CWnd*, UINT), OnCtlColor,                                         \
            c.result = reinterpret_cast<LRESULT>((self->*pmf)(CDC::FromHandle(reinterpret_cast<HDC>(c.wParam)), \
                                                              GK_AFX_WND(c.lParam), c.message - WM_CTLCOLORMSGBOX)); \
            return true;)
#define ON_WM_DRAWITEM()                                                                                \
  GK_AFX_WM(WM_DRAWITEM, void(int, LPDRAWITEMSTRUCT), OnDrawItem,                                       \
            (self->*pmf)(int(c.wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(c.lParam)); c.result = TRUE; return true;)
#define ON_WM_MEASUREITEM()                                                                             \
  GK_AFX_WM(WM_MEASUREITEM, void(int, LPMEASUREITEMSTRUCT), OnMeasureItem,                              \
            (self->*pmf)(int(c.wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(c.lParam)); c.result = TRUE; return true;)
// The scroll bar argument is the control's window object (a CWnd unless a CScrollBar is
// bound to it); null for the window's own scroll bars.
#define GK_AFX_WM_SCROLL(message, fn)                                                                   \
  GK_AFX_WM(message, void(UINT, UINT, CScrollBar*), fn,                                                 \
            (self->*pmf)(LOWORD(c.wParam), HIWORD(c.wParam), reinterpret_cast<CScrollBar*>(GK_AFX_WND(c.lParam))); \
            return true;)
#define ON_WM_HSCROLL() GK_AFX_WM_SCROLL(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() GK_AFX_WM_SCROLL(WM_VSCROLL, OnVScroll)

// Reflected owner drawing: void DrawItem(LPDRAWITEMSTRUCT), void MeasureItem(LPMEASUREITEMSTRUCT).
#define ON_WM_DRAWITEM_REFLECT()                                                                        \
  GK_AFX_WM(WM_REFLECT_BASE + WM_DRAWITEM, void(LPDRAWITEMSTRUCT), DrawItem,                            \
            (self->*pmf)(reinterpret_cast<LPDRAWITEMSTRUCT>(c.lParam)); c.result = TRUE; return true;)
#define ON_WM_MEASUREITEM_REFLECT()                                                                     \
  GK_AFX_WM(WM_REFLECT_BASE + WM_MEASUREITEM, void(LPMEASUREITEMSTRUCT), MeasureItem,                   \
            (self->*pmf)(reinterpret_cast<LPMEASUREITEMSTRUCT>(c.lParam)); c.result = TRUE; return true;)

// Reflected control colour: HBRUSH CtlColor(CDC* dc, UINT ctlType); a null brush is
// not taken, and the parent's handling follows.
#define ON_WM_CTLCOLOR_REFLECT()                                                                        \
  GK_AFX_WM(WM_REFLECT_BASE + WM_CTLCOLOR, HBRUSH(CDC*, UINT), CtlColor,                                \
            auto* ctl = reinterpret_cast<AFX_CTLCOLOR*>(c.lParam);                                      \
            c.result = reinterpret_cast<LRESULT>((self->*pmf)(CDC::FromHandle(ctl->hDC), ctl->nCtlType)); \
            return true;)
