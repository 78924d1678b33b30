/*
 * Builds dialogs from templates and runs them: controls, focus, default button, keyboard cues and
 * the modal loop. MakeDialog serves both the modeless and the modal entry points; RunModalDialog
 * then pumps messages and passes them to IsDialogMessage, which turns navigation keys and
 * mnemonics into focus moves and clicks. DefDlgProc lets the dialog's own procedure answer first
 * and supplies the defaults. The state of a dialog is a DialogInfo keyed by its window, added
 * after the window is created and erased at WM_NCDESTROY.
 */
#include "platform/user/dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/base/rect.h"
#include "platform/base/winerror.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawdefs.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/resources/resourceloaders.h"
#include "platform/resources/templates.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/messagebox.h"
#include "platform/user/nonclient.h"
#include "platform/user/screen.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace {

// The button and static messages and styles the dialog manager uses.
constexpr UINT kBmGetCheck = 0x00F0;
constexpr UINT kBmSetCheck = 0x00F1;
constexpr UINT kBmSetStyle = 0x00F4;
constexpr UINT kBmClick = 0x00F5;
constexpr DWORD kBsPushButton = 0x0000;
constexpr DWORD kBsDefPushButton = 0x0001;
constexpr DWORD kSsTypeMask = 0x001F;
constexpr DWORD kSsNoPrefix = 0x0080;
constexpr UINT kEmSetSel = 0x00B1;
constexpr WORD kBnClicked = 0;

struct DialogInfo {
  HFONT font = nullptr;
  bool ownFont = false;
  // Pixels for 4 horizontal and 8 vertical dialog units, as measured from the dialog's font.
  SIZE units{6, 13};
  // 0 means that no default button is named; DM_GETDEFID then answers 0.
  int defId = IDOK;
  bool modal = false;
  // Tells the modal loop to stop at its next turn; the loop, not the setter, destroys the window.
  bool ended = false;
  INT_PTR result = 0;
  // The control that gets the focus back when the dialog is activated or shown by the modal loop.
  HWND savedFocus = nullptr;
  // UISF_* bits; a set bit means that cue is hidden.
  WORD uiState = 0;
};

std::mutex g_mutex;
std::map<HWND, DialogInfo>& Dialogs() {
  static auto* dialogs = new std::map<HWND, DialogInfo>;
  return *dialogs;
}

// The lock covers the lookup only. The pointer stays good while other dialogs come and go, because
// map nodes do not move, but it dies when this dialog's WM_NCDESTROY erases the record. Look it up
// again after anything that may destroy the dialog.
DialogInfo* Info(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Dialogs().find(hwnd);
  return it == Dialogs().end() ? nullptr : &it->second;
}

// The procedure a dialog being made gets from its first message on.
thread_local DLGPROC t_pendingProc = nullptr;

LRESULT DialogClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefDlgProc(hwnd, message, wParam, lParam);
}

void RegisterDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = DialogClassProc;
    // Room in each window for the dialog procedure and the message result, which DefDlgProc keeps
    // at DWLP_DLGPROC and DWLP_MSGRESULT.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = kDialogClassName;
    RegisterClass(&wc);
  });
}

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }
DWORD ExStyle(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE)); }

