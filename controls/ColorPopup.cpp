/*
 * Runs the popup as a small state machine over one entry number, which is a cell index or one of
 * the negative entries. Mouse and keys go through HitTest or EntryAfterKey to ChangeHighlight,
 * which records the colour and tells the owner; ChangeSelection only changes the pressed look.
 * Releasing the button over the screen-pick entry switches to picking, where moves read pixels
 * until the next click. These ways of closing meet in Finish, which may run the colour dialog,
 * reports to the owner and destroys the window. The object is deleted with its window, so code
 * that calls Finish must not touch members afterwards.
 */
#include "controls/ColorPopup.h"

#include <algorithm>
#include <vector>

#include "controls/VisualStyles.h"
#include "platform/afx/colordialog.h"
#include "platform/afx/msgmap.h"
#include "platform/controls/tooltip.h"
#include "platform/dialogs/portal.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/syscolor.h"
#include "platform/resources/resources.h"
#include "platform/user/cursor.h"
#include "platform/user/resimages.h"
#include "platform/user/screen.h"

// The index is the entry number, counted row by row. Painting, tooltips, the palette and the keys
// all use it, so moving a line moves the cell. Create takes the first match if two cells have the
// same colour.
const CColorPopup::NamedColor CColorPopup::kColors[kColorCount] = {
    {RGB(0, 0, 0), "Black"},
    {RGB(165, 42, 0), "Brown"},
    {RGB(0, 64, 64), "Dark Olive Green"},
    {RGB(0, 85, 0), "Dark Green"},
    {RGB(0, 0, 94), "Dark Teal"},
    {RGB(0, 0, 139), "Dark blue"},
    {RGB(75, 0, 130), "Indigo"},
    {RGB(40, 40, 40), "Dark grey"},
    {RGB(139, 0, 0), "Dark red"},
    {RGB(255, 104, 32), "Orange"},
    {RGB(139, 139, 0), "Dark yellow"},
    {RGB(0, 147, 0), "Green"},
    {RGB(56, 142, 142), "Teal"},
    {RGB(0, 0, 255), "Blue"},
    {RGB(123, 123, 192), "Blue-grey"},
    {RGB(102, 102, 102), "Grey - 40"},
    {RGB(255, 0, 0), "Red"},
    {RGB(255, 173, 91), "Light orange"},
    {RGB(50, 205, 50), "Lime"},
    {RGB(60, 179, 113), "Sea green"},
    {RGB(127, 255, 212), "Aqua"},
    {RGB(125, 158, 192), "Light blue"},
    {RGB(128, 0, 128), "Violet"},
    {RGB(127, 127, 127), "Grey - 50"},
    {RGB(255, 192, 203), "Pink"},
    {RGB(255, 215, 0), "Gold"},
    {RGB(255, 255, 0), "Yellow"},
    {RGB(0, 255, 0), "Bright green"},
    {RGB(64, 224, 208), "Turquoise"},
    {RGB(192, 255, 255), "Skyblue"},
    {RGB(72, 0, 72), "Plum"},
    {RGB(192, 192, 192), "Light grey"},
    {RGB(255, 228, 225), "Rose"},
    {RGB(210, 180, 140), "Tan"},
    {RGB(255, 255, 224), "Light yellow"},
    {RGB(152, 251, 152), "Pale green "},
    {RGB(175, 238, 238), "Pale turquoise"},
    {RGB(104, 131, 139), "Pale blue"},
    {RGB(230, 230, 250), "Lavender"},
    {RGB(255, 255, 255), "White"},
};

