// CColorPopup: the popup under a colour button. A grid of 40 named colours in 8
// columns, an entry above it that picks a colour from the screen with the eyedropper,
// and an entry below it that opens the colour dialog. It holds the mouse while it is
// open, tells its owner what is highlighted and then what was chosen (or that it was
// cancelled), and destroys and deletes itself.
//
//   (new CColorPopup)->Create(corner.x, corner.y, colour, this, pickText, moreText, id);
//   OpenColorPopupBelow(&m_colorButton, colour, this, pickText, moreText, id);  // the same
//
// The owner creates it with new and never deletes it. Messages to the owner (sent):
//   kColorPopupHighlight  wParam the highlighted cell's colour, kColorPopupNoColor for
//                         the screen-pick entry, the initial colour for the more-colours
//                         entry or for no entry; lParam 0
//   kColorPopupChosen     wParam the colour, lParam the owner's identifier
//   kColorPopupCancelled  wParam the initial colour, lParam the owner's identifier
//
// Picking from the screen reads what the window system shows: over the program's own
// windows the pixel under the cursor; elsewhere the desktop only lets a program see
// its own windows, so a click outside them asks the desktop's colour picker (the
// screenshot portal's PickColor) when the desktop offers one, and otherwise takes the
// pixel of the screen as the program knows it.
#pragma once

#include "platform/afx/wnd.h"

constexpr UINT kColorPopupHighlight = WM_USER + 1001;
constexpr UINT kColorPopupChosen = WM_USER + 1004;
constexpr UINT kColorPopupCancelled = WM_USER + 1005;
// "No colour": the screen-pick entry, or a pick that has not taken place.
constexpr COLORREF kColorPopupNoColor = 0xFF000000;
// The eyedropper cursor of the program's resources.
constexpr UINT kEyedropperCursorId = 106;

class CColorPopup : public CWnd {
 public:
  // Entries: 0 to 39 the cells, row by row; and these.
  static constexpr int kNoEntry = -1;
  static constexpr int kMoreColorsEntry = -2;
  static constexpr int kScreenPickEntry = -3;
  static constexpr int kColorCount = 40;
  static constexpr int kColumns = 8;

  struct NamedColor {
    COLORREF color;
    const char* name;
  };
  static const NamedColor kColors[kColorCount];

  CColorPopup();
  ~CColorPopup() override;

  // Opens at (x, y), screen coordinates, kept inside the work area. Null texts keep
  // the entries empty. FALSE when the window cannot be made (the object is then the
  // caller's to delete).
  BOOL Create(int x, int y, COLORREF color, CWnd* owner, LPCTSTR screenPickText, LPCTSTR moreColorsText,
              int ownerId = 0);

  // For tests and owners that look inside.
  int GetHighlighted() const { return m_highlighted; }
  int GetSelected() const { return m_selected; }
  COLORREF GetChosenColor() const { return m_chosen; }
  BOOL IsPicking() const { return m_picking; }
  RECT GetCellRect(int cell) const;
  // The tooltips of the cells (the colours' names), tool i + 1 for cell i.
  HWND GetToolTip() const { return m_toolTip; }
  const RECT& GetScreenPickRect() const { return m_screenPickRect; }
  const RECT& GetMoreColorsRect() const { return m_moreColorsRect; }
  // The entry under a point of the client area.
  int HitTest(POINT point) const;
  // The entry the arrow key `key` moves the highlight to from `entry`.
  static int EntryAfterKey(int entry, UINT key);

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void PostNcDestroy() override;

  afx_msg void OnPaint();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  afx_msg void OnKillFocus(CWnd* newWnd);
  afx_msg void OnActivateApp(BOOL active, DWORD threadId);
  afx_msg BOOL OnQueryNewPalette();
  afx_msg void OnPaletteChanged(CWnd* focusWnd);
  afx_msg void OnNcDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void Layout(int x, int y);
  void CreateToolTips();
  void ChangeHighlight(int entry);
  void ChangeSelection(int entry);
  void RepaintEntry(int entry);
  void Finish(bool chosen);
  HCURSOR Eyedropper();
  // Takes the colour under the cursor as the picked colour.
  void PickAt(POINT screenPoint);
  // A click outside the program's windows while picking: the desktop's picker.
  bool PickWithDesktop();

  void DrawEntry(HDC dc, int entry);
  void DrawCell(HDC dc, int cell);
  void DrawTextEntry(HDC dc, int entry);

  CString m_screenPickText;
  CString m_moreColorsText;
  int m_rows;
  int m_cellSize;
  int m_margin;
  int m_highlighted = kNoEntry;
  int m_selected = kNoEntry;
  RECT m_moreColorsRect{};
  RECT m_screenPickRect{};
  RECT m_windowRect{};
  COLORREF m_initial = 0;
  COLORREF m_chosen = 0;
  HFONT m_font = nullptr;  // the owner's
  HPALETTE m_palette = nullptr;
  HWND m_toolTip = nullptr;
  HWND m_owner = nullptr;
  bool m_dialogOpen = false;
  bool m_buttonDown = false;
  bool m_picking = false;
  bool m_finished = false;
  COLORREF m_picked = kColorPopupNoColor;
  int m_ownerId = 0;
  HCURSOR m_eyedropper = nullptr;
  // Set when the window goes (and the object with it) while a call out is running.
  bool* m_gone = nullptr;
};

// What a colour button's click does: a popup at the bottom-left corner of the button's
// window rectangle with `color`, owned by `owner`, which it answers with `ownerId`.
// Null when no popup could be made.
CColorPopup* OpenColorPopupBelow(CWnd* button, COLORREF color, CWnd* owner, LPCTSTR screenPickText,
                                 LPCTSTR moreColorsText, int ownerId);

// The colour the window system shows at a screen point: over one of the program's
// windows its pixel there, elsewhere the pixel of the screen as the program knows it.
COLORREF ReadScreenColor(POINT screenPoint);
