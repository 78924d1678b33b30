/*
 * Implements a list box window class, on its own or as the list of a combo box. ListBoxProc
 * receives each message, finds the window's ListBox state and passes the work to small helpers:
 * Add, Insert and Delete change the items, UserMove applies user selections, SetTop scrolls, Paint
 * draws. Changes to the items or heights are followed by UpdateScroll and Repaint, so that the bar
 * and the picture match the state. Owner, Subject and OwnerType decide who is told and about which
 * window. Sorting and searching rest on the UTF-8 text order at the top.
 */
#include "platform/controls/listbox.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/rect.h"
#include "platform/controls/notifyparent.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/user/controlmsg.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/paint.h"
#include "platform/user/scrollbar.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowdc.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::controls {

// ---- the order of texts -------------------------------------------------------------

namespace {

// Reads one UTF-8 character at i and moves i past it; i must be inside s. A stray continuation
// byte, or a sequence that the end of the text cuts off, is taken as a single byte, so i always
// advances and reading stays within the text. The bytes C3 A9 give (0xC3 & 0x1F) << 6 | 0x29 =
// 0xE9.
char32_t Decode(std::string_view s, size_t& i) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (i + n > s.size()) n = 1;
  char32_t c = n == 1 ? b : (b & (0x7F >> n));
  for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += n;
  return c;
}

// Lower case for ASCII, Latin-1 and basic Cyrillic; other characters stay as they are. 0xD7 is the
// multiplication sign, which sits among the Latin-1 capitals but has no lower case. The block from
// 0x400 has its small letters 80 further on, so 0x401 becomes 0x451.
char32_t Fold(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// Hyphen and apostrophe do not count in the first pass of CompareListText, so "co-op" stands next
// to "coop".
bool Ignored(char32_t c) { return c == '-' || c == '\''; }

// Symbols, then digits, then letters; inside a class by the folded code point, with
// "ё" between "е" and "ж".
uint64_t Weight(char32_t c) {
  c = Fold(c);
  int cls = 2;
  if (c < 0x80 && !((c >= 'a' && c <= 'z'))) cls = (c >= '0' && c <= '9') ? 1 : 0;
  // Doubling the code points leaves a free odd number between neighbours. That is where 0x451
  // goes: 0x435 weighs 0x86A, 0x451 weighs 0x86B and 0x436 weighs 0x86C. The class sits at bit 40,
  // far above these values, and so decides first.
  uint64_t w = static_cast<uint64_t>(c) * 2;
  if (c == 0x451) w = 0x435 * 2 + 1;
  return (static_cast<uint64_t>(cls) << 40) | w;
}

}  // namespace