// With `msg`, the control is told which key is in question and can answer for that key alone;
// without it, the answer is about the control in general.
LRESULT DlgCode(HWND hwnd, const MSG* msg = nullptr) {
  return SendMessage(hwnd, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

// Goes by the window's answer and not its class, so a custom control that answers like a push
// button is treated as one.
bool IsPushButton(HWND hwnd) { return (DlgCode(hwnd) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0; }

std::string TextOf(HWND hwnd) {
  const int length = GetWindowTextLength(hwnd);
  // One byte more for the closing zero. The text is then cut to the count really copied, which may
  // be less than the length announced.
  std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
  const int got = GetWindowText(hwnd, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

// The average character width and the height of a font, as dialog units use them.
SIZE FontUnits(HFONT font) {
  SIZE units{6, 13};
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return units;
  HGDIOBJ old = SelectObject(dc, font);
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE size{};
  TEXTMETRIC metrics{};
  if (GetTextExtentPoint32(dc, kLetters, 52, &size) && GetTextMetrics(dc, &metrics) && size.cx > 0) {
    // Average letter width, rounded to the nearest pixel: 52 letters 338 pixels wide give 338 / 26
    // = 13, and (13 + 1) / 2 = 7 for an average of 6.5.
    units.cx = (size.cx / 26 + 1) / 2;
    units.cy = metrics.tmHeight;
  }
  // The font has to leave the context before the context is deleted, since the dialog goes on
  // using it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return units;
}

bool IsDialogFace(const std::string& face) {
  static const char* kFaces[] = {"MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif", "Microsoft Sans Serif", "Tahoma"};
  for (const char* f : kFaces)
    if (strcasecmp(f, face.c_str()) == 0) return true;
  return false;
}

// The dialog's font and whether the dialog owns it.
HFONT TemplateFont(const gk::res::DialogTemplate& t, bool* own) {
  *own = false;
  if (t.style & DS_SETFONT && t.pointSize != 0) {
    // The usual 8 point dialog faces map to the stock font, which nobody has to delete. A weight
    // of 0 (unset) passes this test too.
    if (t.pointSize == 8 && IsDialogFace(t.faceName) && t.weight <= FW_NORMAL && !t.italic)
      return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // A negative height asks for the character height instead of the cell height: 9 points at 96
    // dots per inch give MulDiv(9, 96, 72) = 12, so -12.
    HFONT font = CreateFont(-MulDiv(t.pointSize, 96, 72), 0, 0, 0, t.weight ? t.weight : FW_NORMAL, t.italic, 0, 0,
                            t.charset, 0, 0, 0, 0, t.faceName.empty() ? gk::gdi::kDialogFontFace : t.faceName.c_str());
    if (font != nullptr) {
      *own = true;
      return font;
    }
  }
  // Also reached when DS_SETFONT came without a point size or its font could not be made.
  if (t.style & DS_FIXEDSYS) {
    HFONT font = CreateFont(gk::gdi::kDialogFontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH,
                            "Courier New");
    if (font != nullptr) {
      *own = true;
      return font;
    }
  }
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

RECT ToPixels(SIZE units, int x, int y, int cx, int cy) {
  // Edges are scaled, not sizes, so controls that touch in dialog units touch in pixels. With
  // units of 6 by 13, x = 7 and cx = 51 give left 11 and right 87, 76 pixels wide, where scaling
  // 51 alone would give 77.
  return RECT{MulDiv(x, units.cx, 4), MulDiv(y, units.cy, 8), MulDiv(x + cx, units.cx, 4),
              MulDiv(y + cy, units.cy, 8)};
}

// "#128" ... "#133" name the predefined classes.
std::string ControlClass(const std::string& name) {
  static const char* kAtoms[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
  if (name.size() > 1 && name[0] == '#') {
    const long atom = std::strtol(name.c_str() + 1, nullptr, 10);
    // "#129" is 0x81, so index 1, "Edit". A number outside the range leaves the name as it was.
    if (atom >= 0x80 && atom <= 0x85) return kAtoms[atom - 0x80];
  }
  return name;
}

RECT WorkArea() {
  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// Every window inside `dialog` that keyboard navigation sees, in z-order: the children
// of control parents instead of the control parents themselves.
void Walk(HWND parent, std::vector<HWND>* out) {
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (ExStyle(child) & WS_EX_CONTROLPARENT) {
      // A hidden or disabled control parent takes its whole subtree out of navigation. Plain
      // controls are listed even when hidden or disabled, so callers test them with Usable.
      if (IsWindowVisible(child) && IsWindowEnabled(child)) Walk(child, out);
    } else {
      out->push_back(child);
    }
  }
}

bool Usable(HWND hwnd) { return IsWindowVisible(hwnd) && IsWindowEnabled(hwnd); }

// The dialog whose control list holds `hwnd`: the nearest ancestor that is not a control parent.
HWND OuterDialog(HWND hwnd) {
  HWND top = hwnd;
  // Both styles are needed to climb on: a page nested in a sheet leads to the sheet, while a
  // top-level window ends the climb even if it is a control parent.
  while (top != nullptr && (Style(top) & WS_CHILD) && (ExStyle(top) & WS_EX_CONTROLPARENT)) {
    HWND parent = GetParent(top);
    if (parent == nullptr) break;
    top = parent;
  }
  return top;
}

// The default push button follows the focus: a focused push button looks default,
// else the DM_GETDEFID button does.
void MoveDefaultButton(HWND dialog, HWND focus) {
  HWND target = nullptr;
  if (focus != nullptr && IsPushButton(focus)) {
    target = focus;
  } else {
    const LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
    // The high word tells a real id from "none"; the id alone could not.
    if (HIWORD(def) == DC_HASDEFID) {
      HWND item = GetDlgItem(dialog, LOWORD(def));
      if (item != nullptr && IsPushButton(item)) target = item;
    }
  }
  std::vector<HWND> all;
  Walk(dialog, &all);
  // The old look is taken away before the new one is given. Only buttons whose look has to change
  // get a message, so calling this again for the same focus changes nothing.
  for (HWND h : all)
    if (h != target && (DlgCode(h) & DLGC_DEFPUSHBUTTON)) SendMessage(h, kBmSetStyle, kBsPushButton, TRUE);
  if (target != nullptr && (DlgCode(target) & DLGC_UNDEFPUSHBUTTON))
    SendMessage(target, kBmSetStyle, kBsDefPushButton, TRUE);
}

}  // namespace

// Handles a push button losing the focus to something that is not a push button: the look goes
// back to the dialog's named default button. If the focus goes to another push button, this does
// nothing.
void gk::user::DefaultButtonLostFocus(HWND button, HWND focus) {
  if (button == nullptr || focus == nullptr || !IsWindow(focus) || IsPushButton(focus)) return;
  HWND parent = GetParent(button);
  if (parent == nullptr) return;
  // The button may sit in a nested page, while the default id and the control list belong to the
  // dialog around it.
  HWND dialog = OuterDialog(parent);
  if (dialog == nullptr || !IsChild(dialog, focus) || Info(dialog) == nullptr) return;
  // Only a dialog whose named default button is there has one to give the look back to.
  const LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
  if (HIWORD(def) != DC_HASDEFID) return;
  HWND item = GetDlgItem(dialog, LOWORD(def));
  // When the button that lost the focus is the named default itself, it simply keeps its look.
  if (item == nullptr || item == button || !IsPushButton(item)) return;
  MoveDefaultButton(dialog, focus);
}

namespace {

// Gives a control the focus as keyboard navigation does: an edit's text is selected.
void DialogSetFocus(HWND dialog, HWND control) {
  if (control == nullptr) return;
  // The range 0 to -1 selects the whole text, so typing replaces it.
  if (DlgCode(control) & DLGC_HASSETSEL) SendMessage(control, kEmSetSel, 0, -1);
  MoveDefaultButton(dialog, control);
  SetFocus(control);
  // A control that hands the focus to an edit of its own (a numeric edit) has that
  // edit's text selected too, so the typed number replaces it.
  HWND inner = GetFocus();
  if (inner != control && inner != nullptr && IsChild(control, inner) && (DlgCode(inner) & DLGC_HASSETSEL))
    SendMessage(inner, kEmSetSel, 0, -1);
}

// Clearing a "hide" bit shows the cue. DefDlgProc of a child dialog hands the request to its
// parent, and the outermost dialog sends the change down to all its controls.
void ShowCues(HWND dialog, WORD cues) { SendMessage(dialog, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, cues), 0); }

// Folds a code point for comparing mnemonics: Latin and Cyrillic letters.
uint32_t Fold(uint32_t c) {
  // Upper case goes to lower case by fixed distances: U+0041 to U+0061, U+0410 to U+0430, U+0401
  // to U+0451. Other code points stay as they are, so they match only themselves.
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

// Decodes the UTF-8 character that starts at byte `i`. The bytes D0 96 give (0x10 << 6) | 0x16 =
// U+0416. Continuation bytes beyond the end count as 0, so cut-off text is not read past its end.
uint32_t DecodeAt(const std::string& s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  auto cont = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) & 0x3F : 0; };
  if (b < 0x80) return b;
  if ((b & 0xE0) == 0xC0) return ((b & 0x1F) << 6) | cont(1);
  if ((b & 0xF0) == 0xE0) return ((b & 0x0F) << 12) | (cont(1) << 6) | cont(2);
  return ((b & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
}

// The character after the text's "&" prefix (a doubled "&&" is a plain ampersand); 0 for none.
uint32_t Mnemonic(const std::string& text) {
  // Stopping one short means a trailing "&" names nothing. In "Save && E&xit" the pair is skipped
  // and the answer is 'x'; the first single "&" wins.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return Fold(DecodeAt(text, i + 1));
  }
  return 0;
}

// Only a static can be ruled out, by SS_NOPREFIX or by a type outside the ones listed; other
// controls always count.
bool HasMnemonicText(HWND hwnd, LRESULT code) {
  if (code & DLGC_STATIC) {
    const DWORD style = Style(hwnd);
    const DWORD type = style & kSsTypeMask;
    if (style & kSsNoPrefix) return false;
    return type <= 2 || type == 0x0B || type == 0x0C;
  }
  return true;
}

// Acts on the control whose text carries the mnemonic `ch`; false when there is none.
bool HandleMnemonic(HWND dialog, uint32_t ch) {
  ch = Fold(ch);
  if (ch == 0) return false;
  std::vector<HWND> all;
  Walk(dialog, &all);
  if (all.empty()) return false;
  HWND focus = GetFocus();
  // The search begins after the focused control and wraps round, so repeating a key steps through
  // controls that share a mnemonic. With five controls and the focus on index 3, the order is 4,
  // 0, 1, 2, 3. A focus outside the list starts it at 0.
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == focus) start = i + 1;
  for (size_t k = 0; k < all.size(); ++k) {
    HWND h = all[(start + k) % all.size()];
    if (!Usable(h)) continue;
    const LRESULT code = DlgCode(h);
    if (!HasMnemonicText(h, code) || Mnemonic(TextOf(h)) != ch) continue;
    ShowCues(dialog, UISF_HIDEACCEL | UISF_HIDEFOCUS);
    if (code & DLGC_STATIC) {
      // The label names the next control that can take the focus.
      const size_t at = (start + k) % all.size();
      // Looks only forward from the label, without wrapping. The key counts as handled even when
      // no control follows.
      for (size_t j = at + 1; j < all.size(); ++j) {
        if (!Usable(all[j]) || (DlgCode(all[j]) & DLGC_STATIC)) continue;
        DialogSetFocus(dialog, all[j]);
        break;
      }
      return true;
    }
    // A push button is clicked without being given the focus here; check boxes and radio buttons
    // take the focus first and are then clicked; anything else only gets the focus.
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      SendMessage(h, kBmClick, 0, 0);
    } else if (code & DLGC_BUTTON || code & DLGC_RADIOBUTTON) {
      DialogSetFocus(dialog, h);
      SendMessage(h, kBmClick, 0, 0);
    } else {
      DialogSetFocus(dialog, h);
    }
    return true;
  }
  return false;
}

void ClickCommand(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  // A disabled button blocks its command, also when it comes from the keyboard. A missing one does
  // not: the command goes out with a null window, so Escape works in a dialog without a Cancel
  // button.
  if (item != nullptr && !IsWindowEnabled(item)) {
    MessageBeep(0);
    return;
  }
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), kBnClicked), reinterpret_cast<LPARAM>(item));
}

void Dispatch(const MSG* msg) {
  TranslateMessage(msg);
  DispatchMessage(msg);
}

HWND MakeDialog(HINSTANCE instance, const gk::res::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param) {
  RegisterDialogClass();
  bool ownFont = false;
  HFONT font = TemplateFont(t, &ownFont);
  const SIZE units = FontUnits(font);

  DWORD style = t.style;
  DWORD exStyle = t.exStyle;
  if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  // A dialog used as a page has no caption of its own, and as a control parent it lets Walk step
  // inside, so its controls join the outer dialog's tab order.
  if (style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    exStyle |= WS_EX_CONTROLPARENT;
  }
  const bool visible = (style & WS_VISIBLE) != 0;
  // The window is made hidden and shown at the end, so nobody sees it before its controls exist
  // and WM_INITDIALOG has run.
  style &= ~WS_VISIBLE;

  RECT rect = ToPixels(units, t.x, t.y, t.cx, t.cy);
  OffsetRect(&rect, -rect.left, -rect.top);
  // The template gives the size of the client area; the frame is added around it here.
  AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  POINT origin{MulDiv(t.x, units.cx, 4), MulDiv(t.y, units.cy, 8)};
  const bool child = (style & WS_CHILD) != 0;
  if (!child) {
    // Template positions count from the parent's client area, unless DS_ABSALIGN makes them screen
    // positions. A child dialog skips this whole block, because its position is already relative
    // to its parent.
    if (parent != nullptr && !(style & DS_ABSALIGN)) ClientToScreen(parent, &origin);
    const RECT work = WorkArea();
    if (style & DS_CENTER) {
      origin = POINT{work.left + (work.right - work.left - width) / 2, work.top + (work.bottom - work.top - height) / 2};
    } else if (style & DS_CENTERMOUSE) {
      POINT cursor{};
      GetCursorPos(&cursor);
      origin = POINT{cursor.x - width / 2, cursor.y - height / 2};
    }
    // Keeps the window inside the work area. The left and top limits are applied last, so they win
    // for a window that is too large: with a work area from 0 to 800 and a width of 1000, min(x,
    // -200) and then max(0, -200) give 0.
    origin.x = std::max(work.left, std::min<LONG>(origin.x, work.right - width));
    origin.y = std::max(work.top, std::min<LONG>(origin.y, work.bottom - height));
  }

  const std::string className = t.className.empty() ? kDialogClassName : ControlClass(t.className);
  // CreateWindowEx sends WM_NCCREATE before it returns, and DefDlgProc picks the procedure up from
  // here at that moment. It is cleared afterwards in case nothing took it, so that the next dialog
  // on this thread does not inherit it.
  t_pendingProc = proc;
  HWND dialog = CreateWindowEx(exStyle, className.c_str(), t.caption.c_str(), style, origin.x, origin.y, width, height,
                               parent, nullptr, instance, nullptr);
  t_pendingProc = nullptr;
  if (dialog == nullptr) {
    // No DialogInfo exists yet, so WM_NCDESTROY cannot free the font and it has to be done here.
    if (ownFont) DeleteObject(font);
    return nullptr;
  }
  // A dialog inside another (a property page, a sheet over a placeholder) shows the
  // keyboard cues as its parent dialog does now: a page made after a key press shows its
  // focus rectangle like the rest of the window.
  WORD cues = UISF_HIDEACCEL | UISF_HIDEFOCUS;
  if (child && parent != nullptr && Info(parent) != nullptr)
    cues = static_cast<WORD>(SendMessage(parent, WM_QUERYUISTATE, 0, 0)) & (UISF_HIDEACCEL | UISF_HIDEFOCUS);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // From here on the record owns the font, and destroying the dialog frees it.
    DialogInfo& info = Dialogs()[dialog];
    info.font = font;
    info.ownFont = ownFont;
    info.units = units;
    info.uiState = cues;
  }
  // For a template class whose window procedure did not bring WM_NCCREATE to DefDlgProc.
  if (GetWindowLongPtr(dialog, DWLP_DLGPROC) == 0 && proc != nullptr)
    SetWindowLongPtr(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  SendMessage(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  for (const gk::res::DialogItem& item : t.items) {
    const RECT r = ToPixels(units, item.x, item.y, item.cx, item.cy);
    const std::string cls = ControlClass(item.className);
    // A title given as a resource number travels as text: 101 becomes "#101".
    const std::string text = item.textResource != 0 ? "#" + std::to_string(item.textResource) : item.text;
    HWND control = CreateWindowEx(item.exStyle, cls.c_str(), text.c_str(), item.style | WS_CHILD, r.left, r.top,
                                  r.right - r.left, r.bottom - r.top, dialog,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), instance, nullptr);
    if (control == nullptr) {
      if (t.style & DS_NOFAILCREATE) continue;
      // Destroying the dialog also takes the controls made so far.
      DestroyWindow(dialog);
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  // Sent only after the controls exist, since DefDlgProc passes it on to each child of the dialog.
  if (cues != 0) SendMessage(dialog, WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, cues), 0);

  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  const LRESULT setFocus = SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  // The WM_INITDIALOG handler may have destroyed the dialog; nothing below may touch it then.
  if (!IsWindow(dialog)) return nullptr;
  MoveDefaultButton(dialog, nullptr);
  // A nonzero answer asks for the focus to be placed here; zero means that the handler did it. The
  // dialog may still be hidden, so the choice is also saved for the modal loop or the first
  // activation. Child dialogs leave the focus where it is.
  if (setFocus && !child && first != nullptr) {
    if (DialogInfo* info = Info(dialog)) info->savedFocus = first;
    if (DlgCode(first) & DLGC_HASSETSEL) SendMessage(first, kEmSetSel, 0, -1);
  }
  if (visible) ShowWindow(dialog, SW_SHOWNORMAL);
  if (setFocus && !child && first != nullptr && IsWindowVisible(dialog)) DialogSetFocus(dialog, first);
  return dialog;
}

}  // namespace

HWND CreateDialogIndirectParam(HINSTANCE instance, const gk::res::DialogTemplate* dialog, HWND parent, DLGPROC proc,
                               LPARAM param) {
  if (dialog == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return MakeDialog(instance, *dialog, parent, proc, param);
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  gk::res::DialogTemplate t;
  if (!gk::res::LoadDialogTemplate(instance, templateName, &t)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return MakeDialog(instance, t, parent, proc, param);
}

namespace {

HWND ModalOwner(HWND parent) {
  if (parent == nullptr) return nullptr;
  // A control given as parent stands for its top-level window, so the modal loop disables the
  // whole window and not just that control. The template's position then counts from that window
  // too.
  HWND root = GetAncestor(parent, GA_ROOT);
  return root != nullptr ? root : parent;
}

INT_PTR BoxFrom(HINSTANCE instance, const gk::res::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param) {
  gk::res::DialogTemplate hidden = t;
  // RunModalDialog shows the dialog itself, after it has disabled the owner.
  hidden.style &= ~WS_VISIBLE;
  HWND owner = ModalOwner(parent);
  HWND dialog = MakeDialog(instance, hidden, owner, proc, param);
  if (dialog == nullptr) return -1;
  return gk::user::RunModalDialog(dialog);
}

}  // namespace

INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const gk::res::DialogTemplate* dialog, HWND parent, DLGPROC proc,
                               LPARAM param) {
  if (dialog == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return BoxFrom(instance, *dialog, parent, proc, param);
}

INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  gk::res::DialogTemplate t;
  if (!gk::res::LoadDialogTemplate(instance, templateName, &t)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  return BoxFrom(instance, t, parent, proc, param);
}

namespace gk::user {

INT_PTR RunModalDialog(HWND dialog, const std::function<bool()>& continueModal,
                       const std::function<bool(MSG*)>& preTranslate) {
  DialogInfo* info = Info(dialog);
  if (info == nullptr) return -1;
  info->modal = true;
  HWND owner = GetWindow(dialog, GW_OWNER);
  // Only an owner that was enabled is enabled again at the end. A second modal dialog over the
  // same owner therefore does not wake it while the first still runs.
  const bool disabledOwner = owner != nullptr && IsWindowEnabled(owner);
  if (disabledOwner) EnableWindow(owner, FALSE);
  if (!info->ended) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    if (info->savedFocus != nullptr && IsWindow(info->savedFocus) && IsChild(dialog, info->savedFocus))
      DialogSetFocus(dialog, info->savedFocus);
  }
  const bool idleMessages = !(Style(dialog) & DS_NOIDLEMSG);
  bool quit = false;
  WPARAM quitCode = 0;
  bool idleSent = false;
  for (;;) {
    // Looked up afresh on each turn, because the handlers run below may have destroyed the dialog
    // and its record.
    info = Info(dialog);
    if (info == nullptr || info->ended) break;
    MSG msg{};
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      // The owner hears WM_ENTERIDLE once each time the queue runs dry; the next message resets
      // the flag. Without the flag the `continue` would spin instead of reaching WaitMessage.
      if (idleMessages && owner != nullptr && !idleSent) {
        idleSent = true;
        SendMessage(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
        continue;  // the idle handler may have ended the dialog or queued something
      }
      WaitMessage();
      continue;
    }
    // WM_QUIT is taken off the queue here and posted again after the clean-up, so that the loop
    // outside this one ends too.
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      quit = true;
      quitCode = msg.wParam;
      break;
    }
    idleSent = false;
    // A message that `preTranslate` takes goes no further. Otherwise the dialog's keyboard
    // handling has the next chance, and messages for other windows of the thread are dispatched as
    // usual.
    if (preTranslate && preTranslate(&msg)) {
    } else if (!IsWindow(dialog) || !IsDialogMessage(dialog, &msg)) {
      Dispatch(&msg);
    }
    if (!IsWindow(dialog)) break;
    // Asked after each message handled, not while the loop waits; an answer of false ends the loop
    // with the result stored so far.
    if (continueModal && !continueModal()) {
      if (DialogInfo* i = Info(dialog)) i->ended = true;
      break;
    }
  }
  INT_PTR result = 0;
  // A dialog destroyed from outside the loop has no record left, and the result stays 0.
  if (DialogInfo* i = Info(dialog)) {
    result = i->result;
    i->modal = false;
  }
  // The owner has to be enabled before the dialog goes: a disabled window cannot take the
  // activation, and it would pass to some other window.
  if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) {
    if (owner != nullptr && IsWindow(owner) && GetActiveWindow() == dialog) SetActiveWindow(owner);
    DestroyWindow(dialog);
  }
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  return result;
}

bool DialogIsModal(HWND dialog) {
  DialogInfo* info = Info(dialog);
  return info != nullptr && info->modal && !info->ended;
}

SIZE DialogBaseUnits(HWND dialog) {
  DialogInfo* info = Info(dialog);
  if (info != nullptr) return info->units;
  // Without a dialog record, the system units are used: the width in the low word, the height in
  // the high one.
  const LONG units = GetDialogBaseUnits();
  return SIZE{LOWORD(units), HIWORD(units)};
}

}  // namespace gk::user

BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogInfo* info = Info(dialog);
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  info->result = result;
  if (info->modal) {
    // Only a mark, because this usually runs inside one of the dialog's own handlers. The loop
    // destroys the window once the handler has returned, and the posted message makes WaitMessage
    // return when nothing else is queued.
    info->ended = true;
    PostMessage(dialog, WM_NULL, 0, 0);  // wakes the loop
  } else {
    ShowWindow(dialog, SW_HIDE);
  }
  return TRUE;
}

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE && t_pendingProc != nullptr) {
    SetWindowLongPtr(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(t_pendingProc));
    // Cleared at once, so that a dialog-class control created inside this window does not take the
    // same procedure.
    t_pendingProc = nullptr;
  }
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(dialog, DWLP_DLGPROC));
  if (proc != nullptr) {
    // Zeroed before each call, so a handler that answers TRUE without setting a result gives 0.
    SetWindowLongPtr(dialog, DWLP_MSGRESULT, 0);
    const INT_PTR handled = proc(dialog, message, wParam, lParam);
    // The handler may have destroyed the dialog, and its extra window data can no longer be read.
    if (!IsWindow(dialog)) return handled;
    switch (message) {
      case WM_INITDIALOG:
      case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        // For these messages the return value is itself the answer, a brush or the focus choice,
        // and DWLP_MSGRESULT is not used. WM_INITDIALOG returns it even when it is zero; a colour
        // message answered with zero falls through to the defaults.
        if (handled || message == WM_INITDIALOG) return handled;
        break;
      default:
        if (handled) return GetWindowLongPtr(dialog, DWLP_MSGRESULT);
    }
  }
  switch (message) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORMSGBOX:
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_3DFACE));
      SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_3DFACE));
    case WM_ERASEBKGND: {
      auto dc = reinterpret_cast<HDC>(wParam);
      // Asked through the dialog's own procedure, so one WM_CTLCOLORDLG answer also decides the
      // background.
      auto brush = reinterpret_cast<HBRUSH>(
          SendMessage(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
      if (brush == nullptr) brush = GetSysColorBrush(COLOR_3DFACE);
      RECT client{};
      GetClientRect(dialog, &client);
      FillRect(dc, &client, brush);
      return 1;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Saved while the focus is still inside, so that the next activation can put it back.
        if (focus != nullptr && IsChild(dialog, focus))
          if (DialogInfo* info = Info(dialog)) info->savedFocus = focus;
        return 0;
      }
      [[fallthrough]];
    case WM_SETFOCUS: {
      DialogInfo* info = Info(dialog);
      HWND target = info != nullptr ? info->savedFocus : nullptr;
      // The saved control may have been destroyed, moved, hidden or disabled since; then the first
      // tab stop takes its place.
      if (target == nullptr || !IsWindow(target) || !IsChild(dialog, target) || !Usable(target))
        target = GetNextDlgTabItem(dialog, nullptr, FALSE);
      // Skipped when the target already has the focus, which would otherwise select an edit's text
      // again.
      if (target != nullptr && target != GetFocus())
        DialogSetFocus(dialog, target);
      else if (target == nullptr && message == WM_ACTIVATE && !IsIconic(dialog))
        SetFocus(dialog);  // nothing inside takes the focus
      return 0;
    }
    case WM_CANCELMODE: {
      // Sent before the dialog is disabled (a modal window over it), which takes the
      // focus away: the control keeps it again when the dialog is active again.
      HWND focus = GetFocus();
      if (focus != nullptr && IsChild(dialog, focus))
        if (DialogInfo* info = Info(dialog)) info->savedFocus = focus;
      return DefWindowProc(dialog, message, wParam, lParam);
    }
    case WM_SHOWWINDOW:
      if (!wParam) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(dialog, focus))
          if (DialogInfo* info = Info(dialog)) info->savedFocus = focus;
      }
      return DefWindowProc(dialog, message, wParam, lParam);
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      // Closing acts as Cancel: the command is posted and nothing is destroyed here. A disabled
      // Cancel button blocks it, while a dialog without one still gets the command.
      if (cancel == nullptr || IsWindowEnabled(cancel))
        PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, kBnClicked), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID: {
      DialogInfo* info = Info(dialog);
      return info != nullptr && info->defId != 0 ? MAKELONG(static_cast<WORD>(info->defId), DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
      if (DialogInfo* info = Info(dialog)) {
        info->defId = static_cast<int>(wParam);
        HWND focus = GetFocus();
        // The look is worked out again at once. A focused push button keeps it; otherwise it moves
        // to the newly named button.
        MoveDefaultButton(dialog, focus != nullptr && IsChild(dialog, focus) ? focus : nullptr);
      }
      return TRUE;
    case DM_REPOSITION: {
      RECT r{};
      GetWindowRect(dialog, &r);
      const RECT work = WorkArea();
      // The same limits as when the dialog was made: the left and top edges win if the window does
      // not fit.
      const int x = std::max(work.left, std::min<LONG>(r.left, work.right - (r.right - r.left)));
      const int y = std::max(work.top, std::min<LONG>(r.top, work.bottom - (r.bottom - r.top)));
      SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_NEXTDLGCTL: {
      // A nonzero low word of lParam means wParam is the window to focus; otherwise wParam only
      // gives the direction, nonzero for the previous control.
      HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                   : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
      DialogSetFocus(dialog, target);
      return 0;
    }
    case WM_GETFONT: {
      DialogInfo* info = Info(dialog);
      return info != nullptr ? reinterpret_cast<LRESULT>(info->font) : 0;
    }
    case WM_CHANGEUISTATE: {
      HWND parent = GetParent(dialog);
      // A child dialog does not decide for itself; passing the request up keeps the cues of the
      // whole window in step.
      if ((Style(dialog) & WS_CHILD) && parent != nullptr) return SendMessage(parent, message, wParam, lParam);
      DialogInfo* info = Info(dialog);
      if (info == nullptr) return 0;
      WORD state = info->uiState;
      const WORD cues = HIWORD(wParam);
      if (LOWORD(wParam) == UIS_SET) state |= cues;
      if (LOWORD(wParam) == UIS_CLEAR) state &= static_cast<WORD>(~cues);
      // Works on a copy: the record itself changes in WM_UPDATEUISTATE below. Nothing is sent when
      // the cues are already as asked, so showing them on each key press costs little.
      if (state != info->uiState || LOWORD(wParam) == UIS_INITIALIZE)
        SendMessage(dialog, WM_UPDATEUISTATE, wParam, lParam);
      return 0;
    }
    case WM_UPDATEUISTATE: {
      if (DialogInfo* info = Info(dialog)) {
        const WORD cues = HIWORD(wParam);
        if (LOWORD(wParam) == UIS_SET) info->uiState |= cues;
        if (LOWORD(wParam) == UIS_CLEAR) info->uiState &= static_cast<WORD>(~cues);
      }
      // Nested dialogs handle this message the same way, so it reaches their controls too.
      for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
        SendMessage(c, WM_UPDATEUISTATE, wParam, lParam);
      return 0;
    }
    case WM_QUERYUISTATE: {
      DialogInfo* info = Info(dialog);
      return info != nullptr ? info->uiState : 0;
    }
    case WM_NCDESTROY: {
      // The default handling runs first and without the lock; then the record goes, and with it a
      // font the dialog owns. Pointers from Info for this dialog end here.
      const LRESULT r = DefWindowProc(dialog, message, wParam, lParam);
      std::lock_guard<std::mutex> lock(g_mutex);
      auto it = Dialogs().find(dialog);
      if (it != Dialogs().end()) {
        if (it->second.ownFont) DeleteObject(it->second.font);
        Dialogs().erase(it);
      }
      return r;
    }
    default:
      return DefWindowProc(dialog, message, wParam, lParam);
  }
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> all;
  Walk(dialog, &all);
  const size_t n = all.size();
  size_t at = n;
  // A window inside a control (the edit of a composite control) counts as that control.
  for (HWND c = control; c != nullptr && c != dialog && at == n; c = GetParent(c)) {
    for (size_t i = 0; i < n; ++i)
      if (all[i] == c) at = i;
    // Stops at a window that is not a child: GetParent would answer its owner, which lies outside
    // this dialog.
    if (!(Style(c) & WS_CHILD)) break;
  }
  for (size_t k = 0; k < n; ++k) {
    size_t i = previous ? n - 1 - k : k;  // from the far end when `control` is not there
    // Goes once round the list and reaches the starting control last. With 4 controls and `at` =
    // 1, forward gives 2, 3, 0, 1 and backward gives 0, 3, 2, 1.
    if (at < n) i = previous ? (at + n - 1 - k) % n : (at + 1 + k) % n;
    if ((Style(all[i]) & WS_TABSTOP) && Usable(all[i])) return all[i];
  }
  // Reached when nothing can take the focus; the answer is null if `control` was null.
  return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  if (control == nullptr) return GetNextDlgTabItem(dialog, nullptr, previous);
  HWND parent = GetParent(control);
  if (parent == nullptr) return control;
  std::vector<HWND> group;
  size_t at = 0;
  for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    // A WS_GROUP control opens a new group. If the control sought is already collected, its group
    // ends here; otherwise the collection starts over. For A (group), B, C (group), D and control
    // D, the list ends as C, D with `at` = 1, and the next item is (1 + 1) % 2 = 0, so C.
    if (Style(c) & WS_GROUP) {
      bool containsControl = false;
      for (HWND g : group) containsControl |= g == control;
      if (containsControl) break;
      group.clear();
    }
    if (c == control) at = group.size();
    group.push_back(c);
  }
  const size_t n = group.size();
  for (size_t k = 1; k < n; ++k) {
    HWND h = group[previous ? (at + n - k) % n : (at + k) % n];
    if (Usable(h)) return h;
  }
  return control;
}

