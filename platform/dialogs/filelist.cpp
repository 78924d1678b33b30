/*
 * Paints and runs a scrolling list of rows, which also acts as a one-row chooser that drops a
 * second list window of the same class below it. Messages enter through ListProc, which finds the
 * FileList kept for the window and passes them to Handle, and from there to the key, mouse and
 * paint methods. Most changes of the focus row end in MoveFocus, which updates selection, anchor,
 * scroll position and picture together and then tells the parent. A dropped list stays silent
 * towards the parent: a click in it is posted to its chooser, while the chooser keeps the keyboard
 * focus and feeds it the arrow keys.
 */
#include "platform/dialogs/filelist.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/rect.h"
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
#include "platform/user/scrollbar.h"
#include "platform/user/timer.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::dialogs {
namespace {

using gk::controls::FillColour;
using gk::controls::FrameColour;

constexpr UINT kGetDlgCode = 0x0087;
// The answers to kGetDlgCode: a closed list asks for arrows and characters and leaves Enter, Esc
// and Tab to the dialog, while an open chooser asks for every key.
constexpr LRESULT kWantArrowsAndChars = 0x0001 | 0x0080;
constexpr LRESULT kWantAllKeys = 0x0004;
constexpr UINT kDropPicked = WM_USER + 0x1F0;  // to a chooser: wParam the row its list picked, -1 none
constexpr int kPictureSize = 16;
constexpr int kPad = 4;

// The state kept for each window of the class; FileList::Of hands out a pointer into it, so that
// pointer must not outlive the window.
struct ListWindow {
  HWND self = nullptr;
  FileList list;
};

// The small pictures, drawn with rectangles so every look has them.
void DrawPicture(HDC dc, RowPicture picture, int x, int y) {
  const COLORREF line = RGB(110, 110, 110);
  switch (picture) {
    case RowPicture::kFolder:
      FillColour(dc, RECT{x + 1, y + 3, x + 7, y + 5}, RGB(224, 178, 60));
      FillColour(dc, RECT{x + 1, y + 5, x + 15, y + 14}, RGB(246, 204, 92));
      FrameColour(dc, RECT{x + 1, y + 5, x + 15, y + 14}, RGB(196, 146, 40));
      break;
    case RowPicture::kFile:
    case RowPicture::kPicture:
      FillColour(dc, RECT{x + 3, y + 1, x + 13, y + 15}, RGB(255, 255, 255));
      FrameColour(dc, RECT{x + 3, y + 1, x + 13, y + 15}, line);
      if (picture == RowPicture::kPicture) {
        FillColour(dc, RECT{x + 5, y + 4, x + 11, y + 8}, RGB(120, 180, 230));
        FillColour(dc, RECT{x + 5, y + 8, x + 11, y + 12}, RGB(100, 170, 90));
      } else {
        // Three grey lines of text, at y + 4, y + 7 and y + 10.
        for (int r = 4; r < 13; r += 3) FillColour(dc, RECT{x + 5, y + r, x + 11, y + r + 1}, RGB(170, 170, 170));
      }
      break;
    case RowPicture::kVolume:
      FillColour(dc, RECT{x + 1, y + 5, x + 15, y + 12}, RGB(200, 200, 205));
      FrameColour(dc, RECT{x + 1, y + 5, x + 15, y + 12}, line);
      FillColour(dc, RECT{x + 11, y + 8, x + 13, y + 10}, RGB(60, 170, 80));
      break;
    case RowPicture::kHome:
      // The roof, built from six one-pixel strips that widen from 2 to 12 pixels on the way down.
      for (int r = 0; r < 6; ++r) FillColour(dc, RECT{x + 8 - r - 1, y + 2 + r, x + 8 + r + 1, y + 3 + r}, RGB(200, 90, 60));
      FillColour(dc, RECT{x + 3, y + 8, x + 13, y + 14}, RGB(240, 230, 210));
      FrameColour(dc, RECT{x + 3, y + 8, x + 13, y + 14}, line);
      FillColour(dc, RECT{x + 7, y + 10, x + 10, y + 14}, RGB(150, 100, 60));
      break;
    case RowPicture::kNone:
      break;
  }
}

// A small triangle pointing up or down, centred on (cx, cy).
void DrawTriangle(HDC dc, int cx, int cy, bool down, COLORREF colour) {
  for (int r = 0; r < 4; ++r) {
    // Pointing down, the half widths run 3, 2, 1, 0, giving strips of 7, 5, 3 and 1 pixels;
    // pointing up reverses them.
    const int half = down ? 3 - r : r;
    FillColour(dc, RECT{cx - half, cy - 2 + r, cx + half + 1, cy - 1 + r}, colour);
  }
}

}  // namespace