// Compares in up to three steps: the characters without the ignored marks, then the number of
// marks (fewer first, so "coop" comes before "co-op"), then the marks' places. Texts that differ
// only in case compare as equal, which leaves their order to the caller.
int CompareListText(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  int ignoredA = 0, ignoredB = 0;
  while (true) {
    char32_t ca = 0, cb = 0;
    bool haveA = false, haveB = false;
    while (i < a.size()) {
      ca = Decode(a, i);
      if (!Ignored(ca)) { haveA = true; break; }
      ++ignoredA;
    }
    while (j < b.size()) {
      cb = Decode(b, j);
      if (!Ignored(cb)) { haveB = true; break; }
      ++ignoredB;
    }
    // One text has run out of counted characters: the shorter comes first. If both have, the marks
    // decide below.
    if (!haveA || !haveB) {
      if (haveA != haveB) return haveA ? 1 : -1;
      break;
    }
    const uint64_t wa = Weight(ca), wb = Weight(cb);
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  if (ignoredA != ignoredB) return ignoredA < ignoredB ? -1 : 1;
  // Same letters and as many marks: where the marks stand decides.
  i = j = 0;
  // "c-oop" comes before "co-op": at the second character '-' is a symbol and 'o' a letter.
  while (i < a.size() && j < b.size()) {
    const uint64_t wa = Weight(Decode(a, i)), wb = Weight(Decode(b, j));
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  return 0;
}

// Ignores case but, unlike the sort order, counts hyphens and apostrophes. An empty prefix matches
// any text.
bool ListTextStartsWith(std::string_view text, std::string_view prefix) {
  size_t i = 0, j = 0;
  while (j < prefix.size()) {
    if (i >= text.size()) return false;
    if (Fold(Decode(text, i)) != Fold(Decode(prefix, j))) return false;
  }
  return true;
}

namespace {

constexpr int kWheelItems = 3;
constexpr uint64_t kTypeAheadMs = 1000;
constexpr UINT_PTR kDragTimer = 1;
constexpr UINT kDragInterval = 100;

struct Item {
  std::string text;
  // The caller's value for the item. In an owner-drawn list without LBS_HASSTRINGS it is the whole
  // content and text stays empty.
  ULONG_PTR data = 0;
  // Used by multiple-selection lists; a single-selection list keeps its choice in ListBox::cur.
  bool selected = false;
  int height = 0;  // variable lists
};

struct ListBox {
  HWND self = nullptr;
  // Set by AttachListToCombo. When it is not null, notifications go to the combo, and owner
  // messages go to the combo's parent.
  HWND combo = nullptr;
  bool dropDown = false;
  std::vector<Item> items;
  int cur = -1;     // the selection of a single list
  int caret = -1;   // the item with the focus rectangle
  int anchor = -1;  // where a Shift range starts
  // Index of the first item drawn. Change it through SetTop, or clamp it to MaxTop after items or
  // heights have changed.
  int top = 0;
  int itemHeight = 0;
  HFONT font = nullptr;
  bool focused = false;
  bool tracking = false;  // the left button is down on the list
  bool extendFromAnchor = false;
  // Set while SetScrollInfo runs. Showing or hiding the bar changes the client width and can send
  // WM_SIZE back into ListBoxProc, which would otherwise call UpdateScroll again from inside
  // itself.
  bool settingScroll = false;
  bool wantsBar = false;  // WS_VSCROLL at creation (the bit comes and goes with the bar)
  std::string typed;
  uint64_t typedAt = 0;
  // The last mouse position of a drag; the timer replays it while the mouse rests outside the
  // list.
  POINT dragPoint{};
};

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }
int Count(const ListBox& l) { return static_cast<int>(l.items.size()); }
bool Valid(const ListBox& l, int i) { return i >= 0 && i < Count(l); }
bool OwnerDrawn(DWORD style) { return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool Variable(DWORD style) { return (style & LBS_OWNERDRAWVARIABLE) != 0; }
// An owner-drawn list keeps texts only with LBS_HASSTRINGS; otherwise the lParam of an added item
// is stored as its data.
bool HasStrings(DWORD style) { return !OwnerDrawn(style) || (style & LBS_HASSTRINGS); }
bool Multiple(DWORD style) { return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool Extended(DWORD style) { return (style & LBS_EXTENDEDSEL) != 0; }

RECT Client(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

// Where the owner's messages go: the parent, or for a combo's list the combo's parent
// about the combo.
HWND Owner(const ListBox& l) { return l.combo ? GetParent(l.combo) : GetParent(l.self); }
HWND Subject(const ListBox& l) { return l.combo ? l.combo : l.self; }
UINT OwnerType(const ListBox& l) { return l.combo ? ODT_COMBOBOX : ODT_LISTBOX; }

// A combo hears every code, whatever the list's style; a plain list tells its parent only with
// LBS_NOTIFY.
void NotifyOwner(const ListBox& l, WORD code) {
  if (l.combo) {
    SendMessage(l.combo, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ControlId(l.self)), code),
                reinterpret_cast<LPARAM>(l.self));
    return;
  }
  if (Style(l.self) & LBS_NOTIFY) Notify(l.self, code);
}

int FontHeight(const ListBox& l) { return ControlFontHeight(l.self, l.font); }

// Tolerates an invalid index and a height of 0: both give the common itemHeight.
int HeightOf(const ListBox& l, int i) {
  if (Variable(Style(l.self)) && Valid(l, i) && l.items[static_cast<size_t>(i)].height > 0)
    return l.items[static_cast<size_t>(i)].height;
  return l.itemHeight;
}

// Asks the owner for the height of one item (all items of a fixed list when i is -1).
int Measure(const ListBox& l, int i, ULONG_PTR data) {
  MEASUREITEMSTRUCT m{};
  m.CtlType = OwnerType(l);
  m.CtlID = static_cast<UINT>(ControlId(Subject(l)));
  m.itemID = static_cast<UINT>(i < 0 ? 0 : i);
  m.itemWidth = static_cast<UINT>(Client(l.self).right);
  // Filled in beforehand, so an owner that leaves the structure untouched gets items of font
  // height. The answer is held to 1..255, which keeps later divisions and loops away from zero
  // heights.
  m.itemHeight = static_cast<UINT>(FontHeight(l));
  m.itemData = data;
  if (HWND owner = Owner(l)) SendMessage(owner, WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
  return std::clamp<int>(static_cast<int>(m.itemHeight), 1, 255);
}

// Whole items that fit from `from` down.
int RowsFrom(const ListBox& l, int from) {
  const int height = Client(l.self).bottom;
  if (!Variable(Style(l.self))) return std::max(1, height / std::max(1, l.itemHeight));
  int rows = 0, y = 0;
  for (int i = from; i < Count(l); ++i) {
    y += HeightOf(l, i);
    if (y > height) break;
    ++rows;
  }
  return std::max(1, rows);
}

// The highest top that still fills the box.
int MaxTop(const ListBox& l) {
  if (!Variable(Style(l.self))) return std::max(0, Count(l) - RowsFrom(l, 0));
  // Variable heights are added up from the last item backwards. With heights 20, 30, 40, 50 and a
  // box of 100, 50 + 40 fit and 30 more do not, so item 2 is the highest top. A last item taller
  // than the box is still allowed as top.
  const int height = Client(l.self).bottom;
  int y = 0, i = Count(l) - 1;
  for (; i >= 0; --i) {
    y += HeightOf(l, i);
    if (y > height) break;
  }
  return std::clamp(i + 1, 0, std::max(0, Count(l) - 1));
}

void UpdateScroll(ListBox& l) {
  const DWORD style = Style(l.self);
  if (!l.wantsBar || l.settingScroll) return;
  l.settingScroll = true;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((style & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
  si.nMin = 0;
  // Scroll ranges include nMax, and the largest position is nMax - nPage + 1. With 10 fixed items
  // and 6 rows that is 9 - 6 + 1 = 4, the same as MaxTop.
  si.nMax = std::max(0, Count(l) - 1);
  si.nPage = static_cast<UINT>(RowsFrom(l, l.top));
  if (Count(l) == 0) si.nMax = 0, si.nPage = 1;
  si.nPos = l.top;
  SetScrollInfo(l.self, SB_VERT, &si, TRUE);
  l.settingScroll = false;
}

// The common way to scroll: any value may be passed, as it is clamped here, and a call that
// changes nothing costs no repaint.
void SetTop(ListBox& l, int top) {
  top = std::clamp(top, 0, MaxTop(l));
  if (top == l.top) return;
  l.top = top;
  UpdateScroll(l);
  Repaint(l.self);
}

// Also works for items out of view: with top 5 and items of 16, item 2 starts at y = -48.
RECT ItemRect(const ListBox& l, int i) {
  const RECT c = Client(l.self);
  int y = 0;
  if (!Variable(Style(l.self))) {
    y = (i - l.top) * l.itemHeight;
  } else if (i >= l.top) {
    for (int k = l.top; k < i; ++k) y += HeightOf(l, k);
  } else {
    for (int k = i; k < l.top; ++k) y -= HeightOf(l, k);
  }
  return RECT{0, y, c.right, y + HeightOf(l, i)};
}

// The item at a client point; `outside` when the point is not on an item (the nearest
// one is answered then).
int ItemAt(const ListBox& l, POINT pt, bool* outside) {
  const RECT c = Client(l.self);
  *outside = pt.x < 0 || pt.x >= c.right || pt.y < 0 || pt.y >= c.bottom;
  if (Count(l) == 0) {
    *outside = true;
    return -1;
  }
  // Above the list the answer is the item just before the first visible one, so a drag that
  // selects it also scrolls the list up.
  if (pt.y < 0) return std::max(0, l.top - 1);
  int y = 0;
  for (int i = l.top; i < Count(l); ++i) {
    const int h = HeightOf(l, i);
    if (pt.y < y + h) {
      // The item cut by the lower edge belongs to the list only for points inside the client area.
      // For a point below it the loop ends, and the answer is the item after the last whole row,
      // which lets a drag scroll down.
      if (y + h > c.bottom && pt.y >= c.bottom) break;
      return i;
    }
    y += h;
  }
  *outside = true;
  return std::min(Count(l) - 1, l.top + RowsFrom(l, l.top));
}

// Scrolls no further than needed: an item above becomes the first, an item below the last whole
// one. With 6 fixed rows, item 10 gives top 5. For variable heights top moves down one by one
// until the item fits.
void EnsureVisible(ListBox& l, int i) {
  if (!Valid(l, i)) return;
  if (i < l.top) {
    SetTop(l, i);
    return;
  }
  const int rows = RowsFrom(l, l.top);
  if (i >= l.top + rows) {
    if (!Variable(Style(l.self))) {
      SetTop(l, i - rows + 1);
    } else {
      int top = l.top;
      while (top < i && i >= top + RowsFrom(l, top)) ++top;
      SetTop(l, top);
    }
  }
}

bool IsSelected(const ListBox& l, int i) {
  if (!Valid(l, i)) return false;
  return Multiple(Style(l.self)) ? l.items[static_cast<size_t>(i)].selected : i == l.cur;
}

// ---- painting -----------------------------------------------------------------------

HBRUSH Colours(const ListBox& l, HDC dc) {
  HWND owner = Owner(l);
  HBRUSH brush = nullptr;
  if (owner)
    brush = reinterpret_cast<HBRUSH>(SendMessage(owner, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                                 reinterpret_cast<LPARAM>(Subject(l))));
  if (!brush)
    brush = reinterpret_cast<HBRUSH>(DefWindowProc(l.self, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                                   reinterpret_cast<LPARAM>(l.self)));
  return brush;
}

// The owner is told the item's state but has to show it itself: no highlight or focus rectangle is
// added here.
void DrawOwnerItem(const ListBox& l, HDC dc, int i, const RECT& r, UINT action) {
  DRAWITEMSTRUCT d{};
  d.CtlType = OwnerType(l);
  d.CtlID = static_cast<UINT>(ControlId(Subject(l)));
  d.itemID = static_cast<UINT>(i);
  d.itemAction = action;
  if (IsSelected(l, i)) d.itemState |= ODS_SELECTED;
  if (l.focused && i == l.caret) d.itemState |= ODS_FOCUS;
  if (!IsWindowEnabled(Subject(l))) d.itemState |= ODS_DISABLED;
  d.hwndItem = Subject(l);
  d.hDC = dc;
  d.rcItem = r;
  d.itemData = Valid(l, i) ? l.items[static_cast<size_t>(i)].data : 0;
  if (HWND owner = Owner(l)) SendMessage(owner, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
}

void Paint(ListBox& l, HDC dc) {
  // Font, colours and background mode are changed below, some of them by the owner; RestoreDC at
  // the end takes all of that back.
  const int saved = SaveDC(dc);
  const RECT client = Client(l.self);
  HBRUSH background = Colours(l, dc);
  const COLORREF text = GetTextColor(dc);
  FillRect(dc, &client, background);
  SelectObject(dc, ControlFontOr(l.font));
  SetBkMode(dc, TRANSPARENT);
  const DWORD style = Style(l.self);
  const bool enabled = IsWindowEnabled(Subject(l)) != FALSE;
  // The last item may be cut by the lower edge; drawing stops at the first one that lies wholly
  // below it.
  for (int i = l.top; i < Count(l); ++i) {
    const RECT r = ItemRect(l, i);
    if (r.top >= client.bottom) break;
    if (OwnerDrawn(style)) {
      DrawOwnerItem(l, dc, i, r, ODA_DRAWENTIRE);
      continue;
    }
    const bool selected = IsSelected(l, i);
    if (selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, !enabled ? GetSysColor(COLOR_GRAYTEXT) : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    RECT t{r.left + 2, r.top, r.right - 2, r.bottom};
    const std::string& s = l.items[static_cast<size_t>(i)].text;
    DrawText(dc, s.c_str(), static_cast<int>(s.size()), &t,
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | ((style & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
    if (l.focused && i == l.caret && !l.combo) DrawFocusRect(dc, &r);
  }
  if (OwnerDrawn(style) && Count(l) == 0 && l.focused) {
    // An empty owner-drawn list shows its focus through the owner too.
    RECT r{0, 0, client.right, l.itemHeight};
    DRAWITEMSTRUCT d{};
    d.CtlType = OwnerType(l);
    d.CtlID = static_cast<UINT>(ControlId(Subject(l)));
    d.itemID = static_cast<UINT>(-1);
    d.itemAction = ODA_FOCUS;
    d.itemState = ODS_FOCUS;
    d.hwndItem = Subject(l);
    d.hDC = dc;
    d.rcItem = r;
    if (HWND owner = Owner(l)) SendMessage(owner, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
  }
  RestoreDC(dc, saved);
}

// ---- contents -----------------------------------------------------------------------

int Compare(const ListBox& l, const Item& a, int indexA, const Item& b, int indexB) {
  const DWORD style = Style(l.self);
  if (HasStrings(style)) return CompareListText(a.text, b.text);
  COMPAREITEMSTRUCT c{};
  c.CtlType = OwnerType(l);
  c.CtlID = static_cast<UINT>(ControlId(Subject(l)));
  c.hwndItem = Subject(l);
  c.itemID1 = static_cast<UINT>(indexA);
  c.itemData1 = a.data;
  c.itemID2 = static_cast<UINT>(indexB);
  c.itemData2 = b.data;
  HWND owner = Owner(l);
  return owner ? static_cast<int>(SendMessage(owner, WM_COMPAREITEM, c.CtlID, reinterpret_cast<LPARAM>(&c))) : 0;
}

Item MakeItem(const ListBox& l, LPARAM lParam) {
  Item item;
  if (HasStrings(Style(l.self))) {
    if (lParam) item.text = reinterpret_cast<const char*>(lParam);
  } else {
    item.data = static_cast<ULONG_PTR>(lParam);
  }
  return item;
}

LRESULT Insert(ListBox& l, int at, Item item) {
  const DWORD style = Style(l.self);
  // An index out of range, such as -1, appends.
  if (at < 0 || at > Count(l)) at = Count(l);
  // The owner is asked before the item is in the list, so the index it sees is the one the item is
  // about to get.
  if (Variable(style)) item.height = Measure(l, at, item.data);
  l.items.insert(l.items.begin() + at, std::move(item));
  // Keeps the marks on the same items. A mark of -1 stays -1, because `at` is never negative here.
  if (l.cur >= at) ++l.cur;
  if (l.caret >= at) ++l.caret;
  if (l.anchor >= at) ++l.anchor;
  UpdateScroll(l);
  Repaint(l.self);
  return at;
}

LRESULT Add(ListBox& l, LPARAM lParam) {
  Item item = MakeItem(l, lParam);
  int at = Count(l);
  if (Style(l.self) & LBS_SORT) {
    // After the items that do not come later.
    int lo = 0, hi = Count(l);
    // Binary search for the end of the equal items, so that equals keep the order in which they
    // were added. Adding "b" to b, b, d looks at index 1, then 2, and inserts at 2. It relies on
    // the list being in order already, which LB_INSERTSTRING does not look after.
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (Compare(l, l.items[static_cast<size_t>(mid)], mid, item, -1) <= 0) lo = mid + 1;
      else hi = mid;
    }
    at = lo;
  }
  return Insert(l, at, std::move(item));
}

void TellDeleted(const ListBox& l, int i) {
  const DWORD style = Style(l.self);
  // A plain list reports just the items that carry a non-zero value; an owner-drawn one reports
  // each item.
  if (!OwnerDrawn(style) && !l.items[static_cast<size_t>(i)].data) return;
  DELETEITEMSTRUCT d{};
  d.CtlType = OwnerType(l);
  d.CtlID = static_cast<UINT>(ControlId(Subject(l)));
  d.itemID = static_cast<UINT>(i);
  d.hwndItem = Subject(l);
  d.itemData = l.items[static_cast<size_t>(i)].data;
  if (HWND owner = Owner(l)) SendMessage(owner, WM_DELETEITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
}

LRESULT Delete(ListBox& l, int i) {
  if (!Valid(l, i)) return LB_ERR;
  // Must come before the erase, since the message carries the item's index and data.
  TellDeleted(l, i);
  l.items.erase(l.items.begin() + i);
  // A mark on the deleted item is dropped, and marks behind it move up by one.
  auto shift = [&](int& v) {
    if (v == i) v = -1;
    else if (v > i) --v;
  };
  shift(l.cur);
  shift(l.anchor);
  // The caret, unlike the selection, survives: it stays at its index, now the next item, or moves
  // up if the last item was deleted. With 5 items and the caret on 4, deleting 4 leaves it on 3;
  // deleting a sole item leaves -1.
  if (l.caret > i || (l.caret == i && l.caret >= Count(l))) --l.caret;
  l.top = std::clamp(l.top, 0, MaxTop(l));
  UpdateScroll(l);
  Repaint(l.self);
  return Count(l);
}

void Reset(ListBox& l) {
  for (int i = 0; i < Count(l); ++i) TellDeleted(l, i);
  l.items.clear();
  l.cur = l.caret = l.anchor = -1;
  l.top = 0;
  UpdateScroll(l);
  Repaint(l.self);
}

// Looks at each item once, beginning behind `after` and going round, so `after` itself comes last.
// With 5 items and `after` 3 the order is 4, 0, 1, 2, 3. A value out of range starts at 0. In a
// list without strings the pointer value itself is compared with the item data.
int Find(const ListBox& l, int after, const char* text, bool exact) {
  if (!text || Count(l) == 0) return static_cast<int>(LB_ERR);
  const DWORD style = Style(l.self);
  const int n = Count(l);
  const int start = (after < 0 || after >= n) ? 0 : after + 1;
  for (int k = 0; k < n; ++k) {
    const int i = (start + k) % n;
    const Item& item = l.items[static_cast<size_t>(i)];
    if (!HasStrings(style)) {
      if (item.data == static_cast<ULONG_PTR>(reinterpret_cast<LONG_PTR>(text))) return i;
      continue;
    }
    // Two texts that each start with the other are equal apart from case; that is the exact match.
    if (ListTextStartsWith(item.text, text) && (!exact || ListTextStartsWith(text, item.text)))
      return i;
  }
  return static_cast<int>(LB_ERR);
}

// ---- selection ----------------------------------------------------------------------

void SetCaret(ListBox& l, int i) {
  if (l.caret == i) return;
  l.caret = i;
  Repaint(l.self);
}

// With -1 it clears the selection of all items.
void SelectOnly(ListBox& l, int i) {
  for (Item& item : l.items) item.selected = false;
  if (Valid(l, i)) l.items[static_cast<size_t>(i)].selected = true;
}

void SelectRange(ListBox& l, int a, int b, bool on) {
  if (a > b) std::swap(a, b);
  for (int i = std::max(0, a); i <= b && i < Count(l); ++i) l.items[static_cast<size_t>(i)].selected = on;
}

// A snapshot that UserMove takes before and after a move, to tell whether anything was really
// changed.
std::vector<bool> Selection(const ListBox& l) {
  std::vector<bool> s(l.items.size());
  for (size_t i = 0; i < s.size(); ++i) s[i] = IsSelected(l, static_cast<int>(i));
  return s;
}

// The user moved to item i: keys with the modifiers given, or the mouse.
void UserMove(ListBox& l, int i, bool shift, bool ctrl, bool toggle) {
  if (!Valid(l, i)) return;
  const DWORD style = Style(l.self);
  if (style & LBS_NOSEL) {
    SetCaret(l, i);
    EnsureVisible(l, i);
    return;
  }
  // LBN_SELCHANGE depends on this copy: moving onto the item that is already selected sends
  // nothing.
  const std::vector<bool> before = Selection(l);
  if (!Multiple(style)) {
    l.cur = i;
  } else if (!Extended(style)) {
    if (toggle) l.items[static_cast<size_t>(i)].selected = !l.items[static_cast<size_t>(i)].selected;
  } else if (shift) {
    // A Shift range runs from the anchor, which stays in place. With the anchor on 3, moving to 6
    // selects 3 to 6, and moving back to 5 leaves 3 to 5, because the old selection is cleared
    // first. With Ctrl the earlier selection is kept as well.
    if (!Valid(l, l.anchor)) l.anchor = i;
    if (!ctrl) SelectOnly(l, -1);
    SelectRange(l, l.anchor, i, true);
  } else if (ctrl) {
    // Ctrl without `toggle` moves just the caret.
    if (toggle) {
      l.items[static_cast<size_t>(i)].selected = !l.items[static_cast<size_t>(i)].selected;
      l.anchor = i;
    }
  } else {
    SelectOnly(l, i);
    l.anchor = i;
  }
  l.caret = i;
  EnsureVisible(l, i);
  Repaint(l.self);
  if (Selection(l) != before && !(l.combo && l.dropDown && l.tracking)) NotifyOwner(l, LBN_SELCHANGE);
}

bool Down(UINT vk) { return GetKeyState(static_cast<int>(vk)) < 0; }

void Key(ListBox& l, WPARAM vk) {
  const int n = Count(l);
  if (n == 0) return;
  const int from = l.caret < 0 ? (l.cur < 0 ? 0 : l.cur) : l.caret;
  // One row less than the box shows, so an item of the old page stays visible: 6 rows move by 5.
  const int page = std::max(1, RowsFrom(l, l.top) - 1);
  int to = from;
  switch (vk) {
    case VK_UP: to = l.caret < 0 ? 0 : from - 1; break;
    case VK_DOWN: to = l.caret < 0 ? 0 : from + 1; break;
    case VK_PRIOR: to = from - page; break;
    case VK_NEXT: to = from + page; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_SPACE: {
      const DWORD style = Style(l.self);
      // Space acts on the caret item: it toggles with LBS_MULTIPLESEL or with Ctrl, and otherwise
      // makes it the single selected one in an extended list.
      if (Multiple(style) && Valid(l, l.caret)) UserMove(l, l.caret, false, Extended(style) && Down(VK_CONTROL), true);
      return;
    }
    default: return;
  }
  to = std::clamp(to, 0, n - 1);
  const DWORD style = Style(l.self);
  // With LBS_MULTIPLESEL the movement keys leave the selection alone, as Ctrl does in an extended
  // list; Space then selects.
  if (Multiple(style) && !Extended(style)) {
    SetCaret(l, to);
    EnsureVisible(l, to);
    return;
  }
  if (Extended(style) && Down(VK_CONTROL) && !Down(VK_SHIFT)) {
    SetCaret(l, to);
    EnsureVisible(l, to);
    return;
  }
  UserMove(l, to, Down(VK_SHIFT), Down(VK_CONTROL), false);
}

void TypeAhead(ListBox& l, char32_t c) {
  if (!HasStrings(Style(l.self)) || Count(l) == 0 || c < 0x20) return;
  const uint64_t now = gk::user::TimerClockNow();
  // A pause of more than a second starts a new word.
  if (now - l.typedAt > kTypeAheadMs) l.typed.clear();
  l.typedAt = now;
  std::string one;
  // The typed prefix is kept as UTF-8 like the item texts, so the character is encoded again here.
  if (c < 0x80) one += static_cast<char>(c);
  else if (c < 0x800) one += static_cast<char>(0xC0 | (c >> 6)), one += static_cast<char>(0x80 | (c & 0x3F));
  else
    one += static_cast<char>(0xE0 | (c >> 12)), one += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
        one += static_cast<char>(0x80 | (c & 0x3F));
  l.typed += one;
  const int from = l.caret < 0 ? -1 : l.caret;
  // A longer prefix may stay on the current item; one character goes on to the next.
  int found = -1;
  // With "apple", "apricot", "avocado" and the caret on "apple", typing "a" goes on to "apricot".
  // A "p" soon after makes "ap", which "apricot" still matches, so the caret stays.
  if (l.typed.size() > one.size() && Valid(l, from) &&
      ListTextStartsWith(l.items[static_cast<size_t>(from)].text, l.typed))
    found = from;
  if (found < 0) found = Find(l, from, l.typed.c_str(), false);
  // No item has the longer prefix: the last character alone starts a new search, so a repeated
  // letter steps through the items that begin with it.
  if (found < 0 && l.typed != one) {
    l.typed = one;
    found = Find(l, from, l.typed.c_str(), false);
  }
  if (found >= 0) UserMove(l, found, false, false, false);
}

void MouseDown(ListBox& l, POINT pt, bool twice) {
  bool outside = false;
  const int i = ItemAt(l, pt, &outside);
  // A simple combo box's list passes the focus to its box (and the box to its edit),
  // unless the box or its edit has it already.
  if (!l.combo) {
    TakeFocus(l.self);
  } else {
    HWND focus = GetFocus();
    if (focus != l.combo && (!focus || GetParent(focus) != l.combo)) TakeFocus(l.combo);
  }
  // The first press has already made the selection, so the second one only reports the
  // double-click, and no drag begins.
  if (twice) {
    if (!outside) NotifyOwner(l, LBN_DBLCLK);
    return;
  }
  if (i < 0 || outside) return;
  l.tracking = true;
  Capture(l.self);
  const DWORD style = Style(l.self);
  const bool shift = Down(VK_SHIFT), ctrl = Down(VK_CONTROL);
  // A drag in an extended list selects from the anchor, so the anchor is set where the button goes
  // down, unless Shift continues an older range.
  if (Extended(style) && !shift) l.anchor = i;
  // A click toggles with LBS_MULTIPLESEL, and with Ctrl in an extended list.
  UserMove(l, i, shift, ctrl, Multiple(style) && (ctrl || !Extended(style)));
}

void MouseMove(ListBox& l, POINT pt) {
  bool outside = false;
  const int i = ItemAt(l, pt, &outside);
  // In a drop-down list the highlight follows the mouse without a button and without telling the
  // combo; the choice is reported on release.
  if (l.dropDown) {
    if (!outside && i >= 0 && i != l.cur) {
      l.cur = l.caret = i;
      Repaint(l.self);
    }
    return;
  }
  if (!l.tracking || i < 0) return;
  l.dragPoint = pt;
  const DWORD style = Style(l.self);
  if (Multiple(style) && !Extended(style)) {
    SetCaret(l, i);
  } else {
    UserMove(l, i, Extended(style), false, false);
  }
  // While the mouse rests outside no further moves arrive, so a timer keeps the scrolling going.
  // Setting it again under the same id restarts it and does not add a second one.
  if (outside) SetTimer(l.self, kDragTimer, kDragInterval, nullptr);
}

void EndTracking(ListBox& l) {
  if (!l.tracking) return;
  // Cleared before the capture is released, because the release can bring WM_CAPTURECHANGED, which
  // looks at this flag.
  l.tracking = false;
  KillTimer(l.self, kDragTimer);
  ReleaseCaptureOf(l.self);
}

}  // namespace

// From here on the list speaks for the combo. `dropDown` also changes the mouse handling: hovering
// highlights, and a release over an item chooses it.
void AttachListToCombo(HWND list, HWND combo, bool dropDown) {
  auto* l = StateOf<ListBox>(list);
  if (!l) return;
  l->combo = combo;
  l->dropDown = dropDown;
}

int ListItemHeight(HWND list, int index) {
  auto* l = StateOf<ListBox>(list);
  return l ? HeightOf(*l, index) : 0;
}

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ListBox* l = ControlState<ListBox>(hwnd, message);
  // Without state there is nothing to work on, and WM_NCCREATE needs the default handling too.
  // Below this line `l` is not null.
  if (!l || message == WM_NCCREATE) return DefWindowProc(hwnd, message, wParam, lParam);
  const DWORD style = Style(hwnd);
  const int n = Count(*l);
  switch (message) {
    case WM_CREATE:
      l->wantsBar = (style & WS_VSCROLL) != 0;
      // A fixed owner-drawn list asks its owner once, here. In a variable list this is the
      // fallback, and Insert measures the single items.
      l->itemHeight = (style & LBS_OWNERDRAWFIXED) ? Measure(*l, -1, 0) : FontHeight(*l);
      if (Multiple(style)) l->caret = -1;
      UpdateScroll(*l);
      return 0;
    case WM_SIZE:
      // Shrinks the window so that no item is cut: 100 pixels with items of 16 leave 4 over, and
      // the window becomes 4 lower. SetWindowPos brings another WM_SIZE with nothing left over,
      // which does the clamping and the scroll bar, hence the early return. A box not higher than
      // one item keeps its size.
      if (!l->settingScroll && !(style & LBS_NOINTEGRALHEIGHT) && !Variable(style) && !l->combo) {
        const RECT c = Client(hwnd);
        const int extra = c.bottom % std::max(1, l->itemHeight);
        if (extra > 0 && c.bottom > l->itemHeight) {
          RECT w{};
          GetWindowRect(hwnd, &w);
          SetWindowPos(hwnd, nullptr, 0, 0, w.right - w.left, w.bottom - w.top - extra,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
          return 0;
        }
      }
      l->top = std::clamp(l->top, 0, MaxTop(*l));
      UpdateScroll(*l);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      if (HDC dc = BeginPaint(hwnd, &ps)) Paint(*l, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(*l, reinterpret_cast<HDC>(wParam));
      return 0;
    // Paint fills the whole client area itself; erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      l->font = reinterpret_cast<HFONT>(wParam);
      // An owner-drawn list keeps the height its owner gave.
      if (!OwnerDrawn(style)) l->itemHeight = FontHeight(*l);
      UpdateScroll(*l);
      if (LOWORD(static_cast<DWORD_PTR>(lParam))) Repaint(hwnd);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(l->font);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      l->focused = true;
      // Gives the focus rectangle and the first arrow key a place to start from: the selected
      // item.
      if (l->caret < 0 && !Multiple(style)) l->caret = l->cur;
      Repaint(hwnd);
      NotifyOwner(*l, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      EndTracking(*l);
      l->focused = false;
      Repaint(hwnd);
      NotifyOwner(*l, LBN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      Repaint(hwnd);
      return 0;
    case WM_MOUSEACTIVATE:
      // An open list must not take the activation from the window that the combo is in.
      if (l->dropDown) return MA_NOACTIVATE;
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (l->dropDown) {
        bool outside = false;
        ItemAt(*l, pt, &outside);
        // A press beside the open list cancels it. The point goes along in screen coordinates,
        // since the combo cannot read the list's client coordinates.
        if (outside) {
          POINT screen = pt;
          ClientToScreen(hwnd, &screen);
          SendMessage(l->combo, WM_COMMAND, MAKEWPARAM(0, kListCancelled), MAKELPARAM(screen.x, screen.y));
          return 0;
        }
        l->tracking = true;
        MouseMove(*l, pt);
        return 0;
      }
      MouseDown(*l, pt, message == WM_LBUTTONDBLCLK);
      return 0;
    }
    case WM_MOUSEMOVE:
      MouseMove(*l, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_LBUTTONUP: {
      if (l->dropDown) {
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        bool outside = false;
        const int i = ItemAt(*l, pt, &outside);
        l->tracking = false;
        // A release over an item chooses it, also at the end of a drag from the box.
        if (!outside && i >= 0) {
          l->cur = l->caret = i;
          SendMessage(l->combo, WM_COMMAND, MAKEWPARAM(0, kListChosen), reinterpret_cast<LPARAM>(hwnd));
        }
        return 0;
      }
      EndTracking(*l);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // The visibility test keeps a list that is already hidden from reporting a cancel. The -1
      // stands in the place of the screen point that a press outside sends.
      if (l->dropDown && reinterpret_cast<HWND>(lParam) != hwnd && IsWindowVisible(hwnd)) {
        // An open list that loses the mouse is cancelled.
        l->tracking = false;
        SendMessage(l->combo, WM_COMMAND, MAKEWPARAM(0, kListCancelled), -1);
        return 0;
      }
      if (!l->dropDown && l->tracking && reinterpret_cast<HWND>(lParam) != hwnd) {
        l->tracking = false;
        KillTimer(hwnd, kDragTimer);
      }
      return 0;
    case WM_TIMER:
      if (wParam == kDragTimer && l->tracking) {
        const RECT c = Client(hwnd);
        if (l->dragPoint.y < 0) SetTop(*l, l->top - 1);
        else if (l->dragPoint.y >= c.bottom) SetTop(*l, l->top + 1);
        else KillTimer(hwnd, kDragTimer);
        // After the scroll the same point lies over another item, so the drag goes on as if the
        // mouse had moved.
        MouseMove(*l, l->dragPoint);
      }
      return 0;
    case WM_MOUSEWHEEL: {
      const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      // A positive delta means up, hence the minus. A delta of -240 is -2 notches and raises top
      // by 6.
      if (notches != 0) SetTop(*l, l->top - notches * kWheelItems);
      return 0;
    }
    case WM_VSCROLL: {
      const int rows = RowsFrom(*l, l->top);
      switch (LOWORD(wParam)) {
        case SB_LINEUP: SetTop(*l, l->top - 1); break;
        case SB_LINEDOWN: SetTop(*l, l->top + 1); break;
        case SB_PAGEUP: SetTop(*l, l->top - std::max(1, rows - 1)); break;
        case SB_PAGEDOWN: SetTop(*l, l->top + std::max(1, rows - 1)); break;
        case SB_TOP: SetTop(*l, 0); break;
        // n is beyond the last valid top; SetTop brings it back to MaxTop.
        case SB_BOTTOM: SetTop(*l, n); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
          // The thumb position in wParam has only 16 bits, so the full value is fetched from the
          // scroll bar.
          SCROLLINFO si{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
          GetScrollInfo(hwnd, SB_VERT, &si);
          SetTop(*l, si.nTrackPos);
          break;
        }
      }
      return 0;
    }
    case WM_KEYDOWN:
      Key(*l, wParam);
      return 0;
    case WM_CHAR:
      TypeAhead(*l, static_cast<char32_t>(wParam));
      return 0;

    case LB_ADDSTRING: return Add(*l, lParam);
    case LB_INSERTSTRING: return Insert(*l, static_cast<int>(wParam), MakeItem(*l, lParam));
    case LB_DELETESTRING: return Delete(*l, static_cast<int>(wParam));
    case LB_RESETCONTENT: Reset(*l); return 0;
    case LB_GETCOUNT: return n;
    case LB_GETTEXT: {
      const int i = static_cast<int>(wParam);
      if (!Valid(*l, i) || !lParam) return LB_ERR;
      const Item& item = l->items[static_cast<size_t>(i)];
      if (!HasStrings(style)) {
        std::memcpy(reinterpret_cast<void*>(lParam), &item.data, sizeof item.data);
        return sizeof item.data;
      }
      // The message carries no buffer size: the caller must have room for the LB_GETTEXTLEN answer
      // plus the closing zero. A list without strings writes the item's data value instead.
      std::memcpy(reinterpret_cast<char*>(lParam), item.text.c_str(), item.text.size() + 1);
      return static_cast<LRESULT>(item.text.size());
    }
    case LB_GETTEXTLEN: {
      const int i = static_cast<int>(wParam);
      if (!Valid(*l, i)) return LB_ERR;
      return HasStrings(style) ? static_cast<LRESULT>(l->items[static_cast<size_t>(i)].text.size())
                               : static_cast<LRESULT>(sizeof(ULONG_PTR));
    }
    // Sends no LBN_SELCHANGE, as the notification is for moves by the user. Clearing leaves the
    // caret where it is.
    case LB_SETCURSEL: {
      if (Multiple(style)) return LB_ERR;
      const int i = static_cast<int>(wParam);
      if (!Valid(*l, i)) {
        l->cur = -1;
        Repaint(hwnd);
        return LB_ERR;  // also for -1, which clears the selection
      }
      l->cur = l->caret = i;
      EnsureVisible(*l, i);
      Repaint(hwnd);
      return i;
    }
    case LB_GETCURSEL:
      if (Multiple(style)) return l->caret;
      return l->cur;
    // Here the index is in lParam and wParam says on or off. The -1 form leaves caret and anchor
    // alone, while a single index moves both.
    case LB_SETSEL: {
      if (!Multiple(style)) return LB_ERR;
      const int i = static_cast<int>(lParam);
      if (i == -1) {
        SelectRange(*l, 0, n - 1, wParam != 0);
      } else {
        if (!Valid(*l, i)) return LB_ERR;
        l->items[static_cast<size_t>(i)].selected = wParam != 0;
        l->caret = l->anchor = i;
        EnsureVisible(*l, i);
      }
      Repaint(hwnd);
      return LB_OKAY;
    }
    case LB_SELITEMRANGE: {
      if (!Multiple(style)) return LB_ERR;
      // First and last index share lParam, 16 bits each, and may come in either order; SelectRange
      // cuts them to the list.
      SelectRange(*l, LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)), wParam != 0);
      Repaint(hwnd);
      return LB_OKAY;
    }
    case LB_GETSEL: {
      const int i = static_cast<int>(wParam);
      if (!Valid(*l, i)) return LB_ERR;
      return IsSelected(*l, i) ? 1 : 0;
    }
    case LB_GETSELCOUNT: {
      if (!Multiple(style)) return LB_ERR;
      return std::count_if(l->items.begin(), l->items.end(), [](const Item& item) { return item.selected; });
    }
    case LB_GETSELITEMS: {
      if (!Multiple(style) || !lParam) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lParam);
      const int room = static_cast<int>(wParam);
      int k = 0;
      for (int i = 0; i < n && k < room; ++i)
        if (l->items[static_cast<size_t>(i)].selected) out[k++] = i;
      return k;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return Find(*l, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      const int i = Find(*l, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), false);
      if (i < 0) return LB_ERR;
      // In a multiple-selection list the found item is added to the selection and the others stay
      // selected.
      if (Multiple(style)) {
        l->items[static_cast<size_t>(i)].selected = true;
        l->caret = i;
      } else {
        l->cur = l->caret = i;
      }
      EnsureVisible(*l, i);
      Repaint(hwnd);
      return i;
    }
    case LB_GETITEMDATA: {
      const int i = static_cast<int>(wParam);
      return Valid(*l, i) ? static_cast<LRESULT>(l->items[static_cast<size_t>(i)].data) : LB_ERR;
    }
    case LB_SETITEMDATA: {
      const int i = static_cast<int>(wParam);
      if (!Valid(*l, i)) return LB_ERR;
      l->items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(lParam);
      return TRUE;
    }
    case LB_GETTOPINDEX: return l->top;
    case LB_SETTOPINDEX: {
      const int i = static_cast<int>(wParam);
      // Index 0 is accepted for an empty list too.
      if (!Valid(*l, i) && !(n == 0 && i == 0)) return LB_ERR;
      SetTop(*l, i);
      return LB_OKAY;
    }
    case LB_GETITEMRECT: {
      const int i = static_cast<int>(wParam);
      if (!lParam || (!Valid(*l, i) && !(i == 0 && n == 0))) return LB_ERR;
      *reinterpret_cast<RECT*>(lParam) = ItemRect(*l, i);
      return 1;
    }
    case LB_ITEMFROMPOINT: {
      bool outside = false;
      const int i = ItemAt(*l, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &outside);
      // The index goes into the low word, so -1 for an empty list is turned into 0, with the high
      // word 1 to mark it as outside.
      return MAKELONG(static_cast<WORD>(i < 0 ? 0 : i), outside ? 1 : 0);
    }
    case LB_SETITEMHEIGHT: {
      const int h = LOWORD(static_cast<DWORD_PTR>(lParam));
      // The same range that Measure keeps for the owner's answers.
      if (h < 1 || h > 255) return LB_ERR;
      if (Variable(style)) {
        const int i = static_cast<int>(wParam);
        if (!Valid(*l, i)) return LB_ERR;
        l->items[static_cast<size_t>(i)].height = h;
      } else {
        l->itemHeight = h;
      }
      // Taller items lower MaxTop's row count and smaller ones raise it, so the old top may no
      // longer be allowed.
      l->top = std::clamp(l->top, 0, MaxTop(*l));
      UpdateScroll(*l);
      Repaint(hwnd);
      return LB_OKAY;
    }
    case LB_GETITEMHEIGHT: return HeightOf(*l, static_cast<int>(wParam));
    case LB_GETCARETINDEX: return l->caret;
    case LB_SETCARETINDEX: {
      const int i = static_cast<int>(wParam);
      if (!Valid(*l, i)) return LB_ERR;
      SetCaret(*l, i);
      EnsureVisible(*l, i);
      return LB_OKAY;
    }
    case LB_GETANCHORINDEX: return l->anchor;
    case LB_SETANCHORINDEX: {
      const int i = static_cast<int>(wParam);
      if (!Valid(*l, i)) return LB_ERR;
      l->anchor = i;
      return LB_OKAY;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void RegisterListBoxClass() {
  // Repeated calls, also from several threads, register the class once.
  static std::once_flag once;
  std::call_once(once, [] { RegisterControlClass(WC_LISTBOX, ListBoxProc, CS_DBLCLKS); });
}

}  // namespace gk::controls