BOOL IsDialogMessage(HWND dialog, LPMSG msg) {
  if (msg == nullptr || dialog == nullptr || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  const UINT m = msg->message;
  // TRUE means the message is dealt with, so the caller must not dispatch it again; here that
  // includes mouse, paint and other messages that are not keys.
  if (m != WM_KEYDOWN && m != WM_CHAR && m != WM_SYSCHAR && m != WM_SYSKEYDOWN) {
    Dispatch(msg);
    return TRUE;
  }
  const LRESULT code = msg->hwnd != dialog ? DlgCode(msg->hwnd, msg) : 0;
  // The control claimed this very message, so no key below is treated as navigation.
  if (code & DLGC_WANTMESSAGE) {
    Dispatch(msg);
    return TRUE;
  }
  HWND focus = GetFocus();
  if (focus != nullptr && focus != dialog && !IsChild(dialog, focus)) focus = nullptr;
  if (m == WM_KEYDOWN) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (msg->wParam) {
      case VK_TAB:
        // Leaving the switch sends the key to the control through the Dispatch after it.
        if (code & DLGC_WANTTAB) break;
        ShowCues(dialog, UISF_HIDEFOCUS);
        DialogSetFocus(dialog, GetNextDlgTabItem(dialog, focus == dialog ? nullptr : focus, shift));
        return TRUE;
      case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: {
        if (code & DLGC_WANTARROWS) break;
        // With no control focused, an arrow key has nowhere to start from and is swallowed.
        if (focus == nullptr || focus == dialog) return TRUE;
        ShowCues(dialog, UISF_HIDEFOCUS);
        HWND next = GetNextDlgGroupItem(dialog, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
        if (next != nullptr && next != focus) {
          DialogSetFocus(dialog, next);
          // Moving onto a radio button with an arrow key also chooses it.
          if (DlgCode(next) & DLGC_RADIOBUTTON) SendMessage(next, kBmClick, 0, 0);
        }
        return TRUE;
      }
      case VK_RETURN: {
        if (code & DLGC_WANTALLKEYS) break;
        // A focused button that looks default is clicked directly. Otherwise the named default id
        // gets the command, or IDOK when there is none.
        if (focus != nullptr && (DlgCode(focus) & DLGC_DEFPUSHBUTTON)) {
          if (IsWindowEnabled(focus)) SendMessage(focus, kBmClick, 0, 0);
          return TRUE;
        }
        const LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
        ClickCommand(dialog, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
        return TRUE;
      }
      case VK_ESCAPE:
        if (code & DLGC_WANTALLKEYS) break;
        ClickCommand(dialog, IDCANCEL);
        return TRUE;
      default:
        break;
    }
    Dispatch(msg);
    return TRUE;
  }
  if (m == WM_SYSKEYDOWN) {
    if (msg->wParam == VK_MENU) ShowCues(dialog, UISF_HIDEACCEL | UISF_HIDEFOCUS);
    Dispatch(msg);
    return TRUE;
  }
  if (m == WM_CHAR && (code & DLGC_WANTCHARS)) {
    Dispatch(msg);
    return TRUE;
  }
  // Reached by WM_SYSCHAR and by a WM_CHAR the control did not ask for, so a mnemonic also works
  // without Alt on a button. The search starts from the outer dialog, so a key pressed in a page
  // finds controls of the sheet as well.
  if (HandleMnemonic(OuterDialog(dialog), static_cast<uint32_t>(msg->wParam))) return TRUE;
  if (m == WM_SYSCHAR) {
    Dispatch(msg);
  } else if (msg->wParam >= ' ' || msg->hwnd != dialog) {
    // Dispatched without TranslateMessage, because a WM_CHAR is already the result of a
    // translation. Control characters sent to the dialog window itself are dropped.
    DispatchMessage(msg);
  }
  return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (rect == nullptr || Info(dialog) == nullptr) return FALSE;
  const SIZE units = gk::user::DialogBaseUnits(dialog);
  rect->left = MulDiv(rect->left, units.cx, 4);
  rect->right = MulDiv(rect->right, units.cx, 4);
  rect->top = MulDiv(rect->top, units.cy, 8);
  rect->bottom = MulDiv(rect->bottom, units.cy, 8);
  return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item != nullptr ? SendMessage(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item != nullptr && SetWindowText(item, text);
}

UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) {
    // Leaves an empty string, so a caller that ignores the count does not read old contents.
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(std::max(GetWindowText(item, buffer, size), 0));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // Enough for the longest values, "-2147483648" and "4294967295", with the closing zero.
  char text[16];
  if (isSigned)
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  else
    std::snprintf(text, sizeof text, "%u", value);
  return SetDlgItemText(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  // Stays FALSE on each early return, which is how a caller tells a failure from a real 0.
  if (translated != nullptr) *translated = FALSE;
  HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) return 0;
  const std::string text = TextOf(item);
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (isSigned && i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const size_t digitsStart = i;
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
    if (value > 0xFFFFFFFFll) return 0;
  }
  if (i == digitsStart) return 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // Blanks may follow the number, but nothing else: "12 " gives 12 and "12a" fails.
  if (i != text.size()) return 0;
  if (negative) value = -value;
  // The first check allowed up to 4294967295; a signed value is held to the int range as well.
  // "-5" then returns as 0xFFFFFFFB, which the caller casts back to int.
  if (isSigned ? (value < INT32_MIN || value > INT32_MAX) : value > UINT32_MAX) return 0;
  if (translated != nullptr) *translated = TRUE;
  return static_cast<UINT>(static_cast<int64_t>(value) & 0xFFFFFFFFll);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) return FALSE;
  SendMessage(item, kBmSetCheck, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessage(dialog, id, kBmGetCheck, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  BOOL any = FALSE;
  for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(c);
    if (id < first || id > last) continue;
    // Every control in the id range gets a message, so the others are cleared as `check` is set. A
    // `check` outside the range clears them all. Only direct children of the dialog are looked at.
    SendMessage(c, kBmSetCheck, id == check ? 1 : 0, 0);
    any = TRUE;
  }
  return any;
}
