/*
 * Keeps a list of tabs with at most one selected, lays them out in rows along the top and draws
 * them over a framed area. Layout alone writes the tab rectangles, the row count and the row
 * height; painting, hit testing and TCM_ADJUSTRECT only read them, so a change to the items,
 * selection, font, images, padding or fixed size must run Layout before Repaint. Mouse and key
 * choices go through Choose, which asks and informs the parent, while the TCM_ messages change the
 * state directly and send no notification.
 */
#include "platform/controls/tab.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/imagelist.h"
#include "platform/base/rect.h"
#include "platform/controls/notifyparent.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/user/focus.h"
#include "platform/user/framelook.h"
#include "platform/user/input.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"

namespace gk::controls {
namespace {

// image is an index into the control's image list, negative for none. state is stored and handed
// back but has no effect on the drawing. rect stays empty until Layout has run.
struct TabItem {
  std::string text;
  int image = -1;
  LPARAM lParam = 0;
  DWORD state = 0;
  RECT rect{};  // laid out, client coordinates (row 0 on top)
};

// cur and focus are item indexes, -1 for none, and every change here sets them to the same value.
// A zero in fixed means that this dimension is measured from the content.
struct Tab {
  HWND self = nullptr;
  std::vector<TabItem> items;
  int cur = -1, focus = -1;
  SIZE fixed{0, 0};
  SIZE padding{6, 3};
  HIMAGELIST images = nullptr;
  HFONT font = nullptr;
  int rows = 1;
  int rowHeight = 0;
};


// Lays the tabs out in rows from the top; the row holding the selection is the one
// next to the display area.
void Layout(Tab& t) {
  RECT client;
  GetClientRect(t.self, &client);
  HDC dc = GetDC(t.self);
  // Paint selects the same font; measuring with another one would give widths that do not fit the
  // drawn text.
  HGDIOBJ old = SelectObject(dc, ControlFontOr(t.font));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  int imageW = 0, imageH = 0;
  if (t.images) ImageList_GetIconSize(t.images, &imageW, &imageH);
  // With a text height of 16, padding 3 and no taller image, a row is 16 + 6 + 2 = 24 pixels high.
  t.rowHeight = t.fixed.cy > 0 ? t.fixed.cy : std::max<int>(tm.tmHeight, imageH) + 2 * t.padding.cy + 2;
  const bool multi = GetWindowLongPtr(t.self, GWL_STYLE) & TCS_MULTILINE;
  const int left = 2, right = std::max(left + 1, static_cast<int>(client.right) - 2);
  std::vector<int> rowOf(t.items.size(), 0);
  int x = left, row = 0;
  for (size_t i = 0; i < t.items.size(); ++i) {
    TabItem& item = t.items[i];
    int w = t.fixed.cx;
    // A text 40 wide with padding 6 gives 52; a 16-pixel image adds its width and one more
    // padding, which makes 74.
    if (w <= 0) {
      SIZE s{0, 0};
      if (!item.text.empty()) GetTextExtentPoint32(dc, item.text.c_str(), static_cast<int>(item.text.size()), &s);
      w = s.cx + 2 * t.padding.cx;
      if (item.image >= 0 && imageW > 0) w += imageW + t.padding.cx;
    }
    // The test x > left keeps a tab that is wider than the whole row from leaving an empty row
    // before it.
    if (multi && x > left && x + w > right) {
      ++row;
      x = left;
    }
    // Only the horizontal place is known yet. Top and bottom depend on which row holds the
    // selection, and that is settled once all tabs are wrapped.
    item.rect = RECT{x, 0, x + w, 0};
    rowOf[i] = row;
    x += w;
  }
  t.rows = row + 1;
  // With no selection the last row stands in for the selected one, which leaves the rows in their
  // natural order.
  const int selRow = t.cur >= 0 ? rowOf[static_cast<size_t>(t.cur)] : t.rows - 1;
  for (size_t i = 0; i < t.items.size(); ++i) {
    // Rows are drawn so that the selected one is the lowest.
    int r = rowOf[i];
    // The selected row moves to the bottom and the rows after it move up by one. With three rows
    // and the selection in row 0, rows 0, 1, 2 are placed at 2, 0, 1.
    int order = r == selRow ? t.rows - 1 : (r > selRow ? r - 1 : r);
    // The two pixels above the first row leave room for the selected tab, which is drawn two
    // pixels higher than its rectangle.
    t.items[i].rect.top = 2 + order * t.rowHeight;
    t.items[i].rect.bottom = t.items[i].rect.top + t.rowHeight;
  }
  SelectObject(dc, old);
  ReleaseDC(t.self, dc);
}

// One row of 24 ends at 26. Layout counts at least one row, so a control without tabs still keeps
// the space for it.
int TabsBottom(const Tab& t) { return 2 + t.rows * t.rowHeight; }

void Repaint(Tab& t) { InvalidateRect(t.self, nullptr, TRUE); }

// Uses the laid-out rectangles, not the slightly larger shape of the selected tab. PtInRect leaves
// out the right and bottom edges, so a point on the border of two tabs belongs to one of them. The
// flags do not tell icon from label.
int HitTest(const Tab& t, POINT pt, UINT* flags) {
  for (size_t i = 0; i < t.items.size(); ++i) {
    if (PtInRect(&t.items[i].rect, pt)) {
      if (flags) *flags = TCHT_ONITEM;
      return static_cast<int>(i);
    }
  }
  if (flags) *flags = TCHT_NOWHERE;
  return -1;
}

// The user's choice of a tab: the parent may refuse it.
void Choose(Tab& t, int index) {
  // Choosing the tab that is already selected ends here, so the parent hears nothing about it.
  if (index < 0 || index >= static_cast<int>(t.items.size()) || index == t.cur) return;
  NMHDR header{};
  // Nothing has changed yet at this point, so a refusal needs no undoing.
  if (SendNotify(t.self, TCN_SELCHANGING, &header)) return;
  t.cur = index;
  t.focus = index;
  Layout(t);
  Repaint(t);
  NMHDR changed{};
  // Sent after the layout, so a parent that asks for the selection, a tab rectangle or the display
  // area gets the new values.
  SendNotify(t.self, TCN_SELCHANGE, &changed);
}

// ---- drawing ------------------------------------------------------------------------

void DrawClassicTab(HDC dc, RECT r, bool selected) {
  // The selected tab grows over its neighbours and into the frame below. For a tab ending at 26
  // the face colour is filled down to 28, which wipes out the two-pixel top edge of the frame
  // under it and joins the tab to the display area.
  if (selected) InflateRect(&r, 2, 2);
  r.bottom = selected ? r.bottom - 1 : r.bottom;
  FillColour(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom + (selected ? 1 : 0)},
             GetSysColor(COLOR_3DFACE));
  const COLORREF light = GetSysColor(COLOR_3DHILIGHT), shadow = GetSysColor(COLOR_3DSHADOW),
                 dark = GetSysColor(COLOR_3DDKSHADOW);
  FillColour(dc, RECT{r.left, r.top + 2, r.left + 1, r.bottom}, light);
  // The single pixels at the two upper corners link the top line to the side lines, which gives
  // the tab its clipped corners.
  FillColour(dc, RECT{r.left + 1, r.top + 1, r.left + 2, r.top + 2}, light);
  FillColour(dc, RECT{r.left + 2, r.top, r.right - 2, r.top + 1}, light);
  FillColour(dc, RECT{r.right - 2, r.top + 1, r.right - 1, r.top + 2}, dark);
  FillColour(dc, RECT{r.right - 1, r.top + 2, r.right, r.bottom}, dark);
  FillColour(dc, RECT{r.right - 2, r.top + 2, r.right - 1, r.bottom}, shadow);
}

void DrawFlatTab(HDC dc, RECT r, bool selected) {
  const COLORREF border = RGB(204, 204, 204);
  if (selected) {
    r.top -= 2;
    FillColour(dc, r, GetSysColor(COLOR_WINDOW));
    FrameColour(dc, RECT{r.left, r.top, r.right, r.bottom + 1}, border);
    // The frame's top line lies in the row at r.bottom. Overwriting it between the side borders
    // opens the tab into the display area, so this must follow the border above.
    FillColour(dc, RECT{r.left + 1, r.bottom, r.right - 1, r.bottom + 1}, GetSysColor(COLOR_WINDOW));
    FillColour(dc, RECT{r.left, r.top, r.right, r.top + 2}, gk::user::AccentColour());
  } else {
    FillColour(dc, RECT{r.left, r.top, r.right, r.bottom}, RGB(240, 240, 240));
    FrameColour(dc, RECT{r.left, r.top, r.right, r.bottom + 1}, border);
  }
}

void DrawDisplayFrame(HDC dc, RECT r, bool classic) {
  if (classic) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
  } else {
    FillColour(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, GetSysColor(COLOR_WINDOW));
    FrameColour(dc, r, RGB(204, 204, 204));
  }
}

