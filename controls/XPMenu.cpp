/*
 * Makes menu items owner-drawn, measures them and paints them with gradients, pictures and check
 * boxes. InitMenuPopup has to run first at each opening: it copies the item texts into
 * process-wide tables and packs the measured sizes into the item data. MeasureItem unpacks those
 * sizes, and DrawItem paints through a CXPMenuItem, which joins the system's flags for the item
 * with the text and picture from the tables. MenuChar searches the same stored texts for access
 * keys, since the system does not match them for owner-drawn items.
 */
#include "controls/XPMenu.h"

#include <algorithm>
#include <map>
#include <vector>

#include "controls/XPMenuTools.h"
#include "imaging/core/RasterImage.h"
#include "imaging/draw/ZoomedDrawing.h"
#include "platform/afx/winapp.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/user/screen.h"

namespace {

// Blend modes of the pictures in the icon column.
constexpr int kBlendNormal = 0;
constexpr int kBlendLuminosity = 20;
// Where the label starts, and the room the icon column and margins take in an item.
constexpr int kLabelOffset = 30;
constexpr int kItemMargins = 42;
// The label starts 30 pixels in and the shortcut ends 12 before the right edge; together they make
// the 42 of kItemMargins, so change the three together.
constexpr int kShortcutMargin = 12;
constexpr int kMaxText = 255;

// Command texts are shared by id across the whole process: when two menus use one id, the text
// stored last is the one both draw.
struct Tables {
  std::map<UINT, std::string> commandTexts;
  std::map<HMENU, std::string> submenuTexts;
  std::map<UINT, CRasterImage*> pictures;
};

Tables& TheTables() {
  static Tables* tables = new Tables;  // lives until the process ends
  return *tables;
}

// Decodes UTF-8 so that MenuChar compares whole characters. The mask keeps the payload bits of the
// lead byte: for the bytes D0 96, n is 2 and (10 << 6) | 16 gives 416, all in hexadecimal. An
// invalid lead byte counts as one character, and bytes missing at the end count as zero.
std::vector<uint32_t> CodePoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (i + k < s.size() ? static_cast<unsigned char>(s[i + k]) & 0x3Fu : 0u);
    out.push_back(cp);
    i += static_cast<size_t>(n);
  }
  return out;
}

