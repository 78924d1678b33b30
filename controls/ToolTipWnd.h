// Popup tool windows that show a text next to the mouse cursor: CToolTipWnd, a thin
// bordered popup in the system's tooltip colours, and CHtmlToolTipWnd, which renders
// its text with the HTML drawer (the hover help and the thumbnail tooltips).
//
// A tip is placed 8 pixels right of and below the cursor and moved back onto the
// virtual screen when it would hang over its right or bottom edge (a tip larger than
// the screen keeps its top-left corner on it). Showing makes it topmost without
// activating it; hiding puts it behind its owner and forgets the text.
#pragma once

#include "controls/HtmlDrawer.h"
#include "platform/afx/wnd.h"

// Whether a tooltip or the hover help may answer for `window` now: the window and its
// parents are enabled (a modal dialog above its top-level window disables that), and its
// top-level window is the active one or owns it (an owned popup of it is active).
// Windows behind a modal dialog, or of an inactive program, show no tips.
bool TakesHoverFeedback(HWND window);

class CToolTipWnd : public CWnd {
 public:
  CToolTipWnd() = default;

  // The hidden popup, owned by `owner`.
  BOOL Create(CWnd* owner);
  void Show();
  void Hide();

  const CString& GetText() const { return m_text; }
  const CRect& GetWindowRectangle() const { return m_windowRect; }
  const CRect& GetTextRect() const { return m_textRect; }

  static constexpr int kMargin = 2;       // between the border and the text
  static constexpr int kCursorOffset = 8;  // right of and below the cursor

 protected:
  // The window rectangle for content of width x height shown for a cursor at (x, y).
  void PlaceAt(int x, int y, int width, int height);

  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

  CString m_text;
  CRect m_windowRect;
  CRect m_textRect;
  CWnd* m_owner = nullptr;
  UINT m_drawTextFormat = 0;
};

class CHtmlToolTipWnd : public CToolTipWnd {
 public:
  CHtmlToolTipWnd();

  // Takes the text (the drawer's HTML) and places the tip for a cursor at (x, y).
  void SetHtmlAt(int x, int y, const CString& text);
  CHtmlDrawer& GetDrawer() { return m_drawer; }

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

  CHtmlDrawer m_drawer;
};