std::string FormatFileSize(unsigned long long bytes) {
  char text[48];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%llu байт", bytes);
  } else if (bytes < 1024ull * 1024) {
    // Rounded up, so 1025 bytes show as 2 КБ and a partly used kilobyte still counts.
    std::snprintf(text, sizeof text, "%llu КБ", (bytes + 1023) / 1024);
  } else if (bytes < 1024ull * 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f МБ", static_cast<double>(bytes) / (1024.0 * 1024.0));
  } else {
    std::snprintf(text, sizeof text, "%.1f ГБ", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
  }
  // Turns the decimal point into a comma, so 1572864 bytes read "1,5 МБ"; the whole-number texts
  // contain no point and pass unchanged.
  for (char* p = text; *p; ++p)
    if (*p == '.') *p = ',';
  return text;
}

namespace {

LRESULT ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ListWindow* w = gk::controls::ControlState<ListWindow>(hwnd, message);
  // WM_NCCREATE and a window without state go to the default handling, so Handle can count on a
  // valid self, set just below before each call.
  if (!w || message == WM_NCCREATE) return DefWindowProc(hwnd, message, wParam, lParam);
  w->list.self = hwnd;
  return w->list.Handle(message, wParam, lParam);
}

}  // namespace

void FileList::Register() { gk::controls::RegisterControlClass(kFileListClass, &ListProc, CS_DBLCLKS); }

FileList* FileList::Of(HWND hwnd) {
  // Comparing the window procedure keeps another class's state from being read as a ListWindow. It
  // also means that a list whose procedure has been replaced is no longer recognised here.
  if (!hwnd || GetWindowLongPtr(hwnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&ListProc)) return nullptr;
  auto* w = gk::controls::OwnState<ListWindow>(hwnd, WM_NULL);
  return w ? &w->list : nullptr;
}

void FileList::SetColumns(std::vector<ListColumn> columns, bool header) {
  columns_ = std::move(columns);
  header_ = header;
  // The header takes height from the rows, so switching it on or off changes the page size and
  // with it the furthest scroll position.
  UpdateScroll();
  Repaint();
}

void FileList::SetRows(std::vector<ListRow> rows) {
  rows_ = std::move(rows);
  // selected_ must stay as long as rows_, because the other methods index both with the same row
  // number.
  selected_.assign(rows_.size(), false);
  focus_ = rows_.empty() ? -1 : 0;
  anchor_ = focus_;
  top_ = 0;
  // A chooser has a current row whenever it has rows, so here the first one is also selected. The
  // parent is not notified; the caller that sets the rows already knows.
  if (chooser_ && focus_ >= 0) selected_[0] = true;
  UpdateScroll();
  Repaint();
}

void FileList::SetSortMark(int column, bool descending) {
  // Changes the mark alone; the rows keep their order. A column that matches no index, such as -1,
  // shows no triangle.
  sortColumn_ = column;
  sortDown_ = descending;
  Repaint();
}

std::vector<int> FileList::Selection() const {
  std::vector<int> out;
  // Walks upwards, so the result is in row order whatever order the rows were selected in.
  for (size_t i = 0; i < selected_.size(); ++i)
    if (selected_[i]) out.push_back(static_cast<int>(i));
  return out;
}

bool FileList::IsSelected(int row) const {
  return row >= 0 && row < Count() && selected_[static_cast<size_t>(row)];
}

void FileList::SelectOnly(int row, bool notify) {
  selected_.assign(rows_.size(), false);
  // A row out of range clears the selection but leaves focus_ and anchor_ where they were, so the
  // keyboard goes on from the same place.
  if (row >= 0 && row < Count()) {
    selected_[static_cast<size_t>(row)] = true;
    focus_ = anchor_ = row;
    EnsureVisible(row);
  }
  Repaint();
  if (notify) Notify(kListSelChange);
}

