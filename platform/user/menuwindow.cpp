/*
 * Lays out, draws and hit-tests the window of one open popup menu. LayoutMenuPopup reads the
 * menu's items into the popup and gives each a rectangle; ShowMenuPopup then makes a window of
 * exactly that size and stores the popup's address in it, which is how painting finds the popup
 * again. A selection change only marks rectangles as needing paint, and the following WM_PAINT
 * draws them from the popup's current fields. The order is therefore lay out, show, select, close,
 * and the popup has to stay at one address from showing to closing. The owner window is called
 * back during both layout and painting when items are owner-drawn.
 */
#include "platform/user/menuwindow.h"

#include <algorithm>
#include <string>

#include "platform/base/rect.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/user/framelook.h"
#include "platform/user/input.h"
#include "platform/user/notify.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::user {
namespace {

constexpr char kMenuClass[] = "#32768";
// Owner-drawn items get the check column's width on top of what they measured.
constexpr int kMenuCheckColumnOwnerDraw = gk::gdi::kMenuCheckSize - 1;

// The sizes of both looks.
struct Metrics {
  int frame;        // border and padding around the items
  int itemExtra;    // added to the font's cell height for an item
  int minItem;      // smallest item height
  int separator;    // separator height
  int checkColumn;  // the check column's width (the label starts after it)
  int shortcutGap;  // between the widest label and the shortcut column
  int arrowColumn;  // room for the submenu arrow at the right
};

// The look is looked up on every call, but a popup's rectangles and columns are computed from
// these sizes once, in LayoutMenuPopup. After a change of look an open popup needs a new layout
// before its next paint.
Metrics LookMetrics() {
  if (ClassicLook()) return Metrics{3, 5, 17, 9, 20, 20, 16};
  return Metrics{3, 9, 22, 7, 26, 24, 20};
}

HFONT MenuFont(bool bold) {
  // Made once from the stock GUI font with only the weight changed, on the first call, whichever
  // weight that call wants. Callers select the result but must not delete it, since later calls
  // hand out the same handle.
  static HFONT boldFont = [] {
    LOGFONT lf{};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    return CreateFontIndirect(&lf);  // kept for the process
  }();
  return bold ? boldFont : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The first tab splits an item's text: "Save\tCtrl+S" gives the label "Save" here and "Ctrl+S" in
// Shortcut. Without a tab the whole text is the label and the shortcut is empty.
std::string Label(const std::string& text) {
  const size_t tab = text.find('\t');
  return tab == std::string::npos ? text : text.substr(0, tab);
}

std::string Shortcut(const std::string& text) {
  const size_t tab = text.find('\t');
  return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// Measures without drawing: DT_CALCRECT shrinks or widens `r` to the text, so the 10000 is only a
// starting width. The default item is drawn bold and has to be measured bold too, or its label
// could run into the shortcut column.
SIZE TextSize(HDC dc, const std::string& text, bool bold, UINT extra = 0) {
  if (text.empty()) return SIZE{0, 0};
  HGDIOBJ old = SelectObject(dc, MenuFont(bold));
  RECT r{0, 0, 10000, 0};
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | extra);
  SelectObject(dc, old);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP bm{};
  // bmHeight can be negative for a top-down bitmap, hence the absolute value. A null or unreadable
  // handle gives 0 by 0, which DrawBitmapAt takes as nothing to draw.
  if (bitmap && GetObject(bitmap, sizeof bm, &bm)) return SIZE{bm.bmWidth, std::abs(bm.bmHeight)};
  return SIZE{0, 0};
}

bool Disabled(const MenuItemData& it) { return (it.state & (MF_GRAYED | MF_DISABLED)) != 0; }

// Null before ShowMenuPopup has stored the address and after CloseMenuPopup has cleared it;
// callers have to check.
MenuPopup* PopupOf(HWND hwnd) { return reinterpret_cast<MenuPopup*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) { SolidLine(dc, x1, y1, x2, y2, colour); }

// For an ellipse, `points` holds the two corners of its bounding box and `count` is not used;
// otherwise they are the polygon's corners. Pen and brush share the colour, so the outline does
// not stand out.
void FilledShape(HDC dc, COLORREF colour, const POINT* points, int count, bool ellipse = false) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
  if (ellipse) Ellipse(dc, points[0].x, points[0].y, points[1].x, points[1].y);
  else Polygon(dc, points, count);
  // The old objects go back first, because GDI objects must not be deleted while selected into a
  // DC.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

// A check mark, two pixels thick, centred in `box`.
void CheckMark(HDC dc, const RECT& box, COLORREF colour) {
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  // The same two strokes are drawn twice, the second time one pixel lower, which gives the
  // thickness. In a box 20 wide and 18 high the centre is (10, 9), so the first pass runs from (6,
  // 8) to (9, 11) and up to (15, 5).
  for (int t = 0; t < 2; ++t) {
    Line(dc, cx - 4, cy - 1 + t, cx - 1, cy + 2 + t, colour);
    Line(dc, cx - 1, cy + 2 + t, cx + 5, cy - 4 + t, colour);
  }
}

void Bullet(HDC dc, const RECT& box, COLORREF colour) {
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  const POINT corners[2] = {{cx - 3, cy - 3}, {cx + 3, cy + 3}};
  FilledShape(dc, colour, corners, 2, true);
}

void Arrow(HDC dc, const RECT& box, COLORREF colour) {
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  // A triangle pointing right, 4 pixels wide and 8 high around the box's centre.
  const POINT tri[3] = {{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}};
  FilledShape(dc, colour, tri, 3);
}

void DrawBitmapAt(HDC dc, HBITMAP bitmap, int x, int y) {
  const SIZE s = BitmapSize(bitmap);
  if (s.cx == 0) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(dc, x, y, s.cx, s.cy, mem, 0, 0, SRCCOPY);
  // Takes the item's bitmap out of the memory DC before that goes away. A bitmap can be selected
  // into only one DC at a time, so leaving it there would block its next use.
  SelectObject(mem, old);
  DeleteDC(mem);
}

void DrawOwnerItem(HDC dc, const MenuPopup& p, size_t i, UINT action) {
  const MenuItemData& it = p.items[i];
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_MENU;
  dis.itemID = it.id;
  dis.itemAction = action;
  // The selected state comes from the popup, the other states from the item's own flags. The
  // action is the same for a full paint and a selection change, so the owner has to go by
  // itemState.
  if (static_cast<int>(i) == p.selected) dis.itemState |= ODS_SELECTED;
  if (it.state & MF_GRAYED) dis.itemState |= ODS_GRAYED;
  if (it.state & MF_DISABLED) dis.itemState |= ODS_DISABLED;
  if (it.state & MFS_CHECKED) dis.itemState |= ODS_CHECKED;
  if (it.state & MFS_DEFAULT) dis.itemState |= ODS_DEFAULT;
  if (!p.showAccel) dis.itemState |= ODS_NOACCEL;
  // For ODT_MENU this field carries the menu handle, not a window.
  dis.hwndItem = reinterpret_cast<HWND>(p.menu);
  dis.hDC = dc;
  dis.rcItem = p.rects[i];
  dis.itemData = it.data;
  // The owner may change fonts, colours or clipping in the DC. Saving it and clipping to the item
  // keeps the handler's drawing inside its rectangle and lets the next item start from a clean
  // state.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, dis.rcItem.left, dis.rcItem.top, dis.rcItem.right, dis.rcItem.bottom);
  SendMessage(p.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
  RestoreDC(dc, saved);
}

void DrawItem(HDC dc, const MenuPopup& p, size_t i) {
  const MenuItemData& it = p.items[i];
  const RECT r = p.rects[i];
  const bool classic = ClassicLook();
  const bool selected = static_cast<int>(i) == p.selected;
  const bool disabled = Disabled(it);
  const COLORREF face = GetSysColor(COLOR_MENU);
  // Invalidation never asks for erasing, so this fill is what removes the previous highlight or
  // text. It also runs before an owner-drawn item, whose handler thus starts on the menu colour.
  FillSolid(dc, r, face);
  if (it.type & MFT_OWNERDRAW) {
    DrawOwnerItem(dc, p, i, ODA_DRAWENTIRE);
    return;
  }
  const Metrics m = LookMetrics();
  if (it.type & MFT_SEPARATOR) {
    // Classic separators are a dark line with a light one below it, an engraved groove; the flat
    // look has a single line that starts after the check column. In a classic separator from 3 to
    // 12, y is 7 and the lines lie at 6 and 7.
    const int y = (r.top + r.bottom) / 2;
    if (classic) {
      Line(dc, r.left, y - 1, r.right, y - 1, GetSysColor(COLOR_3DSHADOW));
      Line(dc, r.left, y, r.right, y, GetSysColor(COLOR_3DHILIGHT));
    } else {
      Line(dc, r.left + m.checkColumn, y, r.right - 4, y, GetSysColor(COLOR_3DLIGHT));
    }
    return;
  }
  COLORREF text = GetSysColor(COLOR_MENUTEXT);
  if (selected) {
    if (classic) {
      FillSolid(dc, r, GetSysColor(COLOR_HIGHLIGHT));
      text = GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else {
      const COLORREF fill = disabled ? GetSysColor(COLOR_3DLIGHT) : GetSysColor(COLOR_MENUHILIGHT);
      FillRounded(dc, RECT{r.left + 1, r.top, r.right - 1, r.bottom}, fill, fill, 3);
    }
  }
  // Comes after the selection colours on purpose: a disabled item keeps grey text even while it is
  // selected.
  if (disabled) text = GetSysColor(COLOR_GRAYTEXT);
  const RECT check{r.left, r.top, r.left + m.checkColumn, r.bottom};
  if (it.type & MFT_BITMAP) {
    const SIZE s = BitmapSize(it.bitmap);
    // Centred vertically. LayoutMenuPopup makes the item at least two pixels taller than the
    // bitmap, so a 30-pixel bitmap in a 32-pixel item starts one pixel down.
    DrawBitmapAt(dc, it.bitmap, r.left + p.labelColumn, r.top + (r.bottom - r.top - s.cy) / 2);
  }
  // An item can have a bitmap for each state, so one may show even when the item is not checked.
  // The built-in check mark or bullet is used only for a checked item without a bitmap of its own.
  HBITMAP mark = (it.state & MFS_CHECKED) ? it.checked : it.unchecked;
  if (mark) {
    const SIZE s = BitmapSize(mark);
    DrawBitmapAt(dc, mark, check.left + (m.checkColumn - s.cx) / 2, check.top + (r.bottom - r.top - s.cy) / 2);
  } else if (it.state & MFS_CHECKED) {
    if (it.type & MFT_RADIOCHECK) Bullet(dc, check, text);
    else CheckMark(dc, check, text);
  }
  SetBkMode(dc, TRANSPARENT);
  const bool bold = (it.state & MFS_DEFAULT) != 0;
  HGDIOBJ oldFont = SelectObject(dc, MenuFont(bold));
  const UINT format = DT_SINGLELINE | DT_VCENTER | DT_LEFT | (p.showAccel ? 0 : DT_HIDEPREFIX);
  auto draw = [&](const std::string& s, int left, COLORREF colour, int offset) {
    if (s.empty()) return;
    RECT tr{left + offset, r.top + offset, r.right + offset, r.bottom + offset};
    SetTextColor(dc, colour);
    DrawText(dc, s.c_str(), static_cast<int>(s.size()), &tr, format);
  };
  const std::string label = Label(it.text), shortcut = Shortcut(it.text);
  const bool embossed = classic && disabled && !selected;
  // Classic disabled text looks embossed: pass 0 draws it in the highlight colour one pixel right
  // and down, and pass 1 draws the grey text over that. Other items start at pass 1 and are drawn
  // once. A selected item is left out, as the light copy is meant for the plain menu background.
  for (int pass = embossed ? 0 : 1; pass < 2; ++pass) {
    const COLORREF colour = pass == 0 ? GetSysColor(COLOR_3DHILIGHT) : text;
    const int offset = pass == 0 ? 1 : 0;
    if (!(it.type & MFT_BITMAP)) draw(label, r.left + p.labelColumn, colour, offset);
    draw(shortcut, r.left + p.shortcutColumn, colour, offset);
  }
  SelectObject(dc, oldFont);
  if (it.submenu) Arrow(dc, RECT{r.right - m.arrowColumn, r.top, r.right, r.bottom}, text);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps{};
  // BeginPaint and EndPaint run even when no popup is attached, because they validate the window;
  // otherwise WM_PAINT would keep coming back.
  HDC dc = BeginPaint(hwnd, &ps);
  MenuPopup* p = PopupOf(hwnd);
  if (p) {
    RECT all{0, 0, p->size.cx, p->size.cy};
    const Metrics m = LookMetrics();
    FillSolid(dc, all, GetSysColor(COLOR_MENU));
    if (ClassicLook()) {
      RECT edge = all;
      DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    } else {
      HBRUSH border = CreateSolidBrush(GetSysColor(COLOR_3DSHADOW));
      FrameRect(dc, &all, border);
      DeleteObject(border);
    }
    (void)m;
    // Both sizes are checked because LayoutMenuPopup replaces the items first and the rectangles
    // last, with messages to the owner in between. A paint arriving then must not index past the
    // older rectangles.
    for (size_t i = 0; i < p->items.size() && i < p->rects.size(); ++i) DrawItem(dc, *p, i);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK MenuWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: Paint(hwnd); return 0;
    // Claims the erasing as done; Paint fills the whole window itself, so a separate erase would
    // only flicker.
    case WM_ERASEBKGND: return 1;
    // A click in the menu must not take the activation away from the owner's window.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_NCHITTEST: return HTCLIENT;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void RegisterMenuClass() {
  // A function-local static, so the class is registered once even when several threads open menus.
  // A failed registration shows up later, when CreateWindowEx in ShowMenuPopup returns null.
  static const bool done = [] {
    WNDCLASSA wc{};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = MenuWindowProc;
    wc.lpszClassName = kMenuClass;
    RegisterClass(&wc);
    return true;
  }();
  (void)done;
}

// Any index is accepted: -1, one past the end or a popup without a window does nothing.
void InvalidateItem(const MenuPopup& p, int index) {
  if (p.hwnd && index >= 0 && static_cast<size_t>(index) < p.rects.size()) InvalidateRect(p.hwnd, &p.rects[static_cast<size_t>(index)], FALSE);
}

}  // namespace

int MenuPopupFrame() { return LookMetrics().frame; }

void LayoutMenuPopup(MenuPopup& p) {
  p.items = MenuItems(p.menu);
  const Metrics m = LookMetrics();
  // The screen's DC, since layout happens before the popup has a window.
  HDC dc = GetDC(nullptr);
  TEXTMETRIC tm{};
  HGDIOBJ old = SelectObject(dc, MenuFont(false));
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  // With a font 13 pixels high, a classic item is max(17, 13 + 5) = 18 high and a flat one max(22,
  // 13 + 9) = 22.
  const int itemHeight = std::max<int>(m.minItem, tm.tmHeight + m.itemExtra);
  int labelWidth = 0, shortcutWidth = 0, ownerWidth = 0;
  bool anySubmenu = false;
  std::vector<int> heights(p.items.size(), itemHeight);
  for (size_t i = 0; i < p.items.size(); ++i) {
    const MenuItemData& it = p.items[i];
    anySubmenu = anySubmenu || it.submenu != nullptr;
    if (it.type & MFT_SEPARATOR) {
      heights[i] = m.separator;
    } else if (it.type & MFT_OWNERDRAW) {
      MEASUREITEMSTRUCT mis{};
      mis.CtlType = ODT_MENU;
      mis.itemID = it.id;
      // The standard height is filled in beforehand, so an owner that leaves the structure alone
      // gets an item of ordinary height.
      mis.itemHeight = static_cast<UINT>(itemHeight);
      mis.itemData = it.data;
      SendMessage(p.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      // The owner's figures are unsigned and unchecked. Capping them before the cast keeps a huge
      // value from turning negative or overflowing the sums below.
      heights[i] = static_cast<int>(std::min<UINT>(mis.itemHeight, 4096));
      ownerWidth = std::max(ownerWidth, static_cast<int>(std::min<UINT>(mis.itemWidth, 8192)) + kMenuCheckColumnOwnerDraw);
    } else if (it.type & MFT_BITMAP) {
      const SIZE s = BitmapSize(it.bitmap);
      heights[i] = std::max(itemHeight, static_cast<int>(s.cy) + 2);
      labelWidth = std::max(labelWidth, static_cast<int>(s.cx));
    } else {
      const bool bold = (it.state & MFS_DEFAULT) != 0;
      labelWidth = std::max(labelWidth, static_cast<int>(TextSize(dc, Label(it.text), bold).cx));
      shortcutWidth = std::max(shortcutWidth, static_cast<int>(TextSize(dc, Shortcut(it.text), bold).cx));
    }
  }
  ReleaseDC(nullptr, dc);
  p.labelColumn = m.checkColumn;
  // Classic example with a widest label of 50 and a widest shortcut of 30: the shortcuts start at
  // 20 + 50 + 20 = 90 and the width is 90 + 30 + 16 = 136.
  p.shortcutColumn = m.checkColumn + labelWidth + m.shortcutGap;
  int width = p.shortcutColumn + shortcutWidth + m.arrowColumn;
  // Without any shortcut text the column is dropped and half the gap kept: 20 + 50 + 10 + 16 = 96
  // in the same example.
  if (shortcutWidth == 0) width = m.checkColumn + labelWidth + m.shortcutGap / 2 + m.arrowColumn;
  (void)anySubmenu;
  width = std::max({width, ownerWidth, 60});
  p.rects.assign(p.items.size(), RECT{});
  int y = m.frame;
  for (size_t i = 0; i < p.items.size(); ++i) {
    // Every item gets the full width, so the highlight and the hit area span the column. The
    // rectangles touch without overlapping, each one starting where the last ended.
    p.rects[i] = RECT{m.frame, y, m.frame + width, y + heights[i]};
    y += heights[i];
  }
  // `y` already contains the top frame, so only the bottom one is added. Two classic items of 18
  // take y from 3 to 39, and the window is 42 high.
  p.size = SIZE{width + 2 * m.frame, y + m.frame};
}

HWND ShowMenuPopup(MenuPopup& p, POINT at) {
  RegisterMenuClass();
  // Created hidden, since WS_VISIBLE is absent. The popup's address can then be stored before the
  // first WM_PAINT looks for it.
  HWND hwnd = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kMenuClass, "", WS_POPUP, at.x, at.y, p.size.cx,
                             p.size.cy, p.owner, nullptr, nullptr, nullptr);
  if (!hwnd) return nullptr;
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&p));
  p.hwnd = hwnd;
  SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  return hwnd;
}

void CloseMenuPopup(MenuPopup& p) {
  if (p.hwnd == nullptr) return;
  HWND hwnd = p.hwnd;
  // The handle and the stored address are cleared before DestroyWindow, which sends messages. A
  // second close from one of their handlers returns at once, and a late paint finds no popup.
  p.hwnd = nullptr;
  SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
}

int MenuPopupItemAt(const MenuPopup& p, POINT screenPt, bool* inside) {
  if (inside) *inside = false;
  if (!p.hwnd) return -1;
  RECT wr{};
  GetWindowRect(p.hwnd, &wr);
  if (!PtInRect(&wr, screenPt)) return -1;
  if (inside) *inside = true;
  // The window has no non-client border, its frame being drawn inside the client area, so
  // subtracting the window's corner gives client coordinates.
  POINT pt{screenPt.x - wr.left, screenPt.y - wr.top};
  for (size_t i = 0; i < p.rects.size(); ++i)
    if (PtInRect(&p.rects[i], pt)) return static_cast<int>(i);
  // Inside the window but on the frame: the result is -1 while `inside` is true, which lets the
  // caller tell this from a point outside the menu.
  return -1;
}

void SelectMenuPopupItem(MenuPopup& p, int index) {
  if (index == p.selected) return;
  // Old and new rectangles are only marked here. Painting comes later and reads p.selected, by
  // then the new index, so the first loses its highlight and the second gains it.
  InvalidateItem(p, p.selected);
  SetMenuItemHilite(p.menu, p.selected, false);
  p.selected = index;
  SetMenuItemHilite(p.menu, index, true);
  if (index >= 0 && static_cast<size_t>(index) < p.items.size()) p.items[static_cast<size_t>(index)].state |= MFS_HILITE;
  InvalidateItem(p, index);
}

void RedrawMenuPopup(MenuPopup& p) {
  if (p.hwnd) InvalidateRect(p.hwnd, nullptr, FALSE);
}

RECT MenuPopupItemScreenRect(const MenuPopup& p, int index) {
  RECT wr{};
  if (p.hwnd) GetWindowRect(p.hwnd, &wr);
  // An index without an item yields the whole window's rectangle, or an empty one when there is no
  // window.
  if (index < 0 || static_cast<size_t>(index) >= p.rects.size()) return wr;
  RECT r = p.rects[static_cast<size_t>(index)];
  OffsetRect(&r, wr.left, wr.top);
  return r;
}

}  // namespace gk::user
