// CNumericEditCtrl: the integer input of the settings pages, made in place of a
// placeholder control of a dialog. An edit field that takes only digits and '-', an
// up-down control (style bit 1), a drop button that opens a slider popup (bit 2) and a
// thin bar along the bottom edge that shows the position and can be dragged (bit 4).
// The position stays inside the range; a typed number outside it tints the field
// light red and moves the position to the nearest limit without telling anyone. The
// dialog hears WM_COMMAND (id, EN_CHANGE) with the container as lParam, as from an
// edit box; during a bar drag or while the popup is open only at the end, unless
// style bit 8 asks for every step.
//
// Ranges: a minimum at or above the maximum gives a fixed value (the minimum); the bar
// and the popup then show nothing to slide. The spin carries the full 32-bit position.
//
// While any SetPos runs on a thread (its notification included) further SetPos calls
// on that thread return at once: a page that sets another numeric edit from inside
// its EN_CHANGE handler sees that call ignored.
//
// The editing keys that arrive as characters (Ctrl+A, C, V, X, Z) keep working in the
// field; a pasted text is read like a typed one. A number typed past the int range is
// out of range like any other.
//
// Making the control again over itself (CreateFromDlgItem with its own id while the
// dialog is shown) destroys the old window and its parts and builds new ones that
// show the kept range and position.
//
// Interface thread only.
#pragma once

#include "platform/afx/ctrlwrappers.h"
#include "platform/afx/wnd.h"
#include "platform/user/message.h"

// The control's messages, registered under these strings by every user of the control.
inline const UINT NEM_GETPOS = RegisterWindowMessage("NEM_GETPOS-{C513E47E-D128-4513-8460-B6C944A49131}");
inline const UINT NEM_SETPOS = RegisterWindowMessage("NEM_SETPOS-{D3BF042E-8E1E-403f-8644-CCCB8FDBD80C}");
inline const UINT NEM_GETRANGE = RegisterWindowMessage("NEM_GETRANGE-{5474EEB4-6BDC-4a5d-9CCE-7FC29F2BA06E}");
inline const UINT NEM_SETRANGE = RegisterWindowMessage("NEM_SETRANGE-{D837739D-9588-4747-AB2C-12BBFEF57138}");
inline const UINT NEM_GETREADONLY = RegisterWindowMessage("NEM_GETREADONLY-{7399E120-E305-48e0-9CF3-755483B79F87}");
inline const UINT NEM_SETREADONLY = RegisterWindowMessage("NEM_SETREADONLY-{12B8313F-44D6-4680-A208-19B61186BEC9}");
inline const UINT NEM_SHOWPOPUP = RegisterWindowMessage("NEM_SHOWPOPUP-{84252E3C-DBD7-4fb6-A56A-160A0D00816A}");
inline const UINT NEM_POPUPSTATECHANGE =
    RegisterWindowMessage("NEM_POPUPSTATECHANGE-{B32E120B-ED89-420a-A757-19A978AFC2A9}");

// Style bits of the container.
constexpr DWORD NES_SPIN = 0x0001;
constexpr DWORD NES_POPUP = 0x0002;
constexpr DWORD NES_BAR = 0x0004;
constexpr DWORD NES_TRACKNOTIFY = 0x0008;
constexpr DWORD NES_DEFAULT = 0x10010003;  // WS_VISIBLE | WS_TABSTOP | NES_SPIN | NES_POPUP

// The edit field: digits, backspace and '-' only; tinted while out of range.
class CNeEdit : public CEdit {
  DECLARE_DYNAMIC(CNeEdit)

 public:
  CNeEdit();
  ~CNeEdit() override;
  bool IsOutOfRange() const { return m_outOfRange; }

 protected:
  afx_msg void OnNcDestroy();
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnTextChange();
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlType);
  DECLARE_MESSAGE_MAP()

  bool m_outOfRange = false;
  HBRUSH m_brush = nullptr;
};