int FileList::RowHeight() const {
  HDC dc = GetDC(self);
  HGDIOBJ old = SelectObject(dc, gk::controls::ControlFontOr(font_));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(self, dc);
  // The floor of 18 leaves the 16-pixel picture a pixel above and below: a font 13 high gives 18,
  // one 20 high gives 24. It is measured anew on each call, so a new font takes effect at once.
  return std::max<int>(tm.tmHeight + 4, kPictureSize + 2);
}

int FileList::PageRows() const {
  if (chooser_) return 1;
  RECT client;
  GetClientRect(self, &client);
  // Counts whole rows only, and at least one even in a tiny window, so paging and scrolling still
  // move.
  return std::max(1, static_cast<int>(client.bottom - HeaderHeight()) / RowHeight());
}

RECT FileList::RowRect(int row) const {
  // The extra row is the one that may be cut off at the bottom: with top_ 5 and a page of 10, rows
  // 5 to 15 get a rectangle and row 16 an empty one.
  if (row < top_ || row >= top_ + PageRows() + 1 || row >= Count()) return RECT{};
  RECT client;
  GetClientRect(self, &client);
  const int y = HeaderHeight() + (row - top_) * RowHeight();
  RECT r{0, y, client.right, y + RowHeight()};
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ClientToScreen(self, &a);
  ClientToScreen(self, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

int FileList::RowAt(POINT at) const {
  // Without a header the height is 0, so this also turns away points above the window, which a
  // list holding the mouse capture can receive. Points below the window may still name a row
  // scrolled out of view.
  if (at.y < HeaderHeight()) return -1;
  const int row = top_ + (at.y - HeaderHeight()) / RowHeight();
  return row < Count() ? row : -1;
}

void FileList::UpdateScroll() {
  // May be called before the window exists, when there is nothing to measure; a chooser shows one
  // row and has no scroll bar.
  if (!self || chooser_) return;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = std::max(Count() - 1, 0);
  si.nPage = static_cast<UINT>(PageRows());
  // Keeps the last page full where possible: 20 rows with a page of 6 allow top_ up to 14. Fewer
  // rows or a taller window pull top_ back here.
  top_ = std::clamp(top_, 0, std::max(Count() - PageRows(), 0));
  si.nPos = top_;
  SetScrollInfo(self, SB_VERT, &si, TRUE);
}

void FileList::Scroll(int rows) {
  const int old = top_;
  top_ = std::clamp(top_ + rows, 0, std::max(Count() - PageRows(), 0));
  if (top_ != old) {
    UpdateScroll();
    Repaint();
  }
}

void FileList::EnsureVisible(int row) {
  if (row < 0 || chooser_) return;
  // Scrolls by the least amount: with top_ 0 and a page of 6, row 8 gives top_ 3, showing rows 3
  // to 8. The callers do the repainting.
  if (row < top_) top_ = row;
  else if (row >= top_ + PageRows()) top_ = row - PageRows() + 1;
  UpdateScroll();
}

void FileList::Repaint() {
  if (self) InvalidateRect(self, nullptr, TRUE);
}

void FileList::Notify(WORD code) {
  if (dropOwner_) return;  // a dropped list tells its chooser only what is picked
  HWND parent = GetParent(self);
  // Sent, not posted: the parent's handler runs before this returns and may replace the rows, so
  // callers finish their own changes to the state first.
  if (parent)
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(self), code), reinterpret_cast<LPARAM>(self));
}