namespace {

// The flag that PALETTERGB sets in the high byte: on a palette device GDI then takes the nearest
// colour of the selected palette instead of dithering. Elsewhere it has no effect.
constexpr COLORREF kPaletteRelative = 0x02000000;

void FillWith(HDC dc, const RECT& rect, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// A rectangle filled with `brush` (or hollow) and outlined with the button shadow.
void OutlinedRect(HDC dc, const RECT& rect, HBRUSH brush) {
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush != nullptr ? brush : GetStockObject(HOLLOW_BRUSH));
  Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
  // The old objects go back first, because a pen must not be deleted while it is selected in a DC.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

RECT Shrunk(RECT rect, int by) {
  InflateRect(&rect, -by, -by);
  return rect;
}

}  // namespace

// Reads through the top-level window's own DC first and falls back to the screen DC if there is no
// window or the read fails. The window DC starts at the window's outer corner, so the point is
// made relative to that: for a window at (100, 50), screen point (130, 70) is pixel (30, 20).
COLORREF ReadScreenColor(POINT screenPoint) {
  HWND hit = WindowFromPoint(screenPoint);
  HWND root = hit != nullptr ? GetAncestor(hit, GA_ROOT) : nullptr;
  if (root != nullptr) {
    RECT place{};
    GetWindowRect(root, &place);
    HDC dc = GetWindowDC(root);
    const COLORREF color = GetPixel(dc, screenPoint.x - place.left, screenPoint.y - place.top);
    ReleaseDC(root, dc);
    if (color != CLR_INVALID) return color;
  }
  HDC screen = GetDC(nullptr);
  const COLORREF color = GetPixel(screen, screenPoint.x, screenPoint.y);
  ReleaseDC(nullptr, screen);
  return color;
}

CColorPopup* OpenColorPopupBelow(CWnd* button, COLORREF color, CWnd* owner, LPCTSTR screenPickText,
                                 LPCTSTR moreColorsText, int ownerId) {
  if (button == nullptr || button->GetSafeHwnd() == nullptr) return nullptr;
  CRect rect;
  button->GetWindowRect(&rect);
  auto* popup = new CColorPopup;
  if (!popup->Create(rect.left, rect.bottom, color, owner, screenPickText, moreColorsText, ownerId)) {
    // After a failed Create no window will delete the object, so it is done here. After a success
    // the popup belongs to itself, and the returned pointer is good only until it closes.
    delete popup;
    return nullptr;
  }
  return popup;
}

BEGIN_MESSAGE_MAP(CColorPopup, CWnd)
  ON_WM_PAINT()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_KEYDOWN()
  ON_WM_SETCURSOR()
  ON_WM_KILLFOCUS()
  ON_WM_ACTIVATEAPP()
  ON_WM_QUERYNEWPALETTE()
  ON_WM_PALETTECHANGED()
  ON_WM_NCDESTROY()
END_MESSAGE_MAP()

CColorPopup::CColorPopup() {
  // Rounds up, so a part-filled last row would still count: (40 + 7) / 8 = 5 rows.
  m_rows = (kColorCount + kColumns - 1) / kColumns;
  m_margin = GetSystemMetrics(SM_CXEDGE);
  // With an edge of 2 pixels this is max(18, 11) = 18; only wide edges make the cells grow.
  m_cellSize = std::max(18, 2 * m_margin + 7);
  // LOGPALETTE is a header with a variable number of entries behind it, so it is built in a byte
  // buffer. CreatePalette copies the entries, and the buffer can go at the end of the constructor.
  std::vector<BYTE> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * kColorCount);
  auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = kColorCount;
  for (int i = 0; i < kColorCount; ++i) {
    palette->palPalEntry[i].peRed = GetRValue(kColors[i].color);
    palette->palPalEntry[i].peGreen = GetGValue(kColors[i].color);
    palette->palPalEntry[i].peBlue = GetBValue(kColors[i].color);
    palette->palPalEntry[i].peFlags = 0;
  }
  m_palette = CreatePalette(palette);
}

CColorPopup::~CColorPopup() {
  // Only the palette is owned here. The font is the owner's, and LoadCursor returns a shared
  // cursor that must not be destroyed.
  if (m_palette != nullptr) DeleteObject(m_palette);
}