void Paint(Tab& t) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(t.self, &ps);
  RECT client;
  GetClientRect(t.self, &client);
  const bool classic = gk::user::ClassicLook();
  FillColour(dc, client, GetSysColor(COLOR_3DFACE));
  // The frame comes before the tabs because the selected tab paints over part of its top edge.
  DrawDisplayFrame(dc, RECT{client.left, TabsBottom(t), client.right, client.bottom}, classic);
  HGDIOBJ old = SelectObject(dc, ControlFontOr(t.font));
  SetBkMode(dc, TRANSPARENT);
  int imageW = 0, imageH = 0;
  if (t.images) ImageList_GetIconSize(t.images, &imageW, &imageH);
  auto drawOne = [&](size_t i) {
    const TabItem& item = t.items[i];
    const bool selected = static_cast<int>(i) == t.cur;
    if (classic)
      DrawClassicTab(dc, item.rect, selected);
    else
      DrawFlatTab(dc, item.rect, selected);
    RECT text = item.rect;
    if (selected) OffsetRect(&text, 0, -1);
    text.left += t.padding.cx;
    text.right -= t.padding.cx;
    if (item.image >= 0 && t.images) {
      // The image is centred on the tab's height: 16 pixels high between 2 and 26 it starts at 6.
      // The text then begins one padding to the right of it and is left-aligned, while text
      // without an image is centred.
      ImageList_Draw(t.images, item.image, dc, text.left, (text.top + text.bottom - imageH) / 2, ILD_TRANSPARENT);
      text.left += imageW + t.padding.cx;
    }
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawText(dc, item.text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | (item.image >= 0 ? 0 : DT_CENTER));
    if (selected && GetFocus() == t.self) {
      RECT focusRect = item.rect;
      InflateRect(&focusRect, -3, -3);
      OffsetRect(&focusRect, 0, -1);
      DrawFocusRect(dc, &focusRect);
    }
  };
  for (size_t i = 0; i < t.items.size(); ++i)
    if (static_cast<int>(i) != t.cur) drawOne(i);
  if (t.cur >= 0) drawOne(static_cast<size_t>(t.cur));  // over its neighbours
  SelectObject(dc, old);
  EndPaint(t.self, &ps);
}