void FileList::MoveFocus(int row, bool extend, bool keepSelection) {
  if (rows_.empty()) return;
  // Callers may pass a row beyond either end, such as one page above the top; it stops at the
  // first or last row.
  row = std::clamp(row, 0, Count() - 1);
  focus_ = row;
  // A plain move selects the row alone and restarts the anchor. Extending selects everything
  // between anchor and row and leaves the anchor: from anchor 2, row 5 selects 2 to 5, and then
  // row 1 selects 1 to 2. In a multiple list, keepSelection without extend moves the focus row
  // only, and the parent hears nothing.
  if (chooser_ || !multiple_ || (!extend && !keepSelection)) {
    selected_.assign(rows_.size(), false);
    selected_[static_cast<size_t>(row)] = true;
    anchor_ = row;
  } else if (extend) {
    if (anchor_ < 0) anchor_ = row;
    selected_.assign(rows_.size(), false);
    for (int i = std::min(anchor_, row); i <= std::max(anchor_, row); ++i) selected_[static_cast<size_t>(i)] = true;
  }
  EnsureVisible(row);
  Repaint();
  if (!keepSelection || extend) Notify(kListSelChange);
}

void FileList::Drop() {
  if (dropped_ || rows_.empty()) return;
  RECT r;
  GetWindowRect(self, &r);
  // At most eight rows show at once, the rest being reached through a scroll bar: 12 rows of 20
  // pixels make a window 162 high, 2 of them for the border.
  const int shown = std::min(Count(), 8);
  HWND top = GetAncestor(self, GA_ROOT);
  dropped_ = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kFileListClass, "", WS_POPUP | WS_BORDER |
                            (Count() > shown ? WS_VSCROLL : 0), r.left, r.bottom, r.right - r.left,
                            shown * RowHeight() + 2, top, nullptr, nullptr, nullptr);
  FileList* list = Of(dropped_);
  if (!list) {
    dropped_ = nullptr;
    return;
  }
  // Set before the rows and the selection, so that nothing done to the new list reaches a parent
  // as a notification.
  list->dropOwner_ = self;
  // The font goes in before the rows, so that the list measures the row height its window was
  // sized for.
  SendMessage(dropped_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  list->SetRows(rows_);
  list->SelectOnly(focus_, false);
  // Shown without activation, so the focus stays with the chooser, which would close the list on
  // losing it. The capture then brings clicks outside the list to it as well.
  ShowWindow(dropped_, SW_SHOWNOACTIVATE);
  SetCapture(dropped_);
}

void FileList::CloseDrop() {
  if (!dropped_) return;
  HWND list = dropped_;
  // Cleared before the capture is released and the window destroyed, so a nested call finds
  // nothing left to close.
  dropped_ = nullptr;
  if (GetCapture() == list) ReleaseCapture();
  DestroyWindow(list);
}

void FileList::Pick(int row) {
  // The list closes even when nothing was picked (-1). A valid row is announced to the parent even
  // if it was already the current one.
  CloseDrop();
  if (row >= 0 && row < Count()) MoveFocus(row, false, false);
}

// The keys of a chooser whose list is down.
bool FileList::DroppedKey(WPARAM vk) {
  FileList* list = Of(dropped_);
  if (!list) return false;
  switch (vk) {
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
      // Moves the highlight in the dropped list only; the chooser's own row changes when Enter
      // picks.
      list->Key(vk);
      return true;
    case VK_RETURN:
      Pick(list->FocusRow());
      return true;
    case VK_ESCAPE:
    case VK_TAB:
    case VK_F4:
      CloseDrop();
      // Closing this way leaves the chooser's row as it was, and the key counts as used, so Tab
      // closes the list without moving on.
      return true;
    default:
      return false;
  }
}