// Handles ASCII and two Cyrillic ranges; other characters come back unchanged. The second range
// lies 0x50 above its capitals, so 0x451 becomes 0x401.
uint32_t Upper(uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

// Used before measuring, because the access-key mark is drawn as an underline and takes no room.
// Only the first is removed, so "&&" still counts as one '&'.
std::string WithoutFirstPrefix(std::string s) {
  const size_t amp = s.find('&');
  if (amp != std::string::npos) s.erase(amp, 1);
  return s;
}

int TextWidth(HDC dc, const std::string& s) {
  if (s.empty()) return 0;
  SIZE size{};
  GetTextExtentPoint32(dc, s.c_str(), static_cast<int>(s.size()), &size);
  return size.cx;
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void FramedBox(HDC dc, const RECT& r, COLORREF frame, COLORREF fill) {
  CSelectPen pen(dc, frame);
  CSelectBrush brush(dc, fill);
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
}

bool KeyboardCues() {
  BOOL cues = FALSE;
  SystemParametersInfo(SPI_GETKEYBOARDCUES, 0, &cues, 0);
  return cues != FALSE;
}

COLORREF Sys(int index) { return GetSysColor(index); }

// Paints one popup item into `dc` (item coordinates in `r`).
void DrawPopupItem(HDC dc, HBITMAP bitmap, const RECT& r, const CXPMenuItem& item, bool selected, bool noAccel) {
  // Works from back to front: background, separator line or texts, check box, then the picture or
  // mark, which must land on top of the box.
  const bool disabled = item.IsDisabled();
  const COLORREF face = Sys(COLOR_BTNFACE), highlight = Sys(COLOR_HIGHLIGHT);
  const bool gradient = GetDeviceCaps(dc, BITSPIXEL) > 8;
  const int column = CXPMenu::GradientWidth();
  if (!selected) {
    if (gradient) {
      CXPMenuItem::DrawGradient(dc, CXPMenu::kColumnColor, CXPMenu::kFaceColor,
                                RECT{r.left, r.top, std::min<LONG>(r.left + column, r.right), r.bottom});
      Fill(dc, RECT{std::min<LONG>(r.left + column, r.right), r.top, r.right, r.bottom}, CXPMenu::kFaceColor);
    } else {
      Fill(dc, RECT{r.left, r.top, r.left + 22, r.bottom}, AdjustColor(face, 20, 0));
      Fill(dc, RECT{r.left + 22, r.top, r.right, r.bottom}, AdjustColor(face, 75, 0));
    }
  } else if (gradient) {
    CXPMenuItem::DrawGradient(dc, disabled ? AdjustColor(face, 73, 0) : CXPMenu::kColumnColor, CXPMenu::kFaceColor, r);
    // The frame goes on after the gradient and with the null brush; a solid fill would hide the
    // gradient.
    FramedBox(dc, r, highlight, static_cast<COLORREF>(-1));
  } else {
    FramedBox(dc, r, highlight, disabled ? AdjustColor(face, 73, 0) : AdjustColor(highlight, 70, -57));
  }
  if (item.IsSeparator()) {
    const int y = (r.top + r.bottom) / 2;
    CSelectPen pen(dc, AdjustColor(face, -18, 0));
    MoveToEx(dc, r.left + kLabelOffset, y, nullptr);
    LineTo(dc, r.right - 1, y);
    return;
  }
  const std::string label = item.Label(), shortcut = item.Shortcut();
  if (!label.empty()) {
    SetTextColor(dc, disabled ? AdjustColor(face, -18, 0) : Sys(COLOR_MENUTEXT));
    SetBkMode(dc, TRANSPARENT);
    const UINT hide = (noAccel && !KeyboardCues()) ? DT_HIDEPREFIX : 0;
    // InitMenuPopup measures with the same weight. If the two differed, the text of a default item
    // could outgrow the room reserved for it.
    CSelectBoldFont bold(dc, item.IsDefault());
    RECT text{r.left + kLabelOffset, r.top, r.right, r.bottom};
    DrawText(dc, label.c_str(), static_cast<int>(label.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | hide);
    RECT keys{r.left, r.top, r.right - kShortcutMargin, r.bottom};
    if (!shortcut.empty())
      DrawText(dc, shortcut.c_str(), static_cast<int>(shortcut.size()), &keys, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
  }
  // The check box behind a checked item's mark or picture.
  const COLORREF boxFill = disabled ? AdjustColor(face, 73, 0)
                           : selected ? AdjustColor(highlight, 50, -50)
                                      : AdjustColor(highlight, 70, -57);
  if (item.IsChecked()) FramedBox(dc, RECT{r.left + 1, r.top + 1, r.left + 20, r.bottom - 1}, highlight, boxFill);
  if (CRasterImage* picture = item.Picture()) {
    const int opacity = disabled ? 100 : selected ? 255 : 200;
    const int mode = disabled ? kBlendLuminosity : kBlendNormal;
    const int y = (r.bottom - r.top - picture->GetHeight()) / 2;
    // A failure leaves the item without its picture.
    DrawImageBlended(dc, bitmap, *picture, opacity, mode, 3, std::max(0, y), r.left, r.top);
  } else if (item.IsChecked()) {
    const COLORREF mark = Sys(COLOR_MENUTEXT);
    const int areaLeft = r.left + 5, areaRight = r.left + 20;
    if (item.IsRadio()) {
      const int cx = (areaLeft + areaRight) / 2, cy = (r.top + r.bottom) / 2;
      const COLORREF bullet = disabled ? AdjustColor(face, -27, 0) : mark;
      {
        CSelectPen pen(dc, bullet);
        CSelectBrush brush(dc, bullet);
        // Ellipse leaves out its right and bottom edges, so -3 and +4 give a bullet 7 pixels wide
        // around the centre.
        Ellipse(dc, cx - 3, cy - 3, cx + 4, cy + 4);
      }
      SetPixelV(dc, cx - 1, cy - 1, boxFill);
    } else {
      HDC source = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(source, gk::gdi::CheckMarkBitmap());
      // BitBlt paints a monochrome source in the target's text and background colours, so both are
      // set before the copy and put back after it.
      const COLORREF oldText = SetTextColor(dc, disabled ? AdjustColor(face, -18, 0) : mark);
      const COLORREF oldBack = SetBkColor(dc, boxFill);
      BitBlt(dc, areaLeft, r.top + 3, gk::gdi::kMenuCheckSize, gk::gdi::kMenuCheckSize, source, 0, 0, SRCCOPY);
      SetBkColor(dc, oldBack);
      SetTextColor(dc, oldText);
      SelectObject(source, old);
      DeleteDC(source);
    }
  }
}

void DrawBarItem(HDC dc, const RECT& r, const CXPMenuItem& item, bool noAccel) {
  Fill(dc, r, Sys(COLOR_BTNFACE));
  const std::string label = item.Label();
  if (label.empty()) return;
  SetTextColor(dc, item.IsDisabled() ? AdjustColor(Sys(COLOR_BTNFACE), -18, 0) : Sys(COLOR_MENUTEXT));
  SetBkMode(dc, TRANSPARENT);
  RECT text{r.left + 4, r.top, r.right - 4, r.bottom};
  DrawText(dc, label.c_str(), static_cast<int>(label.size()), &text,
           DT_SINGLELINE | DT_VCENTER | DT_CENTER | ((noAccel && !KeyboardCues()) ? DT_HIDEPREFIX : 0));
}

}  // namespace

// Flags, id and submenu come from the system, the text and picture from the tables. If the system
// does not find the item, the flags stay zero and the text empty; the text is also empty when
// InitMenuPopup has stored none.
CXPMenuItem::CXPMenuItem(HMENU menu, UINT item, bool byPosition) {
  m_info.cbSize = sizeof m_info;
  m_info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA;
  if (!GetMenuItemInfo(menu, item, byPosition, &m_info)) return;
  Tables& t = TheTables();
  if (m_info.hSubMenu) {
    auto it = t.submenuTexts.find(m_info.hSubMenu);
    if (it != t.submenuTexts.end()) m_text = it->second;
  } else {
    auto it = t.commandTexts.find(m_info.wID);
    if (it != t.commandTexts.end()) m_text = it->second;
    auto pic = t.pictures.find(m_info.wID);
    if (pic != t.pictures.end()) m_picture = pic->second;
  }
}

std::string CXPMenuItem::Label() const {
  const size_t tab = m_text.find('\t');
  return tab == std::string::npos ? m_text : m_text.substr(0, tab);
}

std::string CXPMenuItem::Shortcut() const {
  const size_t tab = m_text.find('\t');
  return tab == std::string::npos ? std::string() : m_text.substr(tab + 1);
}

// Paints one strip for each step of the channel that changes most. From kColumnColor to white, red
// changes by 75, so over 30 pixels each of the 75 steps is 0.4 wide. Steps 0 and 1 cover no whole
// pixel and are skipped; step 2 paints the first pixel in RGB(182, 197, 228).
void CXPMenuItem::DrawGradient(HDC dc, COLORREF from, COLORREF to, const RECT& rect) {
  // Equal colours would give zero steps and a division by zero below.
  if (from == to) {
    Fill(dc, rect, from);
    return;
  }
  const int dr = GetRValue(to) - GetRValue(from), dg = GetGValue(to) - GetGValue(from), db = GetBValue(to) - GetBValue(from);
  const int steps = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
  const double width = static_cast<double>(rect.right - rect.left) / steps;
  int right = rect.left;
  for (int t = 0; t < steps; ++t) {
    // Each left edge is computed just as the right edge of the step before, so the strips leave no
    // gaps.
    const int left = rect.left + static_cast<int>(t * width);
    right = rect.left + static_cast<int>((t + 1) * width);
    if (right <= left) continue;
    const COLORREF c = RGB(GetRValue(from) + static_cast<int>(t * (static_cast<double>(dr) / steps)),
                           GetGValue(from) + static_cast<int>(t * (static_cast<double>(dg) / steps)),
                           GetBValue(from) + static_cast<int>(t * (static_cast<double>(db) / steps)));
    Fill(dc, RECT{left, rect.top, right, rect.bottom}, c);
  }
  if (right < rect.right) Fill(dc, RECT{std::max<LONG>(right, rect.left), rect.top, rect.right, rect.bottom}, to);
}

void CXPMenu::EnableForWindow(CWnd* window, bool on) {
  if (window == nullptr || window->m_hWnd == nullptr) return;
  if (on) SetProp(window->m_hWnd, kWindowProperty, reinterpret_cast<HANDLE>(1));
  else RemoveProp(window->m_hWnd, kWindowProperty);
}

bool CXPMenu::IsEnabledForWindow(CWnd* window) {
  return window != nullptr && window->m_hWnd != nullptr && GetProp(window->m_hWnd, kWindowProperty) != nullptr;
}

// The table holds the bare pointer, so take a picture out with null before deleting it;
// MeasureItem and DrawItem would use it otherwise.
void CXPMenu::SetItemImage(UINT id, CRasterImage* picture) {
  if (picture) TheTables().pictures[id] = picture;
  else TheTables().pictures.erase(id);
}

int CXPMenu::GradientWidth() {
  // Read at the first call and then kept: later profile changes have no effect in this run, and a
  // first call without an application object fixes the width at 30.
  static const int width = [] {
    CWinApp* app = AfxGetApp();
    return app != nullptr ? static_cast<int>(app->GetProfileInt("MenuXP", "GradientWidth", 30)) : 30;
  }();
  return width;
}

void CXPMenu::InitMenuPopup(CWnd* window, CMenu* menu, bool enabled, bool menuBar) {
  if (!enabled || menu == nullptr || !IsMenu(menu->m_hMenu)) return;
  Tables& t = TheTables();
  for (auto it = t.submenuTexts.begin(); it != t.submenuTexts.end();) {
    if (!IsMenu(it->first)) it = t.submenuTexts.erase(it);
    else ++it;
  }
  CWnd* main = AfxGetMainWnd();
  HWND measureWindow = main != nullptr && main->m_hWnd != nullptr ? main->m_hWnd : (window ? window->m_hWnd : nullptr);
  HDC dc = ::GetDC(measureWindow);
  // DrawItem selects the same stock font; widths measured with another would not fit the drawn
  // text.
  CSelectStockFont font(dc, DEFAULT_GUI_FONT);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  const int fontHeight = tm.tmHeight;
  // At least 20: a font 13 high gives 20, one 16 high gives 22. The separator heights for these
  // are 8 and 10.
  const int itemHeight = fontHeight + 2 > 16 ? fontHeight + 6 : 20;
  const int separatorHeight = fontHeight / 2 + 2;
  const HMENU h = menu->m_hMenu;
  const int count = GetMenuItemCount(h);
  int labelWidth = 0, shortcutWidth = 0;
  for (int i = 0; i < count; ++i) {
    char text[kMaxText + 1] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = sizeof text;
    if (!GetMenuItemInfo(h, static_cast<UINT>(i), TRUE, &info)) continue;
    if (!(info.fType & MFT_OWNERDRAW) && !(menuBar && (info.fType & MFT_BITMAP))) {
      MENUITEMINFOA change{};
      change.cbSize = sizeof change;
      change.fMask = MIIM_FTYPE;
      change.fType = info.fType | MFT_OWNERDRAW;
      SetMenuItemInfo(h, static_cast<UINT>(i), TRUE, &change);
      // A bar item stores only its text width, in bits 16-31; by the zero low byte MeasureItem
      // tells it from a popup item.
      if (menuBar) {
        change.fMask = MIIM_DATA;
        change.dwItemData = static_cast<ULONG_PTR>(TextWidth(dc, text)) << 16;
        SetMenuItemInfo(h, static_cast<UINT>(i), TRUE, &change);
      }
    }
    if (info.fType & MFT_SEPARATOR) continue;
    if (info.hSubMenu) t.submenuTexts[info.hSubMenu] = text;
    else t.commandTexts[info.wID] = text;
    if (menuBar) continue;
    // Built only after the text is stored above, because the constructor reads it back from the
    // tables.
    CXPMenuItem item(h, static_cast<UINT>(i), true);
    CSelectBoldFont bold(dc, item.IsDefault());
    labelWidth = std::max(labelWidth, TextWidth(dc, WithoutFirstPrefix(item.Label())));
    shortcutWidth = std::max(shortcutWidth, TextWidth(dc, item.Shortcut()));
  }
  ::ReleaseDC(measureWindow, dc);
  if (menuBar) return;
  // A second pass, since each item stores the widest label and shortcut of the whole popup, known
  // only now. It overwrites the item data, so the menu's owner cannot keep values of its own
  // there. Label 100, shortcut 40 and height 20 pack to 0x642814.
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    if (!GetMenuItemInfo(h, static_cast<UINT>(i), TRUE, &info)) continue;
    MENUITEMINFOA change{};
    change.cbSize = sizeof change;
    change.fMask = MIIM_DATA;
    change.dwItemData = (info.fType & MFT_SEPARATOR)
                            ? static_cast<ULONG_PTR>(separatorHeight & 0xFF)
                            : (static_cast<ULONG_PTR>(labelWidth & 0xFFFF) << 16) |
                                  (static_cast<ULONG_PTR>(shortcutWidth & 0xFF) << 8) |
                                  static_cast<ULONG_PTR>(itemHeight & 0xFF);
    SetMenuItemInfo(h, static_cast<UINT>(i), TRUE, &change);
  }
}

// Undoes the packing of InitMenuPopup: 0x642814 gives a height of 20 and a width of 100 + 40 + 42
// = 182. A taller picture raises the height.
void CXPMenu::MeasureItem(LPMEASUREITEMSTRUCT measure) {
  if (measure == nullptr || measure->CtlType != ODT_MENU) return;
  const ULONG_PTR data = measure->itemData;
  measure->itemHeight = static_cast<UINT>(data & 0xFF);
  if (measure->itemHeight == 0) {
    measure->itemWidth = static_cast<UINT>((data >> 16) & 0xFFFF) + 4;
    return;
  }
  measure->itemWidth = static_cast<UINT>(((data >> 16) & 0xFFFF) + ((data >> 8) & 0xFF)) + kItemMargins;
  auto pic = TheTables().pictures.find(measure->itemID);
  if (pic != TheTables().pictures.end() && pic->second != nullptr)
    measure->itemHeight = std::max<UINT>(measure->itemHeight, static_cast<UINT>(pic->second->GetHeight()));
}

bool CXPMenu::DrawItem(LPDRAWITEMSTRUCT draw, CWnd*) {
  if (draw == nullptr || draw->CtlType != ODT_MENU) return false;
  HMENU menu = reinterpret_cast<HMENU>(draw->hwndItem);
  CXPMenuItem item(menu, draw->itemID, false);
  const RECT r = draw->rcItem;
  // Declared before the font so that it is destroyed after it: the old font goes back first, then
  // the finished item is copied to the target in one step.
  CBufferDC buffer(draw->hDC, r);
  CSelectStockFont font(buffer, DEFAULT_GUI_FONT);
  const bool selected = (draw->itemState & ODS_SELECTED) != 0;
  const bool hot = (draw->itemState & ODS_HOTLIGHT) != 0, inactive = (draw->itemState & ODS_INACTIVE) != 0;
  const bool noAccel = (draw->itemState & ODS_NOACCEL) != 0;
  if (draw->itemData != 0) DrawPopupItem(buffer, buffer.Bitmap(), r, item, selected || (hot && !inactive), noAccel);
  else DrawBarItem(buffer, r, item, noAccel);
  return true;
}

bool CXPMenu::IsOwnerDrawMenu(CMenu* menu) {
  if (menu == nullptr) return false;
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE;
  return GetMenuItemInfo(menu->m_hMenu, 0, TRUE, &info) && (info.fType & MFT_OWNERDRAW);
}

LRESULT CXPMenu::MenuChar(CMenu* menu, UINT character, UINT flags) {
  if (menu == nullptr) return 0;
  const bool popup = (flags & MF_POPUP) && !(flags & MF_SYSMENU);
  if (!popup && flags != 0) return 0;
  const uint32_t key = Upper(character);
  const int count = GetMenuItemCount(menu->m_hMenu);
  for (int i = 0; i < count; ++i) {
    const CXPMenuItem item(menu->m_hMenu, static_cast<UINT>(i), true);
    std::vector<uint32_t> label = CodePoints(item.Label());
    for (uint32_t& c : label) c = Upper(c);
    // Starts at the last position but one, so label[k + 1] stays inside the label; labels under
    // two characters are not searched. An '&' right after another is taken as literal text.
    for (size_t k = label.size() >= 2 ? label.size() - 2 + 1 : 0; k-- > 0;) {
      if (label[k] == '&' && label[k + 1] == key && (k == 0 || label[k - 1] != '&'))
        return MAKELRESULT(static_cast<WORD>(i), MNC_EXECUTE);
    }
  }
  return 0;
}
