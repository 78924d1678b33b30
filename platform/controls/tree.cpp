/*
 * Implements the tree view control as a window procedure over one state object per window. Items
 * live in a map keyed by handle and link to each other by raw pointers. What is on screen is a
 * flat list of rows, built afresh from the expanded items whenever painting, hit testing, keys or
 * scrolling need it, and the scroll position is an index into that list. Mouse, keys and messages
 * from the parent end in the same few change routines, which notify the parent before and after
 * and may be refused. Whatever changes the number of rows has to clamp the scroll position again.
 */
#include "platform/controls/tree.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/rect.h"
#include "platform/controls/imagelist.h"
#include "platform/controls/notifyparent.h"
#include "platform/controls/typeahead.h"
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
#include "platform/user/screen.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"

namespace gk::controls {
namespace {

// The dialog keyboard code sends this message to learn which keys a control wants for itself.
constexpr UINT kGetDlgCode = 0x0087;
// Inside a dialog this answer lets the arrows reach Key and typed letters reach FindTyped, instead
// of moving the focus or picking a mnemonic.
constexpr LRESULT kWantArrowsAndChars = 0x0001 | 0x0080;

// Handles are unique in the process, so one of a deleted item names nothing later.
std::atomic<ULONG_PTR> g_nextHandle{1};

// One node. The pointers do not own: the map in Tree does, and DeleteOne takes a node out of its
// parent's kids before freeing it. The order of kids is the order on screen. The selected bit in
// state mirrors Tree::selected, so the two have to change together.
struct Item {
  HTREEITEM handle = nullptr;
  Item* parent = nullptr;
  std::vector<Item*> kids;
  std::string text;
  bool textCallback = false;
  int image = 0, selectedImage = 0;
  // Counts only while kids is empty, so a parent can promise children and insert them when the
  // item is first expanded.
  int children = 0;  // the cChildren given; I_CHILDRENCALLBACK asks the parent
  UINT state = 0;
  LPARAM lParam = 0;
};

// State of one window. The root is a hidden node outside the map, with a null handle and a null
// parent; walks up the tree stop at it.
struct Tree {
  HWND self = nullptr;
  Item root;
  std::map<HTREEITEM, std::unique_ptr<Item>> items;
  Item* selected = nullptr;
  // An index into the list from Visible, not a pixel offset. It goes stale when rows vanish, hence
  // the ClampTop calls after a collapse, a deletion or a resize.
  int top = 0;  // the first visible row shown
  int indent = 19;
  int itemHeight = 0;  // 0: from the font and the pictures
  // The picture lists and the font stay the property of whoever set them; nothing here destroys
  // them.
  HIMAGELIST images = nullptr;
  HIMAGELIST stateImages = nullptr;
  HFONT font = nullptr;
  TypeAhead typed;
};

DWORD Style(const Tree& t) { return static_cast<DWORD>(GetWindowLongPtr(t.self, GWL_STYLE)); }

// Finds the node for a handle, or null if it names none. Handles are numbered from 1, so a null
// handle is never found. TVI_ROOT gives the hidden root, which Insert needs as a parent.
Item* Lookup(Tree& t, HTREEITEM handle) {
  if (handle == TVI_ROOT) return &t.root;
  auto it = t.items.find(handle);
  return it == t.items.end() ? nullptr : it->second.get();
}
// Like Lookup but refuses the root, for callers that read or change an item: the root has no text,
// row or siblings.
Item* Real(Tree& t, HTREEITEM handle) {
  Item* item = Lookup(t, handle);
  return item == &t.root ? nullptr : item;
}

void Repaint(Tree& t) { InvalidateRect(t.self, nullptr, TRUE); }

// Never answers less than 1, so callers may divide by it. A height set by message wins; otherwise
// the font height plus 3 or the picture height plus 1, whichever is larger: a 13 pixel font with
// 16 pixel pictures gives max(16, 17) = 17.
int ItemHeight(Tree& t) {
  if (t.itemHeight > 0) return t.itemHeight;
  HDC dc = GetDC(t.self);
  HGDIOBJ old = SelectObject(dc, ControlFontOr(t.font));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(t.self, dc);
  int cx = 0, cy = 0;
  if (t.images) ImageList_GetIconSize(t.images, &cx, &cy);
  return std::max<int>(tm.tmHeight + 3, cy + 1);
}

// ---- what the parent keeps --------------------------------------------------------

void FillItem(const Item& item, UINT mask, TVITEMA* out) {
  out->mask = mask;
  out->hItem = item.handle;
  out->state = item.state;
  out->stateMask = 0xFFFF;
  out->iImage = item.image;
  out->iSelectedImage = item.selectedImage;
  out->cChildren = item.children;
  out->lParam = item.lParam;
}

// Gets the text to draw, measure or search. A callback text is not cached: the parent is asked at
// each call, so this can run the parent's code in the middle of painting or hit testing.
std::string TextOf(Tree& t, const Item& item) {
  if (!item.textCallback) return item.text;
  char buffer[260] = {0};
  NMTVDISPINFOA info{};
  FillItem(item, TVIF_TEXT, &info.item);
  info.item.pszText = buffer;
  info.item.cchTextMax = sizeof buffer;
  SendNotify(t.self, TVN_GETDISPINFO, &info.hdr);
  if (!info.item.pszText) return std::string();
  // The parent may answer by pointing pszText at its own string instead of filling the buffer.
  // That string is copied at once, as it need not outlive the notification.
  if (info.item.pszText != buffer) return info.item.pszText;
  // Forces an end on a text that fills the buffer, so at most 259 characters are kept.
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

// Decides whether an item gets a button and whether the Right key tries to expand it. Real kids
// outrank the given count; with I_CHILDRENCALLBACK and no kids the parent is asked each time.
bool HasChildren(Tree& t, const Item& item) {
  if (!item.kids.empty()) return true;
  if (item.children != I_CHILDRENCALLBACK) return item.children > 0;
  NMTVDISPINFOA info{};
  FillItem(item, TVIF_CHILDREN, &info.item);
  // Replaces the callback marker copied by FillItem, so a parent that leaves the field alone means
  // no children.
  info.item.cChildren = 0;
  SendNotify(t.self, TVN_GETDISPINFO, &info.hdr);
  return info.item.cChildren > 0;
}

// ---- the visible rows -----------------------------------------------------------------

void AddVisible(const Item& parent, std::vector<Item*>* out) {
  for (Item* kid : parent.kids) {
    out->push_back(kid);
    if (kid->state & TVIS_EXPANDED) AddVisible(*kid, out);
  }
}

// Builds a snapshot. Its pointers hold only until an item is deleted, and its row numbers only
// until something is inserted, expanded or collapsed, so take a new one after such a change.
std::vector<Item*> Visible(Tree& t) {
  std::vector<Item*> rows;
  AddVisible(t.root, &rows);
  return rows;
}

// Answers -1 for a null item and for one hidden under a collapsed ancestor; callers must check
// before using it as an index.
int RowOf(const std::vector<Item*>& rows, const Item* item) {
  auto it = std::find(rows.begin(), rows.end(), item);
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// Counts the ancestors below the hidden root: 0 for a top item, 1 for its kids.
int Level(const Item& item) {
  int level = 0;
  for (const Item* p = item.parent; p && p->parent; p = p->parent) ++level;
  return level;
}

// Columns of indentation before the item's picture (the last one holds its button).
int Columns(const Tree& t, const Item& item) {
  const DWORD style = Style(t);
  // TVS_LINESATROOT alone adds nothing; it needs lines or buttons to fill the column. Without the
  // extra column top items have zero columns and so neither lines nor a button.
  const bool atRoot = (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
  return Level(item) + (atRoot ? 1 : 0);
}

// Rows that fit completely. At least 1 even in a window of no height, so paging and scrolling
// still move.
int PageRows(Tree& t) {
  RECT client;
  GetClientRect(t.self, &client);
  return std::max(1, static_cast<int>(client.bottom) / ItemHeight(t));
}

// Keeps the last page full where there are enough rows: with 25 rows and 10 to a page, top stays
// within 0 to 15. With fewer rows than a page it becomes 0.
void ClampTop(Tree& t, int rowCount) {
  t.top = std::clamp(t.top, 0, std::max(0, rowCount - PageRows(t)));
}

// Horizontal positions in client pixels, shared by painting and hit testing so that a click lands
// on what was drawn.
struct RowParts {
  int buttonLeft;  // the button's column
  int imageLeft;
  int textLeft;
  int textRight;
};

// For an item with 2 columns, an indent of 19 and pictures 16 wide: the button column starts at
// 19, the picture at 38 and the text at 38 + 16 + 3 = 57. A text 40 wide then ends at 57 + 40 + 4
// = 101. With zero columns buttonLeft is negative, so callers test the columns before using it.
RowParts PartsOf(Tree& t, Item& item) {
  RowParts p{};
  const int columns = Columns(t, item);
  p.buttonLeft = (columns - 1) * t.indent;
  p.imageLeft = columns * t.indent;
  int cx = 0, cy = 0;
  if (t.images) ImageList_GetIconSize(t.images, &cx, &cy);
  p.textLeft = p.imageLeft + (t.images ? cx + 3 : 0);
  HDC dc = GetDC(t.self);
  HGDIOBJ old = SelectObject(dc, ControlFontOr(t.font));
  const std::string text = TextOf(t, item);
  SIZE size{0, 0};
  if (!text.empty()) GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(t.self, dc);
  p.textRight = p.textLeft + size.cx + 4;
  return p;
}

// ---- changes ----------------------------------------------------------------------------

void EnsureVisible(Tree& t, Item* item);

// Moves the selection, or clears it when item is null. False means that the parent refused and
// nothing changed; choosing the selected item again succeeds without notifying.
bool Select(Tree& t, Item* item, UINT cause) {
  if (item == t.selected) return true;
  NMTREEVIEWA nm{};
  nm.action = cause;
  // Taken before any state changes, so the old item is reported as still selected in both
  // notifications.
  if (t.selected) FillItem(*t.selected, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM, &nm.itemOld);
  if (item) FillItem(*item, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM, &nm.itemNew);
  if (SendNotify(t.self, TVN_SELCHANGING, &nm.hdr)) return false;
  if (t.selected) t.selected->state &= ~TVIS_SELECTED;
  t.selected = item;
  if (item) {
    item->state |= TVIS_SELECTED;
    // Opens collapsed ancestors as well, so selecting a hidden item can expand part of the tree.
    EnsureVisible(t, item);
  }
  Repaint(t);
  NMTREEVIEWA done{};
  done.action = cause;
  done.itemOld = nm.itemOld;
  // Filled again because the new item's state now has the selected bit, which nm.itemNew lacks.
  if (item) FillItem(*item, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM, &done.itemNew);
  SendNotify(t.self, TVN_SELCHANGED, &done.hdr);
  return true;
}

// Strict: an item is not below itself, and a null item is below nothing.
bool IsBelow(const Item* item, const Item* ancestor) {
  for (const Item* p = item ? item->parent : nullptr; p; p = p->parent)
    if (p == ancestor) return true;
  return false;
}

void DeleteKids(Tree& t, Item& item);

// Frees an item and its subtree, kids first, so the parent hears of each child before the item
// that held it. A deleted selection becomes null with no selection notification. The caller clamps
// the scroll position and repaints.
void DeleteOne(Tree& t, Item* item) {
  DeleteKids(t, *item);
  NMTREEVIEWA nm{};
  FillItem(*item, TVIF_HANDLE | TVIF_PARAM, &nm.itemOld);
  SendNotify(t.self, TVN_DELETEITEM, &nm.hdr);
  if (t.selected == item) t.selected = nullptr;
  auto& siblings = item->parent->kids;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
  // Frees the item, so this comes after everything that reads it.
  t.items.erase(item->handle);
}

// Ends only because DeleteOne removes the item from kids. Going from the back spares moving the
// remaining siblings.
void DeleteKids(Tree& t, Item& item) {
  while (!item.kids.empty()) DeleteOne(t, item.kids.back());
}

// Expands or collapses; `byUser` for keys and clicks, which always ask the parent,
// where TVM_EXPAND asks only before the first expansion.
bool Expand(Tree& t, Item* item, WPARAM action, bool byUser, UINT selectCause) {
  if (!item || item == &t.root) return false;
  // TVE_TOGGLE is the expand and collapse bits together, so this drops extra flags such as
  // TVE_COLLAPSERESET, which is tested on action further down.
  const WPARAM what = action & TVE_TOGGLE;
  const bool expanded = item->state & TVIS_EXPANDED;
  bool expand = what == TVE_EXPAND || (what == TVE_TOGGLE && !expanded);
  if (what == 0) return false;
  // Already as wanted: success, with no notification and no repaint.
  if (expand == expanded) return true;
  // A collapse is announced whoever asks for it. Only an expansion by message of an item that was
  // expanded before goes unannounced.
  const bool ask = byUser || !expand || !(item->state & TVIS_EXPANDEDONCE);
  NMTREEVIEWA nm{};
  nm.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
  FillItem(*item, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM, &nm.itemNew);
  if (ask && SendNotify(t.self, TVN_ITEMEXPANDING, &nm.hdr)) return false;
  if (!Lookup(t, item->handle)) return false;  // the parent deleted it
  if (expand) {
    // The once bit outlives a plain collapse, so a parent that fills items on their first
    // expansion is not asked by TVM_EXPAND to fill them twice.
    item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    // A selection inside the branch moves up to the collapsing item, so that it does not stay on a
    // hidden row unless the parent refuses the move.
    if (IsBelow(t.selected, item)) Select(t, item, selectCause);
    item->state &= ~TVIS_EXPANDED;
    if (action & TVE_COLLAPSERESET) {
      DeleteKids(t, *item);
      // With the kids gone, the next expansion counts as the first again, which gives the parent
      // the chance to insert them anew.
      item->state &= ~TVIS_EXPANDEDONCE;
    }
  }
  ClampTop(t, static_cast<int>(Visible(t).size()));
  Repaint(t);
  if (ask) {
    NMTREEVIEWA done{};
    done.action = nm.action;
    FillItem(*item, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM, &done.itemNew);
    SendNotify(t.self, TVN_ITEMEXPANDED, &done.hdr);
  }
  return true;
}

// Expands what hides the item, then scrolls as little as possible. Expand calls Select only when
// collapsing, so the two do not call each other endlessly from here.
void EnsureVisible(Tree& t, Item* item) {
  std::vector<Item*> chain;
  for (Item* p = item->parent; p && p != &t.root; p = p->parent) chain.push_back(p);
  // From the outermost ancestor inward. The parent can refuse any of these expansions; the item
  // then has no row and the view stays where it is.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (!((*it)->state & TVIS_EXPANDED)) Expand(t, *it, TVE_EXPAND, false, TVC_UNKNOWN);
  const std::vector<Item*> rows = Visible(t);
  const int row = RowOf(rows, item);
  if (row < 0) return;
  const int page = PageRows(t);
  // Above the page, the item becomes the first row; below it, the last one. With top 0 and a page
  // of 10, row 12 gives top 3, showing rows 3 to 12.
  if (row < t.top) t.top = row;
  else if (row >= t.top + page) t.top = row - page + 1;
  ClampTop(t, static_cast<int>(rows.size()));
  Repaint(t);
}

void Scroll(Tree& t, int rows) {
  const int before = t.top;
  t.top += rows;
  ClampTop(t, static_cast<int>(Visible(t).size()));
  if (t.top != before) Repaint(t);
}

// Adds an item and answers its handle, or null for an unknown parent. A null hParent means the top
// level.
HTREEITEM Insert(Tree& t, const TVINSERTSTRUCTA& in) {
  Item* parent = Lookup(t, in.hParent ? in.hParent : TVI_ROOT);
  if (!parent) return nullptr;
  auto owned = std::make_unique<Item>();
  Item* item = owned.get();
  item->handle = reinterpret_cast<HTREEITEM>(g_nextHandle.fetch_add(1));
  item->parent = parent;
  const TVITEMA& v = in.item;
  if (v.mask & TVIF_TEXT) {
    item->textCallback = v.pszText == LPSTR_TEXTCALLBACK;
    if (!item->textCallback && v.pszText) item->text = v.pszText;
  }
  if (v.mask & TVIF_IMAGE) item->image = v.iImage;
  if (v.mask & TVIF_SELECTEDIMAGE) item->selectedImage = v.iSelectedImage;
  if (v.mask & TVIF_CHILDREN) item->children = v.cChildren;
  if (v.mask & TVIF_PARAM) item->lParam = v.lParam;
  // Selection and expansion cannot be set here: the selected bit would disagree with
  // Tree::selected, and the expanded bit would skip the notifications.
  if (v.mask & TVIF_STATE) item->state = v.state & v.stateMask & ~(TVIS_SELECTED | TVIS_EXPANDED);
  auto& kids = parent->kids;
  auto at = kids.end();
  if (in.hInsertAfter == TVI_FIRST) {
    at = kids.begin();
  } else if (in.hInsertAfter == TVI_SORT) {
    // Goes before the first sibling with a greater text, so equal texts keep their order of
    // insertion: "fig" lands between "apple" and "pear". The comparison is by character code,
    // capitals before small letters. A sibling with a callback text also stops the search, as its
    // text is not held here.
    at = std::find_if(kids.begin(), kids.end(), [&](Item* other) {
      return other->textCallback || item->text < other->text;
    });
  } else if (in.hInsertAfter != TVI_LAST && in.hInsertAfter) {
    auto after = std::find_if(kids.begin(), kids.end(), [&](Item* other) { return other->handle == in.hInsertAfter; });
    // A handle that is not among these siblings leaves the position at the end.
    if (after != kids.end()) at = after + 1;
  }
  // The position is an iterator into kids, so nothing may change that vector between finding it
  // and this insert.
  kids.insert(at, item);
  t.items.emplace(item->handle, std::move(owned));
  Repaint(t);
  return item->handle;
}

// The first switch holds the requests that need no starting item; the rest answer null without
// one.
Item* NextItem(Tree& t, WPARAM what, Item* from) {
  switch (what) {
    case TVGN_ROOT:
      return t.root.kids.empty() ? nullptr : t.root.kids.front();
    case TVGN_CARET:
      return t.selected;
    case TVGN_DROPHILITE:
      return nullptr;
    case TVGN_FIRSTVISIBLE: {
      const std::vector<Item*> rows = Visible(t);
      return t.top < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(t.top)] : nullptr;
    }
    case TVGN_LASTVISIBLE: {
      const std::vector<Item*> rows = Visible(t);
      // The last row of the whole expanded tree, not the last one that fits in the window.
      return rows.empty() ? nullptr : rows.back();
    }
    default:
      break;
  }
  if (!from) return nullptr;
  switch (what) {
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
      auto& siblings = from->parent->kids;
      auto it = std::find(siblings.begin(), siblings.end(), from);
      if (what == TVGN_NEXT) return it + 1 < siblings.end() ? *(it + 1) : nullptr;
      return it == siblings.begin() ? nullptr : *(it - 1);
    }
    case TVGN_PARENT:
      return from->parent == &t.root ? nullptr : from->parent;
    case TVGN_CHILD:
      return from->kids.empty() ? nullptr : from->kids.front();
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      const std::vector<Item*> rows = Visible(t);
      const int row = RowOf(rows, from);
      if (row < 0) return nullptr;
      const int next = row + (what == TVGN_NEXTVISIBLE ? 1 : -1);
      return next >= 0 && next < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(next)] : nullptr;
    }
    default:
      return nullptr;
  }
}

// Finds the item under a client point and says which part was hit. The full width of a row counts
// as its item, so the flags decide whether a click means anything.
Item* HitTest(Tree& t, POINT pt, UINT* flags) {
  RECT client;
  GetClientRect(t.self, &client);
  *flags = 0;
  if (pt.y < 0) *flags |= TVHT_ABOVE;
  if (pt.y >= client.bottom) *flags |= TVHT_BELOW;
  if (*flags || pt.x < 0 || pt.x >= client.right) {
    if (!*flags) *flags = TVHT_NOWHERE;
    return nullptr;
  }
  const std::vector<Item*> rows = Visible(t);
  // Rows start at the top edge: with top 5 and rows 20 high, y = 47 gives row 5 + 2 = 7.
  const int row = t.top + pt.y / ItemHeight(t);
  if (row >= static_cast<int>(rows.size())) {
    *flags = TVHT_NOWHERE;
    return nullptr;
  }
  Item* item = rows[static_cast<size_t>(row)];
  const RowParts p = PartsOf(t, *item);
  const bool button = (Style(t) & TVS_HASBUTTONS) && Columns(t, *item) > 0 && HasChildren(t, *item);
  if (pt.x < p.imageLeft) {
    *flags = button && pt.x >= p.buttonLeft ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  } else if (pt.x < p.textLeft) {
    *flags = TVHT_ONITEMICON;
  } else if (pt.x < p.textRight) {
    *flags = TVHT_ONITEMLABEL;
  } else {
    *flags = TVHT_ONITEMRIGHT;
  }
  return item;
}

// ---- drawing ------------------------------------------------------------------------

// The plus / minus box of the classic look, a chevron in the flat look.
void DrawButton(HDC dc, int cx, int cy, bool expanded, bool classic) {
  if (classic) {
    const RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
    FillColour(dc, box, GetSysColor(COLOR_WINDOW));
    FrameColour(dc, box, GetSysColor(COLOR_3DSHADOW));
    FillColour(dc, RECT{cx - 2, cy, cx + 3, cy + 1}, GetSysColor(COLOR_WINDOWTEXT));
    if (!expanded) FillColour(dc, RECT{cx, cy - 2, cx + 1, cy + 3}, GetSysColor(COLOR_WINDOWTEXT));
    return;
  }
  const COLORREF colour = RGB(96, 96, 96);
  for (int i = 0; i < 4; ++i) {
    if (expanded) {  // pointing down
      FillColour(dc, RECT{cx - 3 + i, cy - 1 + i, cx - 2 + i, cy + i}, colour);
      FillColour(dc, RECT{cx + 3 - i, cy - 1 + i, cx + 4 - i, cy + i}, colour);
    } else {  // pointing right
      FillColour(dc, RECT{cx - 1 + i, cy - 3 + i, cx + i, cy - 2 + i}, colour);
      FillColour(dc, RECT{cx - 1 + i, cy + 3 - i, cx + i, cy + 4 - i}, colour);
    }
  }
}

// Draws only where x + y is even. The test uses client coordinates, not the start of the line, so
// the dots run on evenly from row to row and into the horizontal lines.
void DottedVertical(HDC dc, int x, int top, int bottom, COLORREF colour) {
  for (int y = top; y < bottom; ++y)
    if ((x + y) % 2 == 0) FillColour(dc, RECT{x, y, x + 1, y + 1}, colour);
}
void DottedHorizontal(HDC dc, int left, int right, int y, COLORREF colour) {
  for (int x = left; x < right; ++x)
    if ((x + y) % 2 == 0) FillColour(dc, RECT{x, y, x + 1, y + 1}, colour);
}

// Draws the rows from top down to the first one that starts below the client area. The background
// is filled here too, which is why WM_ERASEBKGND does nothing.
void Paint(Tree& t) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(t.self, &ps);
  RECT client;
  GetClientRect(t.self, &client);
  const bool classic = gk::user::ClassicLook();
  FillColour(dc, client, GetSysColor(COLOR_WINDOW));
  HGDIOBJ oldFont = SelectObject(dc, ControlFontOr(t.font));
  SetBkMode(dc, TRANSPARENT);
  const DWORD style = Style(t);
  const int h = ItemHeight(t);
  const bool focused = GetFocus() == t.self;
  const COLORREF lineColour = classic ? GetSysColor(COLOR_3DSHADOW) : RGB(204, 204, 204);
  int imageW = 0, imageH = 0;
  if (t.images) ImageList_GetIconSize(t.images, &imageW, &imageH);
  const std::vector<Item*> rows = Visible(t);
  for (int row = t.top; row < static_cast<int>(rows.size()); ++row) {
    const int y = (row - t.top) * h;
    if (y >= client.bottom) break;
    Item& item = *rows[static_cast<size_t>(row)];
    const RowParts p = PartsOf(t, item);
    const int mid = y + h / 2;
    const int columns = Columns(t, item);
    if ((style & TVS_HASLINES) && columns > 0) {
      // Lines to the siblings and up through the ancestors that have more below.
      const int cx = p.buttonLeft + t.indent / 2;
      const auto& siblings = item.parent->kids;
      // The last sibling's line stops at its middle. The very first top item starts at its middle,
      // as nothing is above it; other items start at the row's top edge to join the row above.
      const bool last = siblings.back() == &item;
      const bool first = item.parent == &t.root && siblings.front() == &item;
      DottedVertical(dc, cx, first ? mid : y, last ? mid + 1 : y + h, lineColour);
      DottedHorizontal(dc, cx, p.imageLeft - 2, mid, lineColour);
      // The item's own line is in column columns - 1, so its parent's is one further left. An
      // ancestor with later siblings needs its line carried through this row. Without
      // TVS_LINESATROOT top items have no column, so the walk reaches -1 there and stops.
      int column = columns - 2;
      for (const Item* a = item.parent; a && a != &t.root && column >= 0; a = a->parent, --column) {
        if (a->parent->kids.back() != a) DottedVertical(dc, column * t.indent + t.indent / 2, y, y + h, lineColour);
      }
    }
    if ((style & TVS_HASBUTTONS) && columns > 0 && HasChildren(t, item))
      DrawButton(dc, p.buttonLeft + t.indent / 2, mid, item.state & TVIS_EXPANDED, classic);
    const bool selected = &item == t.selected;
    if (t.images) {
      const int image = selected ? item.selectedImage : item.image;
      ImageList_Draw(t.images, image, dc, p.imageLeft, y + (h - imageH) / 2, ILD_TRANSPARENT);
    }
    RECT label{p.textLeft, y, p.textRight, y + h};
    COLORREF textColour = GetSysColor(COLOR_WINDOWTEXT);
    // Without the focus the selection is marked only under TVS_SHOWSELALWAYS, and in grey. This is
    // why gaining or losing the focus repaints.
    if (selected && (focused || (style & TVS_SHOWSELALWAYS))) {
      COLORREF back;
      if (focused) {
        back = classic ? GetSysColor(COLOR_HIGHLIGHT) : gk::user::AccentColour();
        textColour = GetSysColor(COLOR_HIGHLIGHTTEXT);
      } else {
        back = classic ? GetSysColor(COLOR_3DFACE) : RGB(217, 217, 217);
      }
      FillColour(dc, label, back);
    }
    SetTextColor(dc, textColour);
    RECT text{label.left + 2, label.top, label.right, label.bottom};
    const std::string s = TextOf(t, item);
    DrawText(dc, s.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (selected && focused) DrawFocusRect(dc, &label);
  }
  SelectObject(dc, oldFont);
  EndPaint(t.self, &ps);
}

// ---- keys -------------------------------------------------------------------------------

void Key(Tree& t, WPARAM vk) {
  const std::vector<Item*> rows = Visible(t);
  if (rows.empty()) return;
  int row = RowOf(rows, t.selected);
  Item* sel = t.selected;
  auto go = [&](int to) {
    to = std::clamp(to, 0, static_cast<int>(rows.size()) - 1);
    Select(t, rows[static_cast<size_t>(to)], TVC_BYKEYBOARD);
  };
  const int page = PageRows(t);
  switch (vk) {
    case VK_UP: go(row < 0 ? 0 : row - 1); break;
    case VK_DOWN: go(row + 1); break;
    case VK_HOME: go(0); break;
    case VK_END: go(static_cast<int>(rows.size()) - 1); break;
    // A page move keeps one row in common: with 10 rows to a page it goes 9. A page of one row
    // still moves by 1.
    case VK_PRIOR: go(row - (page > 1 ? page - 1 : 1)); break;
    case VK_NEXT: go(row + (page > 1 ? page - 1 : 1)); break;
    case VK_RIGHT:
      if (!sel) break;
      // The first press opens the item, the next one steps to its first child. Left mirrors this:
      // it closes an open item, then goes to the parent.
      if (!(sel->state & TVIS_EXPANDED) && HasChildren(t, *sel))
        Expand(t, sel, TVE_EXPAND, true, TVC_BYKEYBOARD);
      else if (!sel->kids.empty() && (sel->state & TVIS_EXPANDED))
        Select(t, sel->kids.front(), TVC_BYKEYBOARD);
      break;
    case VK_LEFT:
      if (!sel) break;
      if (sel->state & TVIS_EXPANDED)
        Expand(t, sel, TVE_COLLAPSE, true, TVC_BYKEYBOARD);
      else if (sel->parent != &t.root)
        Select(t, sel->parent, TVC_BYKEYBOARD);
      break;
    case VK_ADD:
      if (sel) Expand(t, sel, TVE_EXPAND, true, TVC_BYKEYBOARD);
      break;
    case VK_SUBTRACT:
      if (sel) Expand(t, sel, TVE_COLLAPSE, true, TVC_BYKEYBOARD);
      break;
    default:
      break;
  }
}

// Selects the next visible row that matches the letters typed so far; items under collapsed
// parents are not searched.
void FindTyped(Tree& t, WPARAM ch) {
  if (!t.typed.Add(ch, gk::user::TimerClockNow())) return;
  const std::vector<Item*> rows = Visible(t);
  if (rows.empty()) return;
  const int start = RowOf(rows, t.selected);
  // A new search starts after the selection; a longer one may stay on it.
  const int first = t.typed.Typed().size() == 1 ? start + 1 : std::max(start, 0);
  for (size_t k = 0; k < rows.size(); ++k) {
    // Wraps round and tests each row once. With 5 rows and the last one selected, a new search
    // starts at 5 % 5 = 0 and comes to the selection last.
    Item* item = rows[(static_cast<size_t>(std::max(first, 0)) + k) % rows.size()];
    if (t.typed.Matches(TextOf(t, *item))) {
      Select(t, item, TVC_BYKEYBOARD);
      return;
    }
  }
}

}  // namespace