void FileList::Key(WPARAM vk) {
  if (chooser_) {
    // The open list gets the first look, so F4 closes it here instead of reaching the opening test
    // below. Keys it does not use go on to the ordinary handling.
    if (dropped_ && DroppedKey(vk)) return;
    if (vk == VK_F4 || (vk == VK_DOWN && GetKeyState(VK_MENU) < 0)) {
      Drop();
      return;
    }
  }
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  // One row less than a page, so a row of the old view stays in sight: a page of 10 moves by 9.
  const int page = std::max(PageRows() - 1, 1);
  const int at = focus_ < 0 ? 0 : focus_;
  switch (vk) {
    // With no focus row yet, both Up and Down start at the first row.
    case VK_UP: MoveFocus(focus_ < 0 ? 0 : at - 1, shift, ctrl); break;
    case VK_DOWN: MoveFocus(focus_ < 0 ? 0 : at + 1, shift, ctrl); break;
    case VK_HOME: MoveFocus(0, shift, ctrl); break;
    case VK_END: MoveFocus(Count() - 1, shift, ctrl); break;
    case VK_PRIOR: MoveFocus(at - page, shift, ctrl); break;
    case VK_NEXT: MoveFocus(at + page, shift, ctrl); break;
    case VK_SPACE:
      if (focus_ >= 0) {
        const size_t f = static_cast<size_t>(focus_);
        if (ctrl && multiple_) selected_[f] = !selected_[f];
        else if (!selected_[f]) MoveFocus(focus_, false, false);
        // Later Shift moves extend from the row Space was pressed on.
        anchor_ = focus_;
        Repaint();
        Notify(kListSelChange);
      }
      break;
    case 'A':
      if (ctrl && multiple_ && !rows_.empty()) {
        selected_.assign(rows_.size(), true);
        Repaint();
        Notify(kListSelChange);
      }
      break;
    case VK_BACK:
      Notify(kListGoUp);
      break;
    default:
      break;
  }
}

void FileList::Char(WPARAM ch) {
  if (ch == ' ') return;  // Space selects (WM_KEYDOWN)
  auto& typed = typed_;
  if (!typed.Add(ch, gk::user::TimerClockNow()) || rows_.empty()) return;
  // A single typed letter searches from the row after the focus, so it moves on to another match;
  // longer text starts at the focus row, which may stay if it still fits. The search wraps: from
  // row 3 of 10 a single letter tries 4 to 9, then 0 to 3.
  const int first = typed.Typed().size() == 1 ? focus_ + 1 : std::max(focus_, 0);
  for (int k = 0; k < Count(); ++k) {
    const int row = (std::max(first, 0) + k) % Count();
    if (!rows_[static_cast<size_t>(row)].cells.empty() && typed.Matches(rows_[static_cast<size_t>(row)].cells[0])) {
      MoveFocus(row, false, false);
      return;
    }
  }
}

void FileList::Click(POINT at, WPARAM keys, bool dbl) {
  if (chooser_) SetFocus(self);
  if (header_ && at.y < HeaderHeight()) {
    int x = 0;
    for (size_t c = 0; c < columns_.size(); ++c) {
      const bool last = c + 1 == columns_.size();
      // The last column takes all clicks to its right, just as it is painted. With widths 200 and
      // 80 and a third column, x = 250 falls in column 1.
      if (at.x >= x && (last || at.x < x + columns_[c].width)) {
        // Stored before the notification, because the parent reads it through ClickedColumn while
        // handling the message.
        clickedColumn_ = static_cast<int>(c);
        Notify(kListHeaderClick);
        return;
      }
      x += columns_[c].width;
    }
    return;
  }
  if (chooser_) {
    if (dropped_) CloseDrop();
    else Drop();
    return;
  }
  if (dropOwner_) {
    RECT client;
    GetClientRect(self, &client);
    // Posted, as the chooser destroys this list; a click outside picks nothing.
    const int row = PtInRect(&client, at) ? RowAt(at) : -1;
    PostMessage(dropOwner_, kDropPicked, static_cast<WPARAM>(row), 0);
    return;
  } else {
    // A dropped list must not get here: taking the focus would make its chooser close and destroy
    // it in the middle of the click.
    SetFocus(self);
  }
  const int row = RowAt(at);
  if (row < 0) return;
  if (dbl) {
    // Narrows the selection to this row first, so the parent hears kListSelChange and then
    // kListActivate with a single row selected.
    MoveFocus(row, false, false);
    Notify(kListActivate);
    return;
  }
  if ((keys & MK_CONTROL) && multiple_) {
    // The toggled row becomes the anchor, so a following Shift click extends from it, even if the
    // toggle has just deselected it.
    focus_ = anchor_ = row;
    selected_[static_cast<size_t>(row)] = !selected_[static_cast<size_t>(row)];
    Repaint();
    Notify(kListSelChange);
  } else {
    MoveFocus(row, (keys & MK_SHIFT) != 0, false);
  }
}