// The drop button that opens the slider popup.
class CNeButton : public CButton {
  DECLARE_DYNAMIC(CNeButton)

 public:
  CNeButton();
  bool IsHot() const { return m_hot; }

 protected:
  afx_msg void OnNcDestroy();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  DECLARE_MESSAGE_MAP()

  bool m_capture = false;
  bool m_pressed = false;
  bool m_hot = false;
};

// The slider popup: a topmost strip under the cursor; it owns itself and goes away
// when it loses the mouse.
class CNeTrackPopup : public CWnd {
  DECLARE_DYNAMIC(CNeTrackPopup)

 public:
  // Opens a popup at (x, y) on the screen for `owner`; answers it, or null.
  static CNeTrackPopup* Open(CWnd* owner, int x, int y, int minimum, int maximum, int position);
  int GetPos() const { return m_position; }

 protected:
  CNeTrackPopup() = default;
  void PostNcDestroy() override;
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnCaptureChanged(CWnd* wnd);
  afx_msg int OnMouseActivate(CWnd* topLevel, UINT hitTest, UINT message);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

  int m_minimum = 0;
  int m_maximum = 0;
  int m_position = 0;
  HWND m_owner = nullptr;
  double m_scale = 0;
  bool m_closing = false;
};

class CNumericEditCtrl : public CWnd {
 public:
  CNumericEditCtrl() = default;
  ~CNumericEditCtrl() override;

  // Replaces the dialog's control `id` (or this control itself, when it is already
  // there) at its place and in its tab order; false when there is no such control or
  // the window cannot be made.
  bool CreateFromDlgItem(UINT id, CWnd* parent, int minimum, int maximum, int position, DWORD style = 0);
  bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetPos() const { return m_position; }
  void SetPos(int value, bool notify);
  void SetRange(int minimum, int maximum);
  void GetRange(int* minimum, int* maximum) const;
  void NotifyChange();

  CNeEdit& Edit() { return m_edit; }
  CNeButton& DropButton() { return m_button; }
  CSpinButtonCtrl& Spin() { return m_spin; }
  bool IsTracking() const { return m_tracking; }
  RECT GetBarRect() const { return m_barRect; }

  // The highest position the range allows (the minimum for a range without width).
  int Top() const { return m_maximum > m_minimum ? m_maximum : m_minimum; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnStyleChanged(int styleType, LPSTYLESTRUCT style);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSetFocus(CWnd* oldWnd);
  afx_msg void OnEnable(BOOL enable);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg LRESULT OnSpinScroll(WPARAM wParam, LPARAM lParam);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnCaptureChanged(CWnd* wnd);
  afx_msg LRESULT OnGetPos(WPARAM, LPARAM);
  afx_msg LRESULT OnSetPosMessage(WPARAM, LPARAM);
  afx_msg LRESULT OnGetRange(WPARAM, LPARAM);
  afx_msg LRESULT OnSetRange(WPARAM, LPARAM);
  afx_msg LRESULT OnGetReadOnly(WPARAM, LPARAM);
  afx_msg LRESULT OnSetReadOnly(WPARAM, LPARAM);
  afx_msg LRESULT OnShowPopup(WPARAM, LPARAM);
  afx_msg LRESULT OnPopupStateChange(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

  void Layout();
  void UpdateScale();
  // The position under bar x (client coordinates).
  int BarPosition(int x) const;
  void ShowNumber(int value);
  // SetPos for a number that may lie past the int range (a typed one).
  void SetPosWide(long long value, bool notify);

  int m_minimum = 0;
  int m_maximum = 100;
  int m_position = 0;
  bool m_barDragging = false;
  RECT m_barRect{};
  double m_barScale = 0;
  bool m_tracking = false;
  HWND m_popup = nullptr;  // the open slider
  CNeButton m_button;
  CSpinButtonCtrl m_spin;
  CNeEdit m_edit;
};