BOOL CColorPopup::Create(int x, int y, COLORREF color, CWnd* owner, LPCTSTR screenPickText, LPCTSTR moreColorsText,
                         int ownerId) {
  m_owner = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
  m_ownerId = ownerId;
  m_initial = m_chosen = color;
  m_font = m_owner != nullptr ? reinterpret_cast<HFONT>(::SendMessage(m_owner, WM_GETFONT, 0, 0)) : nullptr;
  LPCTSTR cls = AfxRegisterWndClass(CS_SAVEBITS | CS_CLASSDC | CS_HREDRAW | CS_VREDRAW, nullptr,
                                    reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)), nullptr);
  if (cls == nullptr) return FALSE;
  // The 100 by 100 size is provisional: Layout needs the window's DC to measure the texts and then
  // gives the window its real size.
  if (!CreateEx(0, cls, "", WS_POPUP | WS_VISIBLE, x, y, 100, 100, m_owner, nullptr)) return FALSE;
  if (screenPickText != nullptr) m_screenPickText = screenPickText;
  if (moreColorsText != nullptr) m_moreColorsText = moreColorsText;
  // The tooltips come after the layout because GetCellRect depends on the height of the
  // screen-pick entry, which is known only then.
  Layout(x, y);
  CreateToolTips();
  // A colour that is neither "no colour" nor in the table starts on the more-colours entry.
  int initial = kMoreColorsEntry;
  if (color == kColorPopupNoColor) {
    initial = kScreenPickEntry;
  } else {
    for (int i = 0; i < kColorCount; ++i) {
      if (kColors[i].color == color) {
        initial = i;
        break;
      }
    }
  }
  m_selected = initial;
  // This already sends kColorPopupHighlight, so the owner gets its first message before Create
  // returns.
  ChangeHighlight(initial);
  SetFocus();
  // With the capture the popup also sees clicks outside its window, which is how such a click can
  // cancel it.
  SetCapture();
  return TRUE;
}

// Stacks the screen-pick entry, the grid and the more-colours entry, then moves the whole window
// into the work area. With margin 2, cell size 18 and text 13 high, the entry height is 23, the
// window starts as 148 by 94, the pick entry adds 29, the lower entry starts at 123 and the final
// height is 152.
void CColorPopup::Layout(int x, int y) {
  const int m = m_margin, s = m_cellSize;
  SIZE pick{0, 0}, more{0, 0};
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ oldFont = m_font != nullptr ? SelectObject(dc, m_font) : nullptr;
  GetTextExtentPoint32(dc, m_screenPickText, m_screenPickText.GetLength(), &pick);
  GetTextExtentPoint32(dc, m_moreColorsText, m_moreColorsText.GetLength(), &more);
  if (oldFont != nullptr) SelectObject(dc, oldFont);
  ::ReleaseDC(m_hWnd, dc);
  const int textWidth = std::max(pick.cx, more.cx) + 2 * m;
  const int entryHeight = std::max(pick.cy, more.cy) + 4 * m + 2;

  RECT window{x, y, x + kColumns * s + 2 * m, y + m_rows * s + 2 * m};
  // Long texts widen the window and both text entries, but the cells keep their size and stay at
  // the left.
  if (textWidth > window.right - window.left) window.right = window.left + textWidth;
  const int width = window.right - window.left;
  m_screenPickRect = RECT{m, m, width - m, 2 * m + entryHeight};
  window.bottom += 2 * m + (m_screenPickRect.bottom - m_screenPickRect.top);
  const int height = window.bottom - window.top;
  m_moreColorsRect = RECT{m, height, width - m, height + m + entryHeight};
  window.bottom += 2 * m + (m_moreColorsRect.bottom - m_moreColorsRect.top);

  RECT area{};
  GetWorkArea(&area);
  if (window.left < area.left) {
    OffsetRect(&window, area.left - window.left, 0);
  } else if (window.right > area.right) {
    OffsetRect(&window, area.right - window.right, 0);
  }
  if (window.top < area.top) {
    OffsetRect(&window, 0, area.top - window.top);
  } else if (window.bottom > area.bottom) {
    OffsetRect(&window, 0, area.bottom - window.bottom);
  }
  MoveWindow(window.left, window.top, window.right - window.left, window.bottom - window.top, TRUE);
  // Kept in screen coordinates, for OnLButtonUp to tell a release inside the popup from one
  // outside.
  m_windowRect = window;
}

