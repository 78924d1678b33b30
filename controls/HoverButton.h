// Owner-drawn push buttons that light up under the mouse and look the same with or
// without visual styles (controls/VisualStyles.h).
//
//   CHoverButton     the hot-tracking base: a plain face with the window text centred
//   CPngButton       a picture from a "PNGImage" resource blended over the parent's
//                    background, with a light-up frame while hot, pressed or focused
//   CColorButton     a colour swatch with a drop glyph (the text is never shown)
//   CDropDownButton  looks like a drop-down combo box showing the window text
//
// A button subclasses a dialog's control (SubclassDlgItem): PreSubclassWindow makes it
// owner-drawn, and check-box kinds (BS_CHECKBOX, BS_AUTOCHECKBOX, BS_3STATE,
// BS_AUTO3STATE) checkable: a checkable button flips its toggled state when released
// inside and shows it pressed while toggled. BS_DEFPUSHBUTTON stays a push button.
//
// The mouse: while the cursor is over the button it is hot and the button holds the
// capture, to see the cursor leave; a press shows it pressed, dragging off shows it
// released and back on pressed again; a release inside sends WM_COMMAND (id,
// BN_CLICKED) to the parent, a release outside nothing. Losing the focus, being
// disabled or WM_CANCELMODE leave it unpressed, not hot and without the capture.
//
// Interface thread only.
#pragma once

#include "imaging/core/RasterImage.h"
#include "platform/afx/errorresult.h"
#include "platform/afx/ctrlwrappers.h"
#include "platform/afx/wnd.h"

class CHoverButton : public CButton {
 public:
  CHoverButton() = default;

  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;

  bool IsPressed() const { return m_pressed; }
  bool IsHot() const { return m_hot; }
  bool IsCheckable() const { return m_checkable; }
  bool IsToggled() const { return m_toggled; }
  bool HoldsCapture() const;

 protected:
  // The visual state (kButtonState* of VisualStyles.h) for a draw request; 5 (default)
  // for a focused item only when `focusedDefault`.
  int StateOf(const DRAWITEMSTRUCT& item, bool focusedDefault) const;
  // Invalidate with erasing and update at once.
  void RepaintNow();
  void LetGo();  // not pressed, not down, not hot, no capture
  // The face, text and focus of a plain button.
  void DrawPlain(LPDRAWITEMSTRUCT item);

  afx_msg void OnEnable(BOOL enable);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnKillFocus(CWnd* newWnd);
  afx_msg void OnCancelMode();
  afx_msg void OnCaptureChanged(CWnd* wnd);
  afx_msg LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

  bool m_pressed = false;
  bool m_down = false;
  bool m_hot = false;
  bool m_capture = false;
  bool m_checkable = false;
  bool m_toggled = false;
};

class CPngButton : public CHoverButton {
 public:
  CPngButton() = default;

  // The picture of "PNGImage" resource `resourceId`; a failure leaves the button a
  // plain text button and is answered.
  CErrorResult LoadImage(UINT resourceId);
  // With a picture holding pixels and a window, the button takes the picture's size
  // plus the margins (keeping its top-left corner, without repainting).
  void SetAutoSize(bool on);
  const CRasterImage& GetImage() const { return m_image; }

  void DrawItem(LPDRAWITEMSTRUCT item) override;

  // The frame and the light-up fill of the picture buttons.
  static void DrawHotFrame(HDC dc, int state, const RECT& rect, bool focus);

 protected:
  void DrawPicture(HDC dc, int state, const RECT& client);

  CRasterImage m_image;
  int m_marginX = 4;
  int m_marginY = 4;
  bool m_autoSize = false;
};

class CColorButton : public CHoverButton {
 public:
  CColorButton() = default;

  // Stores the colour and repaints at once.
  void SetColor(COLORREF colour);
  COLORREF GetColor() const { return m_color; }

  void DrawItem(LPDRAWITEMSTRUCT item) override;

 protected:
  COLORREF m_color = 0;
};

class CDropDownButton : public CHoverButton {
 public:
  CDropDownButton() = default;
  void DrawItem(LPDRAWITEMSTRUCT item) override;
};