bool GetItem(const TabItem& item, TCITEMA* out) {
  if (out->mask & TCIF_TEXT) {
    if (out->pszText && out->cchTextMax > 0) {
      // cchTextMax counts the terminator, so a buffer of 5 receives "Gene" from "General".
      // std::string::copy writes no terminator, hence the explicit one.
      const size_t n = std::min<size_t>(item.text.size(), static_cast<size_t>(out->cchTextMax - 1));
      item.text.copy(out->pszText, n);
      out->pszText[n] = 0;
    }
  }
  if (out->mask & TCIF_IMAGE) out->iImage = item.image;
  if (out->mask & TCIF_PARAM) out->lParam = item.lParam;
  if (out->mask & TCIF_STATE) out->dwState = item.state & out->dwStateMask;
  return true;
}

// Fields that the mask does not name keep their values, which for a new tab are the defaults of
// TabItem.
void SetItem(TabItem& item, const TCITEMA& in) {
  if ((in.mask & TCIF_TEXT) && in.pszText) item.text = in.pszText;
  if (in.mask & TCIF_IMAGE) item.image = in.iImage;
  if (in.mask & TCIF_PARAM) item.lParam = in.lParam;
  // Only the bits in dwStateMask change: state 5 with mask 3 and dwState 2 becomes 6.
  if (in.mask & TCIF_STATE) item.state = (item.state & ~in.dwStateMask) | (in.dwState & in.dwStateMask);
}

}  // namespace