void CColorPopup::CreateToolTips() {
  m_toolTip = CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP, 0, 0, 0, 0, m_hWnd, nullptr, nullptr, nullptr);
  if (m_toolTip == nullptr) return;
  for (int i = 0; i < kColorCount; ++i) {
    TOOLINFO tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = m_hWnd;
    tool.uId = static_cast<UINT_PTR>(i) + 1;  // one tool each: a tool with the same id would replace it
    tool.rect = GetCellRect(i);
    // The tooltip text is the name in the static table, which outlives the window.
    tool.lpszText = const_cast<LPSTR>(kColors[i].name);
    ::SendMessage(m_toolTip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

RECT CColorPopup::GetCellRect(int cell) const {
  const int left = (cell % kColumns) * m_cellSize + m_margin;
  // The grid starts below the screen-pick entry with a margin on both sides of it: with margin 2
  // and an entry 25 high, cell 0 has its top at 29.
  const int top = (cell / kColumns) * m_cellSize + m_margin + (m_screenPickRect.bottom - m_screenPickRect.top) +
                  m_margin;
  return RECT{left, top, left + m_cellSize, top + m_cellSize};
}

int CColorPopup::HitTest(POINT point) const {
  point.x -= m_margin;
  point.y -= m_margin;
  if (PtInRect(&m_moreColorsRect, point)) return kMoreColorsEntry;
  if (PtInRect(&m_screenPickRect, point)) return kScreenPickEntry;
  point.y -= m_screenPickRect.bottom - m_screenPickRect.top;
  // The right limit stays below eight full columns, because x / m_cellSize = 8 would give the
  // first cell of the next row. With cells of 18 and margin 2 the largest x is 142, which is
  // column 7.
  if (point.x < 0 || point.y < 0 || point.x > kColumns * m_cellSize - m_margin || point.y > m_rows * m_cellSize)
    return kNoEntry;
  const int cell = kColumns * (point.y / m_cellSize) + point.x / m_cellSize;
  // The lower limit lets y = 5 * 18 = 90 through, which gives row 5 and cell 40 or more; this test
  // turns it into no entry.
  return cell < kColorCount ? cell : kNoEntry;
}

// The entries form a ring: screen pick, cells 0 to 39, more colours, and round again. For the two
// text entries and for no entry, a key other than left or up counts as forward; OnKeyDown passes
// only arrow keys.
int CColorPopup::EntryAfterKey(int entry, UINT key) {
  const int last = kColorCount - 1;
  const int lastRow = last / kColumns;
  if (entry == kScreenPickEntry) return key == VK_LEFT || key == VK_UP ? kMoreColorsEntry : 0;
  if (entry == kMoreColorsEntry) return key == VK_LEFT || key == VK_UP ? last : kScreenPickEntry;
  if (entry < 0 || entry > last) return key == VK_LEFT || key == VK_UP ? kScreenPickEntry : kMoreColorsEntry;
  const int row = entry / kColumns, column = entry % kColumns;
  switch (key) {
    case VK_LEFT:
      return column > 0 || row > 0 ? entry - 1 : kScreenPickEntry;
    case VK_UP:
      return row > 0 ? entry - kColumns : kScreenPickEntry;
    case VK_RIGHT:
      return entry < last ? entry + 1 : kMoreColorsEntry;
    case VK_DOWN:
      // The second test is for a last row that isn't full. With 40 cells, down from 31 gives 39,
      // and down from 32 leaves the grid.
      return row < lastRow && entry + kColumns <= last ? entry + kColumns : kMoreColorsEntry;
    default:
      return entry;
  }
}

// Draws straight into the window instead of invalidating it, so the change shows at once. This
// works because each entry fills its own background and so wipes its former edge.
void CColorPopup::RepaintEntry(int entry) {
  if (m_hWnd == nullptr || entry == kNoEntry) return;
  HDC dc = ::GetDC(m_hWnd);
  DrawEntry(dc, entry);
  ::ReleaseDC(m_hWnd, dc);
}

void CColorPopup::ChangeHighlight(int entry) {
  const int old = m_highlighted;
  // Set before the repaints, since the drawing code compares with it: the old entry must lose its
  // edge and the new one get it.
  m_highlighted = entry;
  RepaintEntry(old);
  RepaintEntry(entry);
  // For more colours or no entry the owner hears the initial colour, but m_chosen keeps its value.
  // After Red (cell 16) and then the more-colours entry, the report is m_initial while m_chosen is
  // still red.
  COLORREF reported = m_initial;
  if (entry >= 0) {
    m_chosen = reported = kColors[entry].color;
  } else if (entry == kScreenPickEntry) {
    m_chosen = reported = kColorPopupNoColor;
  }
  // Comes last, so the owner finds the new state if it asks the popup while handling the message.
  if (m_owner != nullptr) ::SendMessage(m_owner, kColorPopupHighlight, reported, 0);
}

void CColorPopup::ChangeSelection(int entry) {
  const int old = m_selected;
  m_selected = entry;
  RepaintEntry(old);
  RepaintEntry(entry);
}

HCURSOR CColorPopup::Eyedropper() {
  if (m_eyedropper == nullptr) m_eyedropper = LoadCursor(GetProgramInstance(), MAKEINTRESOURCE(kEyedropperCursorId));
  return m_eyedropper;
}

void CColorPopup::PickAt(POINT screenPoint) {
  const COLORREF color = ReadScreenColor(screenPoint);
  // A failed read keeps the previous pick. The mask leaves the three colour bytes, so a real pixel
  // can't be taken for kColorPopupNoColor, whose high byte is set.
  if (color != CLR_INVALID) m_picked = color & 0xFFFFFF;
  RepaintEntry(kScreenPickEntry);
}

bool CColorPopup::PickWithDesktop() {
  COLORREF color = 0;
  // Any answer but a chosen colour leaves m_picked alone and returns false, and the caller then
  // reads the pixel itself.
  if (gk::dialogs::RunPortalColorPicker(m_hWnd, &color) != gk::dialogs::PortalAnswer::kChosen) return false;
  m_picked = color;
  return true;
}

BOOL CColorPopup::PreTranslateMessage(MSG* msg) {
  if (m_toolTip != nullptr) ::SendMessage(m_toolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
  // Takes the mouse back whenever something else took or released it. The colour dialog needs the
  // mouse for itself, and a finished popup must not grab it again.
  if (!m_dialogOpen && !m_finished && ::GetCapture() != m_hWnd) SetCapture();
  return CWnd::PreTranslateMessage(msg);
}

void CColorPopup::OnMouseMove(UINT flags, CPoint point) {
  if (m_picking) {
    POINT screen = point;
    ClientToScreen(&screen);
    PickAt(screen);
    // Windows sends no WM_SETCURSOR while the mouse is captured, so the cursor is set by hand on
    // each move.
    SetCursor(Eyedropper());
  } else {
    const int entry = HitTest(point);
    // Acts only when the entry changes, so moving within one cell doesn't repaint or send the
    // owner the same colour again. With the button held, the selection follows the highlight.
    if (entry != m_highlighted) {
      ChangeHighlight(entry);
      if (m_buttonDown) ChangeSelection(entry);
    }
  }
  CWnd::OnMouseMove(flags, point);
}

void CColorPopup::OnLButtonDown(UINT flags, CPoint point) {
  if (m_picking) {
    POINT screen = point;
    ClientToScreen(&screen);
    // Outside the program's windows only the desktop's picker sees the pixels.
    if (WindowFromPoint(screen) == nullptr && !PickWithDesktop()) PickAt(screen);
    // Over one of the program's windows the pick is what the last mouse move read. If there was no
    // move since picking began, it is still kColorPopupNoColor.
    Finish(true);
    return;
  }
  m_buttonDown = true;
  const int entry = HitTest(point);
  if (entry != kNoEntry) {
    ChangeSelection(entry);
    if (entry != m_highlighted) ChangeHighlight(entry);
  }
  CWnd::OnLButtonDown(flags, point);
}

void CColorPopup::OnLButtonUp(UINT flags, CPoint point) {
  m_buttonDown = false;
  // Releasing here starts picking instead of closing the popup. The earlier pick is cleared, so
  // the swatch stays empty until the first move.
  if (PtInRect(&m_screenPickRect, point)) {
    m_picking = true;
    m_picked = kColorPopupNoColor;
    SetCursor(Eyedropper());
    RepaintEntry(kScreenPickEntry);
    return;
  }
  POINT screen = point;
  ClientToScreen(&screen);
  // A release anywhere inside the window counts as a choice, even between entries, where m_chosen
  // is what the last highlight left. Outside it cancels.
  Finish(PtInRect(&m_windowRect, screen) != FALSE);
  (void)flags;
}

void CColorPopup::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  switch (key) {
    case VK_RETURN:
    case VK_SPACE:
      Finish(true);
      return;
    case VK_ESCAPE:
      m_chosen = m_initial;
      Finish(false);
      return;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      // Arrows move the highlight but not the selection; ChangeHighlight updates m_chosen, which
      // Return or Space then reports.
      ChangeHighlight(EntryAfterKey(m_highlighted, key));
      return;
    default:
      CWnd::OnKeyDown(key, repeat, flags);
  }
}

BOOL CColorPopup::OnSetCursor(CWnd*, UINT, UINT) {
  SetCursor(m_picking ? Eyedropper() : LoadCursor(nullptr, IDC_ARROW));
  // TRUE ends the handling, so the default code doesn't put the class cursor back.
  return TRUE;
}

void CColorPopup::OnKillFocus(CWnd* newWnd) {
  CWnd::OnKillFocus(newWnd);
  ReleaseCapture();
}

void CColorPopup::OnActivateApp(BOOL active, DWORD threadId) {
  CWnd::OnActivateApp(active, threadId);
  // Another program coming to the front cancels the popup. If the colour dialog is open, Finish
  // only reports and the window stays until the dialog returns.
  if (!active) Finish(false);
}

BOOL CColorPopup::OnQueryNewPalette() {
  Invalidate();
  return TRUE;
}

void CColorPopup::OnPaletteChanged(CWnd* focusWnd) {
  CWnd::OnPaletteChanged(focusWnd);
  // The popup's own realizing also brings this message; repainting for it would realize again and
  // could go on without end.
  if (focusWnd == nullptr || focusWnd->GetSafeHwnd() != m_hWnd) Invalidate();
}

void CColorPopup::Finish(bool chosen) {
  // Reporting and destroying can lead back here, for example through a loss of activation. The
  // flag makes those calls do nothing.
  if (m_finished) return;
  ReleaseCapture();
  if (m_picking) {
    m_picking = false;
    // Picking replaces the highlight's colour with the picked one, but only if it ended in a
    // choice.
    if (chosen) m_chosen = m_picked;
  }
  if (chosen && m_highlighted == kMoreColorsEntry && !m_dialogOpen) {
    CColorDialog dialog(m_initial, CC_FULLOPEN | CC_ANYCOLOR, this);
    m_dialogOpen = true;
    // The flag lives on the stack because the object may be deleted while DoModal runs.
    // PostNcDestroy sets it through m_gone, and after that no member may be read.
    bool gone = false;
    m_gone = &gone;
    const bool ok = dialog.DoModal() == IDOK;
    if (gone) return;  // the window (and this object) went while the dialog was open
    m_gone = nullptr;
    m_dialogOpen = false;
    if (ok) {
      m_chosen = dialog.GetColor();
    } else {
      chosen = false;
    }
  }
  // A cancel message therefore carries the colour the popup was opened with, whatever was
  // highlighted since.
  if (!chosen) m_chosen = m_initial;
  // A finish while the dialog is open reports and leaves the window to the dialog's end.
  const bool destroy = !m_dialogOpen;
  // Set before the owner is told, so that a handler which causes another Finish gets no second
  // report.
  if (destroy) m_finished = true;
  if (m_owner != nullptr) {
    bool gone = false;
    // Finish can run inside another Finish that is waiting for the dialog. The outer call's flag
    // is put aside here, set as well if the object goes, and restored otherwise; without that the
    // outer call would go on with a deleted object.
    bool* outer = m_gone;
    m_gone = &gone;
    ::SendMessage(m_owner, chosen ? kColorPopupChosen : kColorPopupCancelled, m_chosen, m_ownerId);
    if (gone) {  // the owner destroyed the popup
      if (outer != nullptr) *outer = true;
      return;
    }
    m_gone = outer;
  }
  // Must stay the last statement.
  if (destroy && m_hWnd != nullptr) DestroyWindow();  // deletes this
}

void CColorPopup::OnNcDestroy() {
  // Covers a window destroyed from outside, such as with its owner, without going through Finish.
  // The base call ends in PostNcDestroy, which deletes the object, so nothing may follow it.
  m_finished = true;
  CWnd::OnNcDestroy();
}

void CColorPopup::PostNcDestroy() {
  // The waiting call is told before the delete, while m_gone can still be read.
  if (m_gone != nullptr) *m_gone = true;
  delete this;
}

// Painting.

void CColorPopup::OnPaint() {
  CPaintDC paint(this);
  HDC dc = paint.GetSafeHdc();
  DrawEntry(dc, kScreenPickEntry);
  for (int i = 0; i < kColorCount; ++i) DrawEntry(dc, i);
  DrawEntry(dc, kMoreColorsEntry);
  RECT client{};
  GetClientRect(&client);
  // The frame comes last, so that no entry's background can cover it.
  DrawEdge(dc, &client, EDGE_RAISED, BF_RECT);
}

// Other numbers, kNoEntry among them, draw nothing.
void CColorPopup::DrawEntry(HDC dc, int entry) {
  if (entry >= 0 && entry < kColorCount) {
    DrawCell(dc, entry);
  } else if (entry == kMoreColorsEntry || entry == kScreenPickEntry) {
    DrawTextEntry(dc, entry);
  }
}

void CColorPopup::DrawCell(HDC dc, int cell) {
  HPALETTE oldPalette = nullptr;
  // Only palette devices need this; the palette must be realized before the brush with the palette
  // flag is used.
  if (m_palette != nullptr && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
    oldPalette = SelectPalette(dc, m_palette, FALSE);
    RealizePalette(dc);
  }
  RECT rect = GetCellRect(cell);
  FillRect(dc, &rect, GetSysColorBrush(cell == m_selected ? COLOR_BTNHIGHLIGHT : COLOR_BTNFACE));
  // Selection wins over highlight: a cell that is both looks pressed, not raised.
  if (cell == m_selected) {
    DrawEdge(dc, &rect, BDR_SUNKENOUTER, BF_RECT);
  } else if (cell == m_highlighted) {
    DrawEdge(dc, &rect, BDR_RAISEDINNER, BF_RECT);
  }
  HBRUSH brush = CreateSolidBrush(kColors[cell].color | kPaletteRelative);
  // With margin 2 the swatch is 3 pixels in from each side, 12 by 12 in a cell of 18, which leaves
  // room for the edge.
  OutlinedRect(dc, Shrunk(rect, m_margin + 1), brush);
  DeleteObject(brush);
  if (oldPalette != nullptr) SelectPalette(dc, oldPalette, FALSE);
}

void CColorPopup::DrawTextEntry(HDC dc, int entry) {
  const bool more = entry == kMoreColorsEntry;
  const bool selected = entry == m_selected;
  RECT rect = more ? m_moreColorsRect : m_screenPickRect;
  if (more) {
    // Leaves a gap above the entry; the dark line with a light one below it forms an engraved
    // separator from the grid.
    rect.top += 2 * m_margin;
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    const int left = rect.left + 2 * m_margin;
    const int width = (rect.right - rect.left) - 4 * m_margin;
    FillWith(dc, RECT{left, rect.top, left + width, rect.top + 1}, GetSysColor(COLOR_BTNSHADOW));
    FillWith(dc, RECT{left, rect.top + 1, left + width, rect.top + 2}, GetSysColor(COLOR_BTNHIGHLIGHT));
  } else {
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
  }
  rect = Shrunk(rect, 1);
  FillRect(dc, &rect, GetSysColorBrush(selected ? COLOR_3DLIGHT : COLOR_BTNFACE));
  if (!more) {
    const RECT swatch = Shrunk(rect, 2 * m_margin);
    // The outline below is drawn even without a pick, so the entry shows an empty frame until a
    // pixel has been read.
    if (m_picking && m_picked != kColorPopupNoColor) {
      HBRUSH brush = CreateSolidBrush(m_picked | kPaletteRelative);
      OutlinedRect(dc, swatch, brush);
      DeleteObject(brush);
    }
    OutlinedRect(dc, swatch, nullptr);
  }
  if (selected) {
    DrawEdge(dc, &rect, BDR_SUNKENOUTER, BF_RECT);
  } else if (entry == m_highlighted) {
    DrawEdge(dc, &rect, BDR_RAISEDINNER, BF_RECT);
  }
  // While picking, the swatch takes the place of the screen-pick text. The more-colours text
  // stays.
  if (more || !m_picking) {
    const CString& text = more ? m_moreColorsText : m_screenPickText;
    HGDIOBJ oldFont = m_font != nullptr ? SelectObject(dc, m_font) : nullptr;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawText(dc, text, text.GetLength(), &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    if (oldFont != nullptr) SelectObject(dc, oldFont);
  }
}