void FileList::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(self, &ps);
  RECT client;
  GetClientRect(self, &client);
  const bool classic = gk::user::ClassicLook();
  // A dropped list never holds the focus itself but is drawn as if it did, so its highlight has
  // the active colour.
  const bool focused = GetFocus() == self || dropOwner_ != nullptr;
  FillColour(dc, client, GetSysColor(COLOR_WINDOW));
  HGDIOBJ oldFont = SelectObject(dc, gk::controls::ControlFontOr(font_));
  SetBkMode(dc, TRANSPARENT);
  const int h = RowHeight();
  const int headerH = HeaderHeight();
  const COLORREF grid = classic ? GetSysColor(COLOR_3DSHADOW) : RGB(214, 214, 214);
  // Column x positions.
  std::vector<int> left;
  int x = 0;
  for (const ListColumn& c : columns_) {
    left.push_back(x);
    x += c.width;
  }
  auto columnRight = [&](size_t c) {
    // The last column runs to the window's edge whatever its width says.
    return c + 1 == columns_.size() ? static_cast<int>(client.right) : left[c] + columns_[c].width;
  };
  if (header_) {
    FillColour(dc, RECT{0, 0, client.right, headerH}, classic ? GetSysColor(COLOR_3DFACE) : RGB(245, 245, 245));
    FillColour(dc, RECT{0, headerH - 1, client.right, headerH}, grid);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    for (size_t c = 0; c < columns_.size(); ++c) {
      // Leaves room for the sort mark: the text ends 14 pixels before the column's right edge and
      // the triangle begins 12 before it.
      RECT t{left[c] + kPad + 2, 0, columnRight(c) - kPad - 10, headerH - 1};
      DrawText(dc, columns_[c].title.c_str(), -1, &t,
               DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | (columns_[c].alignRight ? DT_RIGHT : 0));
      if (c + 1 < columns_.size()) FillColour(dc, RECT{columnRight(c) - 1, 3, columnRight(c), headerH - 4}, grid);
      if (static_cast<int>(c) == sortColumn_)
        DrawTriangle(dc, columnRight(c) - 9, headerH / 2, sortDown_, GetSysColor(COLOR_3DSHADOW));
    }
  }
  // One row more than a full page, to paint the one cut off at the bottom; the loop stops early
  // when the rows run out.
  const int shown = chooser_ ? 1 : PageRows() + 1;
  for (int i = 0; i < shown; ++i) {
    const int row = chooser_ ? focus_ : top_ + i;
    if (row < 0 || row >= Count()) break;
    // The chooser's row is centred in height: a row of 18 in a window of 24 starts at y = 3.
    const int y = chooser_ ? (client.bottom - h) / 2 : headerH + i * h;
    const ListRow& r = rows_[static_cast<size_t>(row)];
    const bool selected = selected_[static_cast<size_t>(row)] && !chooser_;
    RECT band{0, y, client.right, y + h};
    COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    if (selected) {
      if (focused) {
        FillColour(dc, band, classic ? GetSysColor(COLOR_HIGHLIGHT) : gk::user::AccentColour());
        text = GetSysColor(COLOR_HIGHLIGHTTEXT);
      } else {
        FillColour(dc, band, classic ? GetSysColor(COLOR_3DFACE) : RGB(222, 222, 222));
      }
    } else if (chooser_ && focused) {
      FillColour(dc, RECT{2, y, client.right - 20, y + h}, classic ? GetSysColor(COLOR_HIGHLIGHT) : gk::user::AccentColour());
      text = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    SetTextColor(dc, text);
    int textLeft = kPad;
    if (r.picture != RowPicture::kNone) {
      DrawPicture(dc, r.picture, kPad, y + (h - kPictureSize) / 2);
      textLeft += kPictureSize + kPad;
    }
    // Without columns only the first cell is drawn; with them, cells beyond the last column are
    // skipped, as left and columns_ have no entry for them.
    const size_t cells = columns_.empty() ? std::min<size_t>(r.cells.size(), 1) : std::min(r.cells.size(), columns_.size());
    for (size_t c = 0; c < cells; ++c) {
      // The first cell starts after the picture, at 4 + 16 + 4 = 24 pixels, or at 4 without one;
      // the others start at their column.
      const int cl = columns_.empty() ? textLeft : (c == 0 ? textLeft : left[c] + kPad);
      const int cr = columns_.empty() ? static_cast<int>(client.right) - (chooser_ ? 22 : kPad) : columnRight(c) - kPad;
      RECT t{cl, y, cr, y + h};
      const bool right = !columns_.empty() && columns_[c].alignRight;
      DrawText(dc, r.cells[c].c_str(), -1, &t,
               DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | (right ? DT_RIGHT : 0));
    }
    if (focused && row == focus_ && !chooser_ && !dropOwner_) DrawFocusRect(dc, &band);
  }
  if (chooser_) {
    const int cx = client.right - 11, cy = client.bottom / 2;
    DrawTriangle(dc, cx, cy, true, GetSysColor(COLOR_WINDOWTEXT));
  }
  // The previous font goes back before EndPaint gives up the device context.
  SelectObject(dc, oldFont);
  EndPaint(self, &ps);
}