LRESULT TabProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Tab* t = ControlState<Tab>(hwnd, message);
  if (!t || message == WM_NCCREATE) return DefWindowProc(hwnd, message, wParam, lParam);
  // Taken before the message is handled; the cases that insert or erase go on using the old
  // number.
  const int count = static_cast<int>(t->items.size());
  switch (message) {
    case WM_CREATE:
      Layout(*t);
      return 0;
    case WM_SIZE:
      Layout(*t);
      Repaint(*t);
      return 0;
    case WM_PAINT:
      Paint(*t);
      return 0;
    case WM_ERASEBKGND:
      // Paint fills the whole client area itself, so erasing first would only add flicker.
      return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Repaint(*t);
      return 0;
    case WM_SETFONT:
      t->font = reinterpret_cast<HFONT>(wParam);
      Layout(*t);
      if (LOWORD(lParam)) Repaint(*t);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(t->font);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const int i = HitTest(*t, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, nullptr);
      // The focus is taken even if the click misses every tab, and before the choice is offered to
      // the parent.
      if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & TCS_FOCUSNEVER)) SetFocus(hwnd);
      if (i >= 0) Choose(*t, i);
      return 0;
    }
    case WM_KEYDOWN: {
      int next = t->cur;
      if (wParam == VK_LEFT || wParam == VK_UP) next = t->cur - 1;
      else if (wParam == VK_RIGHT || wParam == VK_DOWN) next = t->cur + 1;
      else if (wParam == VK_HOME) next = 0;
      else if (wParam == VK_END) next = count - 1;
      else return 0;
      // The selection does not wrap: a step past either end falls outside the range and is
      // dropped. Without a selection, Right goes from -1 to the first tab and Left does nothing.
      if (next >= 0 && next < count) Choose(*t, next);
      return 0;
    }
    case TCM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(t->images);
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = t->images;
      t->images = reinterpret_cast<HIMAGELIST>(lParam);
      Layout(*t);
      Repaint(*t);
      return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETITEMCOUNT:
      return count;
    case TCM_GETITEM: {
      const int i = static_cast<int>(wParam);
      if (i < 0 || i >= count || !lParam) return FALSE;
      return GetItem(t->items[static_cast<size_t>(i)], reinterpret_cast<TCITEMA*>(lParam)) ? TRUE : FALSE;
    }
    case TCM_SETITEM: {
      const int i = static_cast<int>(wParam);
      if (i < 0 || i >= count || !lParam) return FALSE;
      SetItem(t->items[static_cast<size_t>(i)], *reinterpret_cast<const TCITEMA*>(lParam));
      Layout(*t);
      Repaint(*t);
      return TRUE;
    }
    case TCM_INSERTITEM: {
      if (!lParam) return -1;
      // An index past the end appends and a negative one inserts at the front, so 99 with three
      // tabs gives 3.
      const int i = std::clamp(static_cast<int>(wParam), 0, count);
      TabItem item;
      SetItem(item, *reinterpret_cast<const TCITEMA*>(lParam));
      t->items.insert(t->items.begin() + i, item);
      // The first tab becomes the selection by itself. Otherwise the same tab stays selected: with
      // cur 2, an insertion at 1 makes it 3.
      if (t->cur < 0) t->cur = t->focus = 0;
      else if (i <= t->cur) ++t->cur, t->focus = t->cur;
      Layout(*t);
      Repaint(*t);
      return i;
    }
    case TCM_DELETEITEM: {
      const int i = static_cast<int>(wParam);
      if (i < 0 || i >= count) return FALSE;
      t->items.erase(t->items.begin() + i);
      // Deleting the selected tab leaves none selected, with no neighbour taking over; deleting an
      // earlier one moves the index down with its tab.
      if (i == t->cur) t->cur = -1;
      else if (i < t->cur) --t->cur;
      t->focus = t->cur;
      Layout(*t);
      Repaint(*t);
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      t->items.clear();
      t->cur = t->focus = -1;
      Layout(*t);
      Repaint(*t);
      return TRUE;
    case TCM_GETITEMRECT: {
      const int i = static_cast<int>(wParam);
      if (i < 0 || i >= count || !lParam) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = t->items[static_cast<size_t>(i)].rect;
      return TRUE;
    }
    case TCM_GETCURSEL:
      return t->cur;
    case TCM_GETCURFOCUS:
      return t->focus;
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS: {
      const int old = t->cur;
      const int i = static_cast<int>(wParam);
      if (i < 0 || i >= count) return -1;
      t->cur = t->focus = i;
      Layout(*t);
      Repaint(*t);
      // The previous selection may itself be -1, so that answer to TCM_SETCURSEL does not by
      // itself mean a bad index.
      return message == TCM_SETCURSEL ? old : 0;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
      return info ? HitTest(*t, info->pt, &info->flags) : -1;
    }
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      // Both directions use the rows of the current layout and do not wrap the tabs anew for the
      // given width. With the tabs ending at 26, the display area (10, 50, 110, 150) becomes the
      // window (6, 20, 114, 154), and the other branch reverses it.
      const int top = TabsBottom(*t);
      if (wParam) {  // display area -> window rectangle
        r->left -= kTabFrame;
        r->right += kTabFrame;
        r->top -= top + kTabFrame;
        r->bottom += kTabFrame;
      } else {
        r->left += kTabFrame;
        r->right -= kTabFrame;
        r->top += top + kTabFrame;
        r->bottom -= kTabFrame;
      }
      return 0;
    }
    case TCM_SETITEMSIZE: {
      // While no size is fixed, the old size is the measured one: the first tab's width, or 0
      // without tabs, and the row height.
      const SIZE old = t->fixed.cx > 0 || t->fixed.cy > 0 ? t->fixed
                                                           : SIZE{t->items.empty() ? 0 : t->items[0].rect.right -
                                                                                               t->items[0].rect.left,
                                                                  t->rowHeight};
      t->fixed = SIZE{LOWORD(lParam), HIWORD(lParam)};
      // The width counts only if TCS_FIXEDWIDTH is set at this moment, whereas the height is taken
      // regardless. A zero returns that dimension to measuring.
      if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & TCS_FIXEDWIDTH)) t->fixed.cx = 0;
      Layout(*t);
      Repaint(*t);
      return MAKELPARAM(old.cx, old.cy);
    }
    case TCM_SETPADDING:
      t->padding = SIZE{LOWORD(lParam), HIWORD(lParam)};
      Layout(*t);
      Repaint(*t);
      return 0;
    case TCM_GETROWCOUNT:
      return t->rows;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// The frame reaches the right and bottom edges, so a change of either size has to redraw the whole
// control.
void RegisterTabClass() { RegisterControlClass(WC_TABCONTROL, &TabProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW); }

}  // namespace gk::controls
