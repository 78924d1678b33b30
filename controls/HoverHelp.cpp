#include "controls/HoverHelp.h"

#include "controls/HtmlResourceText.h"

#include "platform/afx/msgmap.h"
#include "platform/afx/winapp.h"
#include "platform/kernel/threadid.h"
#include "platform/user/input.h"
#include "platform/user/window.h"
#include "platform/user/windowtree.h"

BEGIN_MESSAGE_MAP(CHoverHelp, CHtmlToolTipWnd)
  ON_WM_TIMER()
END_MESSAGE_MAP()

// Made once and kept to the end: destroying it while the process ends would reach a
// window system that may already be gone; the process takes its window along.
CHoverHelp& CHoverHelp::Instance() {
  static CHoverHelp* instance = new CHoverHelp;
  return *instance;
}

CHoverHelp::~CHoverHelp() { Uninstall(); }

HHOOK CHoverHelp::Install() {
  if (m_hook != nullptr) return m_hook;
  if (m_hWnd == nullptr && !Create(AfxGetMainWnd())) return nullptr;
  m_hook = SetWindowsHookEx(WH_MOUSE, MouseHookProc, nullptr, GetCurrentThreadId());
  return m_hook;
}

void CHoverHelp::Uninstall() {
  if (m_hook != nullptr) UnhookWindowsHookEx(m_hook);
  m_hook = nullptr;
  if (m_hWnd != nullptr) DestroyWindow();
  m_currentId = -1;
  m_shownTime = 0;
}

bool CHoverHelp::GetHelpText(int id, CString* text, bool onlyTest) {
  const UINT key = static_cast<UINT>(id) & 0xFFFF;
  if (key == 0) return false;
  if (!HasHtmlResource(key)) {
    CString string;
    if (!string.LoadString(key)) return false;
    if (!onlyTest && text != nullptr) *text = string;
    return true;
  }
  return onlyTest || LoadHtmlResourceText(key, text);
}

// The help texts describe the program's own windows: a control of a window the system
// makes (the file, folder and colour dialogs, message boxes) may carry the same id as
// one of ours and must not show our text.
bool CHoverHelp::IsOwnControl(HWND window) {
  HWND top = ::GetAncestor(window, GA_ROOT);
  return top != nullptr && reinterpret_cast<HINSTANCE>(::GetWindowLongPtr(top, GWLP_HINSTANCE)) == AfxGetInstanceHandle();
}

bool CHoverHelp::IsHelpAvailableAt(POINT point) const {
  HWND under = ::WindowFromPoint(point);
  if (under == nullptr) return false;
  if (m_hWnd != nullptr && under == m_hWnd) return true;
  if (!IsOwnControl(under) || !TakesHoverFeedback(under)) return false;
  return GetHelpText(::GetDlgCtrlID(under), nullptr, true);
}

bool CHoverHelp::IsHelpAvailable() const {
  POINT cursor{};
  GetCursorPos(&cursor);
  return IsHelpAvailableAt(cursor);
}

void CHoverHelp::Reset(bool keepId) {
  if (m_hWnd != nullptr) {
    KillTimer(kTimerId);
    Hide();
  }
  if (!keepId) m_currentId = -1;
  m_shownTime = 0;
}

LRESULT CHoverHelp::MouseHookProc(int code, WPARAM wParam, LPARAM lParam) {
  CHoverHelp& help = Instance();
  if (code >= 0 && wParam == WM_MOUSEMOVE && lParam != 0)
    help.OnMouseMoveHooked(*reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam));
  return CallNextHookEx(help.m_hook, code, wParam, lParam);
}

void CHoverHelp::OnMouseMoveHooked(const MOUSEHOOKSTRUCT& mouse) {
  if (m_hWnd == nullptr) return;
  const int id = mouse.hwnd != nullptr ? ::GetDlgCtrlID(mouse.hwnd) : 0;
  const bool available = IsHelpAvailableAt(mouse.pt);
  if (id != 0 && available && id == m_currentId) return;  // still over the same control
  Reset(false);
  if (id != 0 && available) {
    m_currentId = id;
    SetTimer(kTimerId, kShowDelayMs, nullptr);
  }
}

void CHoverHelp::OnTimer(UINT_PTR id) {
  if (id != kTimerId) {
    CHtmlToolTipWnd::OnTimer(id);
    return;
  }
  POINT cursor{};
  GetCursorPos(&cursor);
  const bool available = IsHelpAvailableAt(cursor);
  if (IsWindowVisible()) {
    m_shownTime += 100;
    if (!available || m_shownTime > kShownLimit) {
      KillTimer(kTimerId);
      if (available) {
        Hide();  // the same control shows nothing more until the mouse leaves it
      } else {
        Reset(true);
      }
    }
    return;
  }
  if (!available) return;
  HWND under = ::WindowFromPoint(cursor);
  CString text;
  if (under == nullptr || !GetHelpText(::GetDlgCtrlID(under), &text, false) || text.IsEmpty()) return;
  m_shownTime = 0;
  SetHtmlAt(cursor.x, cursor.y, text);
  Show();
  SetTimer(kTimerId, kShownTickMs, nullptr);
}
