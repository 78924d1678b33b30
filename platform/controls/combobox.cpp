/*
 * Implements the combo box window: a field that shows or edits the choice, joined to a list box
 * that holds the items and the selection. Most CB_ messages are translated to LB_ ones and passed
 * to that list, so the box itself keeps just its layout, focus and drop-down state. Keys from the
 * box or its edit go through one handler, which opens or closes the list or passes the key on to
 * it. The list and the edit answer with WM_COMMAND, and the box turns that into CBN_ notices for
 * its parent. The last reported selection is shared by these paths: it suppresses repeated notices
 * and is what a cancelled drop-down goes back to.
 */
#include "platform/controls/combobox.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/base/rect.h"
#include "platform/controls/edit.h"
#include "platform/controls/listbox.h"
#include "platform/controls/notifyparent.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawdefs.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/theme/theme.h"
#include "platform/user/controlmsg.h"
#include "platform/user/focus.h"
#include "platform/user/framelook.h"
#include "platform/user/input.h"
#include "platform/user/paint.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/user/windowdc.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::controls {
namespace {

constexpr int kBorder = 2;
constexpr int kEditId = 1001;
constexpr int kListId = 1000;
constexpr int kDefaultMinVisible = 30;

struct Combo {
  HWND self = nullptr;
  HWND edit = nullptr;
  HWND list = nullptr;
  bool dropped = false;
  bool focused = false;
  bool hot = false;
  // True while the box itself writes to the edit, so the EN_UPDATE and EN_CHANGE this raises are
  // not passed on as if the user had typed.
  bool settingText = false;
  // Follows the font for text fields; for owner-drawn ones it comes from the parent's
  // WM_MEASUREITEM answer or from CB_SETITEMHEIGHT.
  int faceHeight = 0;  // the field's item height
  // Height of the box without its list. It is 0 until the first FixHeight, and
  // WM_WINDOWPOSCHANGING leaves sizes alone until then.
  int closedHeight = 0;
  // A lower limit for the width of the open list; 0 means as wide as the box.
  int droppedWidth = 0;
  int minVisible = kDefaultMinVisible;
  // Also the item a cancelled list returns to, and the one the field paints while the list is
  // open. Code that changes the selection without notifying must update it too, or a later
  // SelectionChanged sends or withholds CBN_SELCHANGE wrongly.
  int reported = -1;  // the selection the parent last heard of
  bool extendedUi = false;
  HFONT font = nullptr;
  RECT placed{};  // where the drop-down list was last put (screen)
};

// The edit class's own procedure, behind the subclass (the same for every box).
std::atomic<WNDPROC> g_editProc{nullptr};

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }
// The kind is a number in the low two bits, not a set of flags: CBS_DROPDOWNLIST (3) contains the
// bits of both other kinds, so compare the whole value.
DWORD Kind(DWORD style) { return style & 3; }
bool Simple(const Combo& c) { return Kind(Style(c.self)) == CBS_SIMPLE; }
bool DropList(const Combo& c) { return Kind(Style(c.self)) == CBS_DROPDOWNLIST; }
bool OwnerDrawn(DWORD style) { return (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }

RECT Client(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

// Without a list (creation failed, or the box is being destroyed) the answer is CB_ERR, which is
// -1 like LB_ERR, so callers need a single test for a negative result.
LRESULT ToList(const Combo& c, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return c.list ? SendMessage(c.list, message, wParam, lParam) : CB_ERR;
}

int Cur(const Combo& c) { return static_cast<int>(ToList(c, LB_GETCURSEL)); }

// Returns an empty string for a bad index. The buffer has spare room for a pointer-sized value,
// because LB_GETTEXT stores the item data there when a list keeps no strings. With 8-byte pointers
// a 5-character text gets 5 + 8 + 1 = 14 bytes and is then cut back to 5.
std::string ItemText(const Combo& c, int i) {
  const LRESULT n = ToList(c, LB_GETTEXTLEN, static_cast<WPARAM>(i));
  if (n < 0) return {};
  std::string s(static_cast<size_t>(n) + sizeof(ULONG_PTR) + 1, '\0');
  ToList(c, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n));
  return s;
}

int ButtonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

// The field and the button (client coordinates).
RECT ButtonRect(const Combo& c) {
  if (Simple(c)) return RECT{0, 0, 0, 0};
  const RECT r = Client(c.self);
  // With a 17-pixel button, a client area of 120 x 24 gives {101, 2, 118, 22}. In a box only 15
  // wide the left edge would be -4, so the maximum holds it at the border.
  return RECT{std::max<LONG>(kBorder, r.right - kBorder - ButtonWidth()), kBorder, r.right - kBorder,
              r.bottom - kBorder};
}

// The field is what the button leaves free. A simple box has no button but has its list below, so
// there the field ends at closedHeight instead of the client bottom.
RECT ItemRect(const Combo& c) {
  const RECT r = Client(c.self);
  if (Simple(c)) return RECT{kBorder, kBorder, r.right - kBorder, c.closedHeight - kBorder};
  const RECT b = ButtonRect(c);
  return RECT{kBorder, kBorder, b.left, r.bottom - kBorder};
}

int FontHeight(const Combo& c) { return ControlFontHeight(c.self, c.font); }

void NotifyParent(const Combo& c, WORD code) { Notify(c.self, code); }

// Owner-drawn boxes ask their parent for the field's height (item -1) and the items'.
void MeasureOwnerDrawn(Combo& c) {
  // Must run before FixHeight, which uses the face height found here.
  const DWORD style = Style(c.self);
  if (!OwnerDrawn(style)) return;
  HWND parent = GetParent(c.self);
  for (int item : {-1, 0}) {
    MEASUREITEMSTRUCT m{};
    m.CtlType = ODT_COMBOBOX;
    m.CtlID = static_cast<UINT>(ControlId(c.self));
    m.itemID = static_cast<UINT>(item);
    m.itemWidth = static_cast<UINT>(Client(c.self).right);
    // The font height is filled in beforehand, so a parent that ignores the message leaves a
    // usable value.
    m.itemHeight = static_cast<UINT>(FontHeight(c));
    if (parent) SendMessage(parent, WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
    const int h = std::clamp<int>(static_cast<int>(m.itemHeight), 1, 255);
    // With variable heights no common item height is set here; the single answer for item 0 would
    // not hold for the others.
    if (item < 0) c.faceHeight = h;
    else if (!(style & CBS_OWNERDRAWVARIABLE)) ToList(c, LB_SETITEMHEIGHT, 0, MAKELPARAM(h, 0));
  }
}

void Layout(Combo& c) {
  const RECT r = Client(c.self);
  if (c.edit) {
    const RECT item = ItemRect(c);
    // The edit sits one pixel inside the field. The minimum of 1 keeps its size positive when the
    // box is very small.
    MoveWindow(c.edit, item.left + 1, item.top + 1, std::max<LONG>(1, item.right - item.left - 2),
               std::max<LONG>(1, item.bottom - item.top - 2), TRUE);
  }
  if (Simple(c) && c.list)
    MoveWindow(c.list, 0, c.closedHeight, r.right, std::max<LONG>(1, r.bottom - c.closedHeight), TRUE);
}

// The closed box is as high as its field; a change of the font or the field's height
// sizes it again.
void FixHeight(Combo& c) {
  const int face = OwnerDrawn(Style(c.self)) && c.faceHeight > 0 ? c.faceHeight : FontHeight(c);
  if (!OwnerDrawn(Style(c.self))) c.faceHeight = face;
  // A 16-pixel font gives 16 + 4 + 4 = 24; less the borders the field is 20 high, and the edit
  // inside it 18. This must be set before SetWindowPos below, since WM_WINDOWPOSCHANGING replaces
  // any requested height with this value.
  c.closedHeight = face + 2 * kBorder + 4;
  // The window of a simple box also holds the list, so its total height stays as the caller chose
  // it and just the split between field and list moves.
  if (!Simple(c)) {
    RECT w{};
    GetWindowRect(c.self, &w);
    if (w.bottom - w.top != c.closedHeight)
      SetWindowPos(c.self, nullptr, 0, 0, w.right - w.left, c.closedHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Called even when the size did not change, because then no WM_SIZE arrives to place the
  // children.
  Layout(c);
  Repaint(c.self);
}

void SetEditText(Combo& c, const std::string& text, bool selectAll) {
  if (!c.edit) return;
  c.settingText = true;
  SetWindowText(c.edit, text.c_str());
  c.settingText = false;
  if (selectAll) SendMessage(c.edit, EM_SETSEL, 0, -1);
}

// The edit shows the selected item.
void ShowSelection(Combo& c) {
  const int cur = Cur(c);
  // With nothing selected the edit keeps its text, so what the user typed is not lost.
  if (c.edit && cur >= 0) SetEditText(c, ItemText(c, cur), HasFocus(c.edit));
  Repaint(c.self);
}

// The user changed the selection: the edit follows, the parent hears of it.
void SelectionChanged(Combo& c) {
  const int cur = Cur(c);
  ShowSelection(c);
  // Choosing the item already reported still refreshes the edit above, but sends no second
  // CBN_SELCHANGE.
  if (cur == c.reported) return;
  // Stored before the notice goes out, so a parent that sends messages back from its handler meets
  // the new state.
  c.reported = cur;
  NotifyParent(c, CBN_SELCHANGE);
}

// ---- the drop-down list --------------------------------------------------------------

RECT PlaceList(Combo& c) {
  // Works out the screen rectangle of the open list without moving anything, so
  // CB_GETDROPPEDCONTROLRECT can also ask for it while the list is closed.
  RECT box{};
  GetWindowRect(c.self, &box);
  const int count = static_cast<int>(ToList(c, LB_GETCOUNT));
  // At least one row, even for an empty list, and at most minVisible. With 50 items, a limit of 30
  // and 16-pixel rows, the rows take 480 pixels.
  const int rows = std::clamp(count, 1, std::max(1, c.minVisible));
  int itemsHeight = 0;
  for (int i = 0; i < rows; ++i) itemsHeight += ListItemHeight(c.list, i);
  RECT frame{0, 0, 100, 100};
  {
    RECT w{}, cl{};
    GetWindowRect(c.list, &w);
    GetClientRect(c.list, &cl);
    // Only the right and bottom values matter: they are what the list's frame adds to its client
    // size. The bottom one is added to the height of the rows.
    frame = RECT{0, 0, (w.right - w.left) - cl.right, (w.bottom - w.top) - cl.bottom};
  }
  const int width = std::max<int>(box.right - box.left, c.droppedWidth);
  int height = itemsHeight + frame.bottom;
  const RECT work = gk::user::MonitorOfRect(box).workArea;
  const int below = work.bottom - box.bottom, above = box.top - work.top;
  const int step = std::max(1, ListItemHeight(c.list, 0));
  // Cuts the height down to whole rows, but never below one. With 300 pixels of room, a 2-pixel
  // frame and 16-pixel rows, 298 / 16 gives 18 rows, so 18 * 16 + 2 = 290.
  auto fit = [&](int room) {
    if (height <= room) return height;
    const int items = std::max(1, (room - frame.bottom) / step);
    return std::min(height, items * step + frame.bottom);
  };
  int y = box.bottom;
  // The list opens upwards only when it does not fit below and there is more room above; on a tie
  // it stays below.
  if (height > below && above > below) {
    height = fit(above);
    y = box.top - height;
  } else {
    height = fit(below);
  }
  int x = box.left;
  // Pushed left to stay in the work area. The left edge is checked last, so a list wider than the
  // work area starts at its left side.
  if (x + width > work.right) x = work.right - width;
  if (x < work.left) x = work.left;
  return RECT{x, y, x + width, y + height};
}

void Open(Combo& c) {
  if (c.dropped || Simple(c) || !c.list || !IsWindowEnabled(c.self)) return;
  // Sent before the list is searched and measured, so items the parent adds in its handler are
  // counted.
  NotifyParent(c, CBN_DROPDOWN);
  if (!IsWindow(c.self) || !c.list) return;
  if (c.edit) {
    // The item the edit holds, when there is one.
    const std::string text = ControlText(c.edit).buffer;
    // Starting at -1 searches the whole list. When the typed text matches no item, the earlier
    // selection stays.
    const LRESULT i = ToList(c, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (i >= 0) ToList(c, LB_SETCURSEL, static_cast<WPARAM>(i));
  }
  // The starting point of this opening: closing with the same item sends no CBN_SELCHANGE, and
  // cancelling comes back to it.
  c.reported = Cur(c);
  c.placed = PlaceList(c);
  SetWindowPos(c.list, HWND_TOPMOST, c.placed.left, c.placed.top, c.placed.right - c.placed.left,
               c.placed.bottom - c.placed.top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // Selecting again brings the item into view, which has to wait until the list has its final
  // size.
  if (c.reported >= 0) ToList(c, LB_SETCURSEL, static_cast<WPARAM>(c.reported));
  c.dropped = true;
  // With the capture the open list also gets clicks made outside it. Close has to release it
  // again.
  SetCapture(c.list);
  Repaint(c.self);
}

void Close(Combo& c, bool ok) {
  if (!c.dropped) return;
  // Cleared first, because the notices, the capture release and focus changes below can lead back
  // here; the nested call then returns at once.
  c.dropped = false;
  if (ok) {
    SelectionChanged(c);
    NotifyParent(c, CBN_SELENDOK);
  } else {
    NotifyParent(c, CBN_SELENDCANCEL);
    // Undoes a selection that was highlighted but not accepted. If nothing was selected before,
    // reported is -1 and LB_SETCURSEL clears the selection.
    ToList(c, LB_SETCURSEL, static_cast<WPARAM>(c.reported));
  }
  if (!IsWindow(c.self)) return;
  ReleaseCaptureOf(c.list);
  ShowWindow(c.list, SW_HIDE);
  Repaint(c.self);
  NotifyParent(c, CBN_CLOSEUP);
}

// Keys of the box and of its edit; true when taken.
bool ComboKey(Combo& c, WPARAM vk, bool alt) {
  const bool toggle = (!alt && vk == VK_F4) || (alt && (vk == VK_DOWN || vk == VK_UP));
  if (Simple(c)) {
    if (!alt && (vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT)) {
      ToList(c, WM_KEYDOWN, vk);
      return true;
    }
    return false;
  }
  if (toggle) {
    if (c.dropped) Close(c, true);
    else Open(c);
    return true;
  }
  // Other Alt keys are left to default handling, so Alt+F4 still closes the window although F4
  // alone toggles the list.
  if (alt) return false;
  // Enter accepts and Escape cancels only while the list is open. Otherwise they count as not
  // taken, so a dialog can use them for its own buttons.
  if (c.dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
    Close(c, vk == VK_RETURN);
    return true;
  }
  // Home and End go to the list just for a box without an edit; in an edit they move the text
  // caret.
  const bool listKey = vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT ||
                       (DropList(c) && (vk == VK_HOME || vk == VK_END));
  if (!listKey) return false;
  // This also works while the list is closed: it moves its selection and reports LBN_SELCHANGE,
  // and SelectionChanged updates the field and the parent.
  ToList(c, WM_KEYDOWN, vk);
  return true;
}

// Sees the edit's messages before the edit does. If the parent has no combo state, the edit
// behaves as a plain one.
LRESULT CALLBACK ComboEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND combo = GetParent(hwnd);
  Combo* c = combo ? StateOf<Combo>(combo) : nullptr;
  if (c) {
    switch (message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (ComboKey(*c, wParam, message == WM_SYSKEYDOWN)) return 0;
        break;
      case WM_CHAR:
        if (c->dropped && (wParam == '\r' || wParam == 27)) return 0;
        break;
      case WM_GETDLGCODE: {
        LRESULT code = CallWindowProc(g_editProc, hwnd, message, wParam, lParam);
        // Asks a dialog to leave Enter and Escape to the edit while the list is open; it would
        // otherwise treat them as its default and cancel buttons.
        if (c->dropped) code |= DLGC_WANTALLKEYS;
        return code;
      }
      case WM_KILLFOCUS:
        // Focus that goes to the box itself comes straight back through its WM_SETFOCUS, so only a
        // move elsewhere cancels the list.
        if (reinterpret_cast<HWND>(wParam) != combo) Close(*c, false);
        break;
    }
  }
  return CallWindowProc(g_editProc, hwnd, message, wParam, lParam);
}

// ---- painting -----------------------------------------------------------------------

HBRUSH FieldBrush(const Combo& c, HDC dc) {
  HWND parent = GetParent(c.self);
  const bool enabled = IsWindowEnabled(c.self) != FALSE;
  const UINT message = enabled ? WM_CTLCOLORLISTBOX : WM_CTLCOLORSTATIC;
  HBRUSH brush = nullptr;
  if (parent)
    brush = reinterpret_cast<HBRUSH>(
        SendMessage(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(c.self)));
  if (!brush)
    brush = reinterpret_cast<HBRUSH>(DefWindowProc(c.self, message, reinterpret_cast<WPARAM>(dc),
                                                   reinterpret_cast<LPARAM>(c.self)));
  // Set after the parent has answered, so a disabled box shows grey text whatever colour the
  // parent chose.
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  return brush;
}

void PaintFace(Combo& c, HDC dc, const RECT& item, HBRUSH brush) {
  const DWORD style = Style(c.self);
  // While the list is open the item under the mouse is only highlighted there.
  const int cur = c.dropped ? c.reported : Cur(c);
  const bool enabled = IsWindowEnabled(c.self) != FALSE;
  const bool highlight = c.focused && !c.dropped && enabled;
  RECT r = item;
  InflateRect(&r, -1, -1);
  if (OwnerDrawn(style)) {
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_COMBOBOX;
    d.CtlID = static_cast<UINT>(ControlId(c.self));
    // Becomes the UINT form of -1 when nothing is selected; the parent still gets the message and
    // can draw an empty field.
    d.itemID = static_cast<UINT>(cur);
    d.itemAction = ODA_DRAWENTIRE;
    d.itemState = ODS_COMBOBOXEDIT | (highlight ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    d.hwndItem = c.self;
    d.hDC = dc;
    d.rcItem = r;
    d.itemData = cur >= 0 ? static_cast<ULONG_PTR>(ToList(c, LB_GETITEMDATA, static_cast<WPARAM>(cur))) : 0;
    if (HWND parent = GetParent(c.self)) SendMessage(parent, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
    return;
  }
  FillRect(dc, &r, highlight ? GetSysColorBrush(COLOR_HIGHLIGHT) : brush);
  if (cur >= 0) {
    const std::string text = ItemText(c, cur);
    SetBkMode(dc, TRANSPARENT);
    if (highlight) SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    RECT t{r.left + 2, r.top, r.right - 1, r.bottom};
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  if (highlight && gk::user::ClassicLook()) DrawFocusRect(dc, &r);
}

void Paint(Combo& c, HDC dc) {
  // The clipping, font and colours set below are undone at the end. WM_PRINTCLIENT relies on that:
  // it draws the children afterwards in the very areas excluded here.
  const int saved = SaveDC(dc);
  const RECT client = Client(c.self);
  const bool enabled = IsWindowEnabled(c.self) != FALSE;
  // The edit and the list of a simple box draw themselves.
  for (HWND child : {c.edit, Simple(c) ? c.list : nullptr}) {
    if (!child) continue;
    RECT r{};
    GetWindowRect(child, &r);
    POINT at{r.left, r.top};
    ScreenToClient(c.self, &at);
    ExcludeClipRect(dc, at.x, at.y, at.x + (r.right - r.left), at.y + (r.bottom - r.top));
  }
  SelectObject(dc, ControlFontOr(c.font));
  HBRUSH brush = FieldBrush(c, dc);
  const RECT item = ItemRect(c);
  // In a simple box the frame surrounds the field alone; the rest of the client area gets the face
  // colour.
  RECT box = Simple(c) ? RECT{0, 0, client.right, c.closedHeight} : client;
  HTHEME theme = OpenThemeData(c.self, "COMBOBOX");
  if (Simple(c)) {
    FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
  }
  if (theme) {
    // The order decides when several apply: disabled wins over focused or open, and that over the
    // mouse being inside.
    const int state = !enabled ? CBB_DISABLED : (c.focused || c.dropped) ? CBB_FOCUSED : c.hot ? CBB_HOT : CBB_NORMAL;
    DrawThemeBackground(theme, dc, CP_BORDER, state, &box, nullptr);
    RECT inside = box;
    InflateRect(&inside, -kBorder, -kBorder);
    FillRect(dc, &inside, brush);
  } else {
    FillRect(dc, &box, brush);
    DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT);
  }
  if (!Simple(c)) {
    RECT button = ButtonRect(c);
    if (theme) {
      const int state = !enabled ? CBXS_DISABLED : c.dropped ? CBXS_PRESSED : c.hot ? CBXS_HOT : CBXS_NORMAL;
      DrawThemeBackground(theme, dc, CP_DROPDOWNBUTTON, state, &button, nullptr);
    } else {
      DrawFrameControl(dc, &button, DFC_SCROLL,
                       DFCS_SCROLLCOMBOBOX | (c.dropped ? DFCS_PUSHED | DFCS_FLAT : 0) | (enabled ? 0 : DFCS_INACTIVE));
    }
  }
  if (DropList(c)) PaintFace(c, dc, item, brush);
  if (theme) CloseThemeData(theme);
  RestoreDC(dc, saved);
}

bool OnButton(const Combo& c, POINT pt) {
  if (Simple(c)) return false;
  // A drop-down list has no text to click into, so its whole area opens the list; with an edit
  // only the button does.
  const RECT r = DropList(c) ? Client(c.self) : ButtonRect(c);
  return PtInRect(&r, pt) != FALSE;
}

LRESULT GetText(Combo& c, WPARAM room, LPARAM buffer) {
  if (c.edit) return SendMessage(c.edit, WM_GETTEXT, room, buffer);
  const int cur = Cur(c);
  const std::string text = cur >= 0 ? ItemText(c, cur) : std::string();
  // The zero test also protects the subtraction below, since room is unsigned.
  if (!buffer || room == 0) return 0;
  // Leaves one byte for the terminator: "Hello" with room for 4 is stored as "Hel" and returns 3.
  const size_t n = std::min<size_t>(text.size(), room - 1);
  std::memcpy(reinterpret_cast<char*>(buffer), text.data(), n);
  reinterpret_cast<char*>(buffer)[n] = 0;
  return static_cast<LRESULT>(n);
}

void Create(Combo& c) {
  const DWORD style = Style(c.self);
  const DWORD kind = Kind(style);
  DWORD listStyle = WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_COMBOBOX;
  if (style & CBS_SORT) listStyle |= LBS_SORT;
  if (style & CBS_OWNERDRAWFIXED) listStyle |= LBS_OWNERDRAWFIXED;
  if (style & CBS_OWNERDRAWVARIABLE) listStyle |= LBS_OWNERDRAWVARIABLE;
  // An owner-drawn box without CBS_HASSTRINGS has a list that keeps just a data value for each
  // item.
  if (!OwnerDrawn(style) || (style & CBS_HASSTRINGS)) listStyle |= LBS_HASSTRINGS;
  if (style & CBS_DISABLENOSCROLL) listStyle |= LBS_DISABLENOSCROLL;
  if (kind == CBS_SIMPLE) {
    c.list = CreateWindowEx(WS_EX_CLIENTEDGE, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | listStyle, 0, 0, 10, 10, c.self,
                            reinterpret_cast<HMENU>(static_cast<LONG_PTR>(kListId)), nullptr, nullptr);
  } else {
    // The drop-down list is a top-level window, so it can reach beyond the box. It is created
    // without a parent or owner, so WM_DESTROY has to destroy it.
    c.list = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, WC_LISTBOX, "", WS_POPUP | WS_BORDER | listStyle, 0, 0,
                            10, 10, nullptr, nullptr, nullptr, nullptr);
  }
  if (c.list) AttachListToCombo(c.list, c.self, kind != CBS_SIMPLE);
  if (kind != CBS_DROPDOWNLIST) {
    DWORD editStyle = WS_CHILD | WS_VISIBLE | ES_LEFT;
    if (style & CBS_AUTOHSCROLL) editStyle |= ES_AUTOHSCROLL;
    if (style & CBS_UPPERCASE) editStyle |= ES_UPPERCASE;
    if (style & CBS_LOWERCASE) editStyle |= ES_LOWERCASE;
    // An edit created under a disabled box must start disabled, as WM_ENABLE reports later changes
    // only.
    if (style & WS_DISABLED) editStyle |= WS_DISABLED;
    c.edit = CreateWindowEx(0, "Edit", "", editStyle, 0, 0, 10, 10, c.self,
                            reinterpret_cast<HMENU>(static_cast<LONG_PTR>(kEditId)), nullptr, nullptr);
    if (c.edit) {
      WNDPROC old = reinterpret_cast<WNDPROC>(
          SetWindowLongPtr(c.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboEditProc)));
      if (!g_editProc.load()) g_editProc.store(old);
    }
  }
  MeasureOwnerDrawn(c);
  FixHeight(c);
}

}  // namespace

LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // The scroll-bar styles are the list's (which always scrolls): the box itself has none.
    SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(Style(hwnd) & ~(WS_VSCROLL | WS_HSCROLL)));
  }
  Combo* c = ControlState<Combo>(hwnd, message);
  if (!c || message == WM_NCCREATE) return DefWindowProc(hwnd, message, wParam, lParam);
  const DWORD style = Style(hwnd);
  switch (message) {
    case WM_CREATE:
      Create(*c);
      // Returning -1 makes CreateWindowEx fail, so no box exists without its list.
      if (!c->list) return -1;
      return 0;
    case WM_DESTROY:
      // The list of a simple box is a child and goes away with it.
      if (c->list && !Simple(*c)) {
        ReleaseCaptureOf(c->list);
        DestroyWindow(c->list);
      }
      c->list = nullptr;
      c->dropped = false;
      return 0;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      // Any requested height gives way to the closed one: a caller asking for 200 to make room for
      // the list still gets 24 with a 16-pixel font.
      if (pos && !(pos->flags & SWP_NOSIZE) && !Simple(*c) && c->closedHeight > 0) pos->cy = c->closedHeight;
      return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_SIZE:
      Layout(*c);
      Repaint(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      if (HDC dc = BeginPaint(hwnd, &ps)) Paint(*c, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      Paint(*c, dc);
      // The edit and the simple list are children: they draw into the same sheet.
      for (HWND child : {c->edit, Simple(*c) ? c->list : nullptr}) {
        if (!child) continue;
        RECT r{};
        GetWindowRect(child, &r);
        POINT at{r.left, r.top};
        ScreenToClient(hwnd, &at);
        const int saved = SaveDC(dc);
        POINT origin{};
        GetViewportOrgEx(dc, &origin);
        // The clip is set while the origin is still the box's, because its coordinates are
        // relative to that. Then the origin moves so the child can draw from its own (0, 0).
        IntersectClipRect(dc, at.x, at.y, at.x + (r.right - r.left), at.y + (r.bottom - r.top));
        SetViewportOrgEx(dc, origin.x + at.x, origin.y + at.y, nullptr);
        SendMessage(child, WM_PRINTCLIENT, wParam, lParam);
        RestoreDC(dc, saved);
      }
      return 0;
    }
    // Paint fills the whole client area itself, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      c->font = reinterpret_cast<HFONT>(wParam);
      if (c->edit) SendMessage(c->edit, WM_SETFONT, wParam, lParam);
      if (c->list) SendMessage(c->list, WM_SETFONT, wParam, lParam);
      // The parent is asked again because its measures may depend on the font; this replaces a
      // field height set earlier by CB_SETITEMHEIGHT.
      MeasureOwnerDrawn(*c);
      FixHeight(*c);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(c->font);
    case WM_SETTEXT: {
      DefWindowProc(hwnd, message, wParam, lParam);
      const char* text = reinterpret_cast<const char*>(lParam);
      if (c->edit) {
        SetEditText(*c, text ? text : "", false);
        return TRUE;
      }
      // Without an edit the text can only pick an item that matches as a whole. If none does, the
      // selection stays and the caller gets CB_ERR.
      const LRESULT i = ToList(*c, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam);
      if (i < 0) return CB_ERR;
      ToList(*c, LB_SETCURSEL, static_cast<WPARAM>(i));
      c->reported = static_cast<int>(i);
      Repaint(hwnd);
      return TRUE;
    }
    case WM_GETTEXT: return GetText(*c, wParam, lParam);
    case WM_GETTEXTLENGTH: {
      if (c->edit) return SendMessage(c->edit, WM_GETTEXTLENGTH, 0, 0);
      const int cur = Cur(*c);
      return cur >= 0 ? ToList(*c, LB_GETTEXTLEN, static_cast<WPARAM>(cur)) : 0;
    }
    case WM_ENABLE:
      if (c->edit) EnableWindow(c->edit, wParam != 0);
      if (Simple(*c) && c->list) EnableWindow(c->list, wParam != 0);
      if (!wParam) Close(*c, false);
      Repaint(hwnd);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (c->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_CANCELMODE:
      Close(*c, false);
      return 0;
    case WM_SETFOCUS:
      if (c->edit) {
        // The edit reports EN_SETFOCUS in turn, and that sends CBN_SETFOCUS. Sending it here too
        // would notify the parent twice; WM_KILLFOCUS returns early for the same reason.
        SetFocus(c->edit);
        SendMessage(c->edit, EM_SETSEL, 0, -1);
        return 0;
      }
      c->focused = true;
      Repaint(hwnd);
      NotifyParent(*c, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (c->edit) return 0;
      // Closing comes first, so the parent gets CBN_CLOSEUP before CBN_KILLFOCUS.
      Close(*c, false);
      c->focused = false;
      Repaint(hwnd);
      NotifyParent(*c, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      TakeFocus(c->edit ? c->edit : hwnd);
      if (OnButton(*c, pt) && !c->dropped) Open(*c);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (!c->hot) {
        c->hot = true;
        TrackLeave(hwnd);
        Repaint(hwnd);
      }
      return 0;
    case WM_MOUSELEAVE:
      c->hot = false;
      Repaint(hwnd);
      return 0;
    case WM_MOUSEWHEEL:
      if (!c->dropped && GET_WHEEL_DELTA_WPARAM(wParam) != 0) {
        // A closed box moves one item per wheel message, however large the delta: both 120 and 240
        // go up by one.
        ToList(*c, WM_KEYDOWN, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? VK_UP : VK_DOWN);
        return 0;
      }
      if (c->dropped) return ToList(*c, message, wParam, lParam);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (ComboKey(*c, wParam, message == WM_SYSKEYDOWN)) return 0;
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CHAR:
      // Printable characters go to the list, which can search by them; control characters are
      // dropped.
      if (DropList(*c) && wParam >= 0x20) ToList(*c, WM_CHAR, wParam);
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX: {
      HWND parent = GetParent(hwnd);
      // The children's colour requests go on to the box's parent, so it can colour the edit and
      // the list as it does the field.
      return parent ? SendMessage(parent, message, wParam, lParam) : 0;
    }
    case WM_COMMAND: {
      const WORD code = HIWORD(wParam);
      const HWND from = reinterpret_cast<HWND>(lParam);
      if (code == kListChosen) {
        Close(*c, true);
        return 0;
      }
      if (code == kListCancelled) {
        Close(*c, false);
        return 0;
      }
      if (from && from == c->edit) {
        switch (code) {
          case EN_UPDATE:
            if (!c->settingText) NotifyParent(*c, CBN_EDITUPDATE);
            break;
          case EN_CHANGE:
            if (!c->settingText) NotifyParent(*c, CBN_EDITCHANGE);
            break;
          case EN_SETFOCUS:
            c->focused = true;
            Repaint(hwnd);
            NotifyParent(*c, CBN_SETFOCUS);
            break;
          case EN_KILLFOCUS:
            c->focused = false;
            Repaint(hwnd);
            NotifyParent(*c, CBN_KILLFOCUS);
            break;
        }
        return 0;
      }
      if (from && from == c->list) {
        if (code == LBN_SELCHANGE) SelectionChanged(*c);
        else if (code == LBN_DBLCLK && Simple(*c)) NotifyParent(*c, CBN_DBLCLK);
        return 0;
      }
      return 0;
    }

    case CB_ADDSTRING: return ToList(*c, LB_ADDSTRING, 0, lParam);
    case CB_INSERTSTRING: return ToList(*c, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING: {
      const LRESULT r = ToList(*c, LB_DELETESTRING, wParam);
      // Deleting can change or clear the selection. Taking over the new index keeps this from
      // being announced later as the user's choice.
      c->reported = Cur(*c);
      Repaint(hwnd);
      return r;
    }
    case CB_RESETCONTENT:
      ToList(*c, LB_RESETCONTENT);
      c->reported = -1;
      if (c->edit) SetEditText(*c, "", false);
      Repaint(hwnd);
      return CB_OKAY;
    case CB_GETCOUNT: return ToList(*c, LB_GETCOUNT);
    case CB_GETCURSEL: return Cur(*c);
    case CB_SETCURSEL: {
      const LRESULT r = ToList(*c, LB_SETCURSEL, wParam);
      // Read back from the list rather than taken from wParam, since the list may refuse an index.
      // A program's own change sends no CBN_SELCHANGE.
      c->reported = Cur(*c);
      if (c->edit) SetEditText(*c, c->reported >= 0 ? ItemText(*c, c->reported) : std::string(), false);
      Repaint(hwnd);
      return r;
    }
    case CB_SELECTSTRING: {
      const LRESULT r = ToList(*c, LB_SELECTSTRING, wParam, lParam);
      if (r < 0) return CB_ERR;
      c->reported = Cur(*c);
      ShowSelection(*c);
      return r;
    }
    case CB_GETLBTEXT: return ToList(*c, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return ToList(*c, LB_GETTEXTLEN, wParam);
    case CB_FINDSTRING: return ToList(*c, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT: return ToList(*c, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_GETITEMDATA: return ToList(*c, LB_GETITEMDATA, wParam);
    case CB_SETITEMDATA: return ToList(*c, LB_SETITEMDATA, wParam, lParam);
    case CB_GETTOPINDEX: return ToList(*c, LB_GETTOPINDEX);
    case CB_SETTOPINDEX: return ToList(*c, LB_SETTOPINDEX, wParam);
    case CB_SETITEMHEIGHT: {
      const int h = static_cast<int>(LOWORD(static_cast<DWORD_PTR>(lParam)));
      if (h < 1 || h > 255) return CB_ERR;
      // Index -1 means the field; other indexes are items of the list.
      if (static_cast<int>(wParam) == -1) {
        c->faceHeight = h;
        if (!OwnerDrawn(style)) {
          // A text field is as high as its font: only owner-drawn fields take a height.
          c->faceHeight = FontHeight(*c);
        }
        FixHeight(*c);
        return CB_OKAY;
      }
      return ToList(*c, LB_SETITEMHEIGHT, wParam, lParam);
    }
    case CB_GETITEMHEIGHT:
      if (static_cast<int>(wParam) == -1) return c->faceHeight;
      return ToList(*c, LB_GETITEMHEIGHT, wParam);
    case CB_LIMITTEXT:
      if (!c->edit) return CB_ERR;
      SendMessage(c->edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case CB_SETEDITSEL: {
      if (!c->edit) return CB_ERR;
      // The halves are read as signed, so 0xFFFF becomes -1: a pair of 0 and 0xFFFF reaches
      // EM_SETSEL as 0 and -1 and selects all the text.
      const int start = static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam)));
      const int end = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)));
      SendMessage(c->edit, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
      return TRUE;
    }
    case CB_GETEDITSEL:
      if (!c->edit) return CB_ERR;
      return SendMessage(c->edit, EM_GETSEL, wParam, lParam);
    case CB_SHOWDROPDOWN:
      if (wParam) Open(*c);
      else Close(*c, false);
      return TRUE;
    case CB_GETDROPPEDSTATE: return c->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lParam) return CB_ERR;
      RECT r = c->dropped ? c->placed : RECT{};
      if (!c->dropped) {
        RECT w{};
        GetWindowRect(c->list, &w);
        // The list of a simple box is always in place; for a closed drop-down the answer is where
        // it would open now.
        if (Simple(*c)) r = w;
        else r = PlaceList(*c);
      }
      *reinterpret_cast<RECT*>(lParam) = r;
      return TRUE;
    }
    case CB_SETDROPPEDWIDTH: {
      // Takes effect at the next opening. The result is the effective width: asking for 100 in a
      // box 150 wide returns 150.
      c->droppedWidth = std::max(0, static_cast<int>(wParam));
      RECT w{};
      GetWindowRect(hwnd, &w);
      return std::max<LRESULT>(c->droppedWidth, w.right - w.left);
    }
    case CB_GETDROPPEDWIDTH: {
      RECT w{};
      GetWindowRect(hwnd, &w);
      return std::max<LRESULT>(c->droppedWidth, w.right - w.left);
    }
    case CB_SETEXTENDEDUI: c->extendedUi = wParam != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return c->extendedUi ? TRUE : FALSE;
    case CB_SETMINVISIBLE:
      // PlaceList needs at least one row, so smaller values are refused and the old one stays.
      if (static_cast<int>(wParam) < 1) return FALSE;
      c->minVisible = static_cast<int>(wParam);
      return TRUE;
    case CB_GETMINVISIBLE: return c->minVisible;
    case CB_GETCOMBOBOXINFO: {
      auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
      if (!info || info->cbSize != sizeof(COMBOBOXINFO)) return FALSE;
      info->rcItem = ItemRect(*c);
      info->rcButton = ButtonRect(*c);
      info->stateButton = Simple(*c) ? STATE_SYSTEM_INVISIBLE : (c->dropped ? STATE_SYSTEM_PRESSED : 0);
      info->hwndCombo = hwnd;
      // Without an edit the box draws the field itself, so it gives its own handle.
      info->hwndItem = c->edit ? c->edit : hwnd;
      info->hwndList = c->list;
      return TRUE;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void RegisterComboBoxClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Create makes windows of these two classes, so they must exist before the first combo box
    // does.
    RegisterEditClass();
    RegisterListBoxClass();
    RegisterControlClass(WC_COMBOBOX, ComboBoxProc, CS_DBLCLKS);
  });
}

}  // namespace gk::controls

// The caller must set cbSize first; a null pointer or another size gives FALSE and leaves the
// structure as it was.
BOOL GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info) {
  return SendMessage(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info)) ? TRUE : FALSE;
}