LRESULT FileList::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      // Paint fills the whole client area, so erasing it beforehand would only add flicker.
      return 1;
    case WM_SIZE:
      UpdateScroll();
      Repaint();
      return 0;
    case WM_KILLFOCUS:
      CloseDrop();
      Repaint();
      return 0;
    case WM_SETFOCUS:
      Repaint();
      return 0;
    case WM_DESTROY:
      // The dropped list is a window of its own and goes before the chooser it reports to.
      CloseDrop();
      return 0;
    case kDropPicked:
      // The cast through INT_PTR brings the posted -1 back as -1, which Pick takes as nothing
      // chosen.
      if (chooser_) Pick(static_cast<int>(static_cast<INT_PTR>(wParam)));
      return 0;
    case kGetDlgCode:
      // With the list down, Enter, Esc and Tab must come to DroppedKey rather than work the
      // dialog's buttons and focus.
      return dropped_ ? kWantAllKeys : kWantArrowsAndChars;
    case WM_SYSKEYDOWN:
      if (chooser_ && wParam == VK_DOWN) {
        if (dropped_) CloseDrop();
        else Drop();
        return 0;
      }
      return DefWindowProc(self, message, wParam, lParam);
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wParam);
      // The row height follows the font, so the page size and scroll range are worked out again
      // even when no repaint is asked for.
      UpdateScroll();
      if (LOWORD(lParam)) Repaint();
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_KEYDOWN:
      Key(wParam);
      return 0;
    case WM_CHAR:
      Char(wParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      Click(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam, message == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEMOVE:
      if (dropOwner_) {  // the row under the mouse is the one a click would pick
        const int row = RowAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // Moves only when the row changes, which saves repainting on every small movement. Below
        // the window RowAt can name hidden rows, and MoveFocus then scrolls them into view.
        if (row >= 0 && row != focus_) MoveFocus(row, false, false);
      }
      return 0;
    case WM_MOUSEWHEEL: {
      const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      if (chooser_) {
        // Turning the wheel up gives positive notches and so an earlier row; the step stops at
        // either end and the parent is told as for a key.
        if (!rows_.empty()) MoveFocus(focus_ - notches, false, false);
        return 0;
      }
      UINT lines = 3;
      SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
      // One notch towards the user is -1, so with 3 lines per notch the list moves down by 3 rows.
      Scroll(-notches * static_cast<int>(lines));
      return 0;
    }
    case WM_VSCROLL: {
      switch (LOWORD(wParam)) {
        case SB_LINEUP: Scroll(-1); break;
        case SB_LINEDOWN: Scroll(1); break;
        case SB_PAGEUP: Scroll(-PageRows()); break;
        case SB_PAGEDOWN: Scroll(PageRows()); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
          SCROLLINFO si{};
          si.cbSize = sizeof si;
          si.fMask = SIF_TRACKPOS;
          GetScrollInfo(self, SB_VERT, &si);
          // Scroll takes a distance, so the thumb's position becomes a difference: 40 with top_ at
          // 25 moves by 15.
          Scroll(si.nTrackPos - top_);
          break;
        }
        default: break;
      }
      return 0;
    }
    default:
      return DefWindowProc(self, message, wParam, lParam);
  }
}

}  // namespace gk::dialogs