// Runs on the Tree that ControlState finds for the window; without one, and during WM_NCCREATE,
// the default procedure answers.
LRESULT TreeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Tree* t = ControlState<Tree>(hwnd, message);
  if (!t || message == WM_NCCREATE) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      Paint(*t);
      return 0;
    case WM_ERASEBKGND:
      // Claims the erasing as done, since Paint fills the whole client area; erasing first would
      // make it flicker.
      return 1;
    case WM_SIZE:
      ClampTop(*t, static_cast<int>(Visible(*t).size()));
      Repaint(*t);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Repaint(*t);
      return 0;
    case kGetDlgCode:
      return kWantArrowsAndChars;
    case WM_SETFONT:
      t->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) Repaint(*t);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(t->font);
    case WM_KEYDOWN:
      Key(*t, wParam);
      return 0;
    case WM_CHAR:
      FindTyped(*t, wParam);
      return 0;
    case WM_LBUTTONDOWN:
    // Windows sends this in place of the second press of a quick pair, so it has to do all that a
    // single press does; two quick clicks on a button toggle twice.
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      UINT flags = 0;
      Item* item = HitTest(*t, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &flags);
      if (!item) return 0;
      if (flags & TVHT_ONITEMBUTTON) {
        Expand(*t, item, TVE_TOGGLE, true, TVC_BYMOUSE);
      } else if (flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT)) {
        // A double click toggles only on the picture or the label, and only if the parent allowed
        // the selection.
        if (Select(*t, item, TVC_BYMOUSE) && message == WM_LBUTTONDBLCLK && (flags & TVHT_ONITEM))
          Expand(*t, item, TVE_TOGGLE, true, TVC_BYMOUSE);
      }
      return 0;
    }
    case WM_MOUSEWHEEL: {
      UINT lines = 3;
      SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
      const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      // Turning the wheel toward the user gives a negative delta, which must move down the list:
      // -240 is -2 notches, and at 3 lines each top grows by 6.
      Scroll(*t, -notches * static_cast<int>(lines));
      return 0;
    }
    case TVM_INSERTITEM:
      return lParam ? reinterpret_cast<LRESULT>(Insert(*t, *reinterpret_cast<const TVINSERTSTRUCTA*>(lParam))) : 0;
    case TVM_DELETEITEM: {
      HTREEITEM handle = reinterpret_cast<HTREEITEM>(lParam);
      // A null handle clears the tree just as TVI_ROOT does.
      if (handle == TVI_ROOT || !handle) {
        DeleteKids(*t, t->root);
        t->top = 0;
      } else {
        Item* item = Real(*t, handle);
        if (!item) return FALSE;
        DeleteOne(*t, item);
        ClampTop(*t, static_cast<int>(Visible(*t).size()));
      }
      Repaint(*t);
      return TRUE;
    }
    case TVM_EXPAND:
      return Expand(*t, Real(*t, reinterpret_cast<HTREEITEM>(lParam)), wParam, false, TVC_UNKNOWN) ? TRUE : FALSE;
    case TVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect) return FALSE;
      // On entry the rectangle's memory holds the item's handle, so it has to be read before the
      // result is written over it.
      Item* item = Real(*t, *reinterpret_cast<HTREEITEM*>(rect));
      if (!item) return FALSE;
      const std::vector<Item*> rows = Visible(*t);
      const int row = RowOf(rows, item);
      if (row < 0) return FALSE;
      const int h = ItemHeight(*t);
      RECT client;
      GetClientRect(hwnd, &client);
      // Negative for rows scrolled off above; such rows still get a rectangle. Only items under a
      // collapsed ancestor fail.
      const int y = (row - t->top) * h;
      if (wParam) {
        const RowParts p = PartsOf(*t, *item);
        *rect = RECT{p.textLeft, y, p.textRight, y + h};
      } else {
        *rect = RECT{0, y, client.right, y + h};
      }
      return TRUE;
    }
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(t->items.size());
    case TVM_GETINDENT:
      return t->indent;
    case TVM_SETINDENT:
      t->indent = std::max(static_cast<int>(wParam), 8);
      Repaint(*t);
      return 0;
    case TVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? t->stateImages : t->images);
    case TVM_SETIMAGELIST: {
      HIMAGELIST& slot = wParam == TVSIL_STATE ? t->stateImages : t->images;
      HIMAGELIST old = slot;
      slot = reinterpret_cast<HIMAGELIST>(lParam);
      Repaint(*t);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>([&]() -> HTREEITEM {
        Item* item = NextItem(*t, wParam, Real(*t, reinterpret_cast<HTREEITEM>(lParam)));
        return item ? item->handle : nullptr;
      }());
    case TVM_SELECTITEM: {
      Item* item = Real(*t, reinterpret_cast<HTREEITEM>(lParam));
      // A null handle is valid and clears the selection; a handle that names no item is an error.
      if (lParam && !item) return FALSE;
      if (wParam == TVGN_CARET) return Select(*t, item, TVC_UNKNOWN) ? TRUE : FALSE;
      if (wParam == TVGN_FIRSTVISIBLE && item) {
        EnsureVisible(*t, item);
        const std::vector<Item*> rows = Visible(*t);
        // Puts the item on the first line if enough rows follow it. Near the end the clamp wins:
        // with 25 rows and 10 to a page, asking for row 20 gives top 15.
        t->top = RowOf(rows, item);
        ClampTop(*t, static_cast<int>(rows.size()));
        Repaint(*t);
        return TRUE;
      }
      return wParam == TVGN_DROPHILITE ? TRUE : FALSE;
    }
    case TVM_GETITEM: {
      auto* v = reinterpret_cast<TVITEMA*>(lParam);
      Item* item = v ? Real(*t, v->hItem) : nullptr;
      if (!item) return FALSE;
      if (v->mask & TVIF_TEXT) {
        if (item->textCallback) {
          v->pszText = LPSTR_TEXTCALLBACK;
        } else if (v->pszText && v->cchTextMax > 0) {
          // Leaves room for the closing zero: a buffer of 5 receives "Docu" from "Documents".
          const size_t n = std::min<size_t>(item->text.size(), static_cast<size_t>(v->cchTextMax - 1));
          item->text.copy(v->pszText, n);
          v->pszText[n] = 0;
        }
      }
      if (v->mask & TVIF_IMAGE) v->iImage = item->image;
      if (v->mask & TVIF_SELECTEDIMAGE) v->iSelectedImage = item->selectedImage;
      // The callback marker is handed back as it is, without asking the parent; otherwise existing
      // kids count as 1 whatever number was given.
      if (v->mask & TVIF_CHILDREN) v->cChildren = item->children == I_CHILDRENCALLBACK ? I_CHILDRENCALLBACK
                                                   : item->kids.empty() ? item->children
                                                                        : 1;
      if (v->mask & TVIF_PARAM) v->lParam = item->lParam;
      // An empty stateMask is taken to mean all the state bits.
      if (v->mask & TVIF_STATE) v->state = item->state & (v->stateMask ? v->stateMask : 0xFFFF);
      return TRUE;
    }
    case TVM_SETITEM: {
      auto* v = reinterpret_cast<const TVITEMA*>(lParam);
      Item* item = v ? Real(*t, v->hItem) : nullptr;
      if (!item) return FALSE;
      if (v->mask & TVIF_TEXT) {
        item->textCallback = v->pszText == LPSTR_TEXTCALLBACK;
        item->text = item->textCallback || !v->pszText ? std::string() : std::string(v->pszText);
      }
      if (v->mask & TVIF_IMAGE) item->image = v->iImage;
      if (v->mask & TVIF_SELECTEDIMAGE) item->selectedImage = v->iSelectedImage;
      if (v->mask & TVIF_CHILDREN) item->children = v->cChildren;
      if (v->mask & TVIF_PARAM) item->lParam = v->lParam;
      if (v->mask & TVIF_STATE) {
        // Selection and expansion go through their own calls.
        const UINT mask = v->stateMask & ~(TVIS_SELECTED | TVIS_EXPANDED);
        // Changes only the bits named in the mask and keeps the others.
        item->state = (item->state & ~mask) | (v->state & mask);
      }
      Repaint(*t);
      return TRUE;
    }
    case TVM_GETVISIBLECOUNT:
      return PageRows(*t);
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (!info) return 0;
      Item* item = HitTest(*t, info->pt, &info->flags);
      info->hItem = item ? item->handle : nullptr;
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_ENSUREVISIBLE: {
      Item* item = Real(*t, reinterpret_cast<HTREEITEM>(lParam));
      if (!item) return FALSE;
      EnsureVisible(*t, item);
      return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
      // Read before the change, as the answer is the height in use until now, even one worked out
      // from the font.
      const int old = ItemHeight(*t);
      t->itemHeight = static_cast<int>(static_cast<short>(LOWORD(wParam)));
      // Zero or a negative value, such as -1, goes back to the automatic height.
      if (t->itemHeight < 1) t->itemHeight = 0;
      Repaint(*t);
      return old;
    }
    case TVM_GETITEMHEIGHT:
      return ItemHeight(*t);
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// CS_DBLCLKS is needed: without it Windows sends no WM_LBUTTONDBLCLK, and double clicks would not
// expand items.
void RegisterTreeClass() { RegisterControlClass(WC_TREEVIEW, &TreeProc, CS_DBLCLKS); }

}  // namespace gk::controls
