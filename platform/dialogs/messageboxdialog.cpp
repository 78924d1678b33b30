/*
 * Builds a message box as a dialog with a button row chosen by the type flags, runs it modally and
 * returns the id of the button pressed. Show fills a Box on its stack, makes the template from it
 * and hands BoxProc a pointer, which WM_INITDIALOG keeps in DWLP_USER. Only the buttons are
 * controls: Layout measures the text and records its rectangle, and WM_PAINT draws text and icon
 * there. A filter on the modal loop catches the copy keys and puts the whole box on the clipboard
 * as text.
 */
#include "platform/dialogs/messageboxdialog.h"

#include "platform/controls/commctrl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/rect.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawdefs.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/syscolor.h"
#include "platform/kernel/globalmem.h"
#include "platform/kernel/threadid.h"
#include "platform/resources/templates.h"
#include "platform/user/clipboard.h"
#include "platform/user/dialog.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/nonclient.h"
#include "platform/user/paint.h"
#include "platform/user/resimages.h"
#include "platform/user/screen.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::dialogs {
namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 7;
// A message the box posts to itself, see WM_INITDIALOG.
constexpr UINT kForeground = WM_APP + 0x3F0;
// Shared by measuring and painting: if the two differed, lines could break elsewhere than in the
// measured rectangle.
constexpr UINT kTextFormat = DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;

struct ButtonText {
  int id;
  const char* text;
};

// The order counts twice: the buttons stand from left to right in it, and the default button flag
// is an index into it. An unknown type gives a single OK.
std::vector<ButtonText> Buttons(UINT type) {
  const ButtonText ok{IDOK, "ОК"}, cancel{IDCANCEL, "Отмена"}, yes{IDYES, "&Да"}, no{IDNO, "&Нет"},
      abort{IDABORT, "&Прервать"}, retry{IDRETRY, "П&овторить"}, ignore{IDIGNORE, "Пропу&стить"};
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {ok, cancel};
    case MB_ABORTRETRYIGNORE: return {abort, retry, ignore};
    case MB_YESNOCANCEL: return {yes, no, cancel};
    case MB_YESNO: return {yes, no};
    case MB_RETRYCANCEL: return {retry, cancel};
    default: return {ok};
  }
}

LPCSTR IconName(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return nullptr;
  }
}

struct Box {
  std::string text;
  std::string caption;
  UINT type = 0;
  std::vector<ButtonText> buttons;
  HICON icon = nullptr;
  RECT textRect{};
};

Box* BoxOf(HWND dlg) { return reinterpret_cast<Box*>(GetWindowLongPtr(dlg, DWLP_USER)); }

// Uses the dialog's own font in a memory context, since the window needn't be visible yet. Empty
// text is measured as a space, so that it still has the height of one line.
SIZE MeasureText(HWND dlg, const std::string& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(dlg, WM_GETFONT, 0, 0)));
  RECT r{0, 0, kMessageBoxTextWidth, 0};
  DrawText(dc, text.empty() ? " " : text.c_str(), -1, &r, kTextFormat | DT_CALCRECT);
  SelectObject(dc, old);
  DeleteDC(dc);
  return SIZE{std::min<LONG>(r.right - r.left, kMessageBoxTextWidth), r.bottom - r.top};
}

// Sizes the window from its contents, then places it. Two buttons and a text of 100 by 13 without
// an icon: the row is 157 wide, the client area max(124, 181, 180) = 181, the buttons start at y
// 49 and the client height is 84.
void Layout(HWND dlg, Box& box, HWND owner) {
  const SIZE text = MeasureText(dlg, box.text);
  const int textX = kMargin + (box.icon ? kIconSize + kMargin : 0);
  const int contentHeight = std::max<int>(text.cy, box.icon ? kIconSize : 0);
  // The lower of text and icon decides nothing: beside an icon, a text 13 high starts at 12 + 19 /
  // 2 = 21, centred on it.
  const int textY = kMargin + (contentHeight - text.cy) / 2;
  box.textRect = RECT{textX, textY, textX + text.cx, textY + text.cy};
  const int n = static_cast<int>(box.buttons.size());
  const int rowWidth = n * kButtonWidth + (n - 1) * kButtonGap;
  const int clientWidth = std::max({textX + static_cast<int>(text.cx) + kMargin, rowWidth + 2 * kMargin, 180});
  const int rowY = kMargin + contentHeight + 2 * kMargin;
  const int clientHeight = rowY + kButtonHeight + kMargin;
  int x = (clientWidth - rowWidth) / 2;
  for (const ButtonText& b : box.buttons) {
    MoveWindow(GetDlgItem(dlg, b.id), x, rowY, kButtonWidth, kButtonHeight, FALSE);
    x += kButtonWidth + kButtonGap;
  }
  RECT window{0, 0, clientWidth, clientHeight};
  // The numbers so far describe the client area; caption and frame come on top.
  AdjustWindowRectEx(&window, static_cast<DWORD>(GetWindowLongPtr(dlg, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtr(dlg, GWL_EXSTYLE)));
  const int width = window.right - window.left, height = window.bottom - window.top;
  RECT area{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  const RECT work = area;
  // The box is centred on a visible owner that isn't minimized, else on the work area.
  if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
  int left = area.left + (area.right - area.left - width) / 2;
  int top = area.top + (area.bottom - area.top - height) / 2;
  // The minimum is taken first and the maximum last, so a box larger than the work area keeps its
  // left and top edges on the screen.
  left = std::max<int>(work.left, std::min<int>(left, work.right - width));
  top = std::max<int>(work.top, std::min<int>(top, work.bottom - height));
  SetWindowPos(dlg, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CopyToClipboard(HWND dlg, const Box& box) {
  const std::string text = MessageBoxClipboardText(box.text.c_str(), box.caption.c_str(), box.type);
  if (!OpenClipboard(dlg)) return;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (block != nullptr) {
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    // Once SetClipboardData succeeds the block belongs to the system; only after a failure is it
    // still ours to free.
    if (SetClipboardData(CF_TEXT, block) == nullptr) GlobalFree(block);
  }
  CloseClipboard();
}

bool HasButton(const Box& box, int id) {
  return std::any_of(box.buttons.begin(), box.buttons.end(), [id](const ButtonText& b) { return b.id == id; });
}

INT_PTR BoxProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* box = reinterpret_cast<Box*>(lParam);
      SetWindowLongPtr(dlg, DWLP_USER, lParam);
      Layout(dlg, *box, GetWindow(dlg, GW_OWNER));
      // MB_DEFBUTTON2 is 0x100, so the shift gives 1, the second button.
      const size_t index = (box->type & MB_DEFMASK) >> 8;
      const int def = box->buttons[index < box->buttons.size() ? index : 0].id;  // too few: the first
      SendMessage(dlg, DM_SETDEFID, static_cast<WPARAM>(def), 0);
      SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, def)), TRUE);
      // Posted, not sent, so that it is handled after this message, when the dialog is set up.
      if (box->type & MB_SETFOREGROUND) PostMessage(dlg, kForeground, 0, 0);
      MessageBeep(box->type & MB_ICONMASK);
      return FALSE;  // the focus is set
    }
    case kForeground:
      SetForegroundWindow(dlg);
      return TRUE;
    case WM_PAINT: {
      Box* box = BoxOf(dlg);
      PAINTSTRUCT ps;
      // Called even without a Box: BeginPaint clears the update region, and without that WM_PAINT
      // would keep coming.
      HDC dc = BeginPaint(dlg, &ps);
      if (box != nullptr) {
        if (box->icon) DrawIcon(dc, kMargin, kMargin, box->icon);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(dlg, WM_GETFONT, 0, 0)));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        RECT r = box->textRect;
        DrawText(dc, box->text.c_str(), -1, &r, kTextFormat);
        SelectObject(dc, old);
      }
      EndPaint(dlg, &ps);
      return TRUE;
    }
    case WM_COMMAND: {
      Box* box = BoxOf(dlg);
      if (box == nullptr) return FALSE;
      int id = LOWORD(wParam);
      // Escape and the close button arrive as IDCANCEL. A plain OK box answers IDOK to them, and a
      // box with a cancel button takes the id as it is.
      if (id == IDCANCEL && !HasButton(*box, IDCANCEL)) {
        if ((box->type & MB_TYPEMASK) != MB_OK) return TRUE;  // no way out but a button
        id = IDOK;
      }
      // Ids that no button of this box carries don't end it.
      if (HasButton(*box, id)) EndDialog(dlg, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

// Caption, text and button labels between rules, with the '&' marks removed. MB_YESNO gives the
// line "Да   Нет   ". Null strings count as empty.
std::string MessageBoxClipboardText(const char* text, const char* caption, UINT type) {
  const std::string rule = "---------------------------\r\n";
  std::string out = rule + (caption ? caption : "") + "\r\n" + rule + (text ? text : "") + "\r\n" + rule;
  for (const ButtonText& b : Buttons(type)) {
    for (const char* p = b.text; *p; ++p)
      if (*p != '&') out += *p;
    out += "   ";
  }
  return out + "\r\n" + rule;
}

int DialogMessageBoxHandler::Show(HWND owner, const char* text, const char* caption, UINT type) {
  InitCommonControls();  // the box is made of push buttons
  // Without an owner from the caller the thread's active window is used. An owner of another
  // thread is dropped, and a child window gives way to its top-level window.
  if (owner == nullptr) owner = GetActiveWindow();
  if (owner != nullptr && GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId()) owner = nullptr;
  if (owner != nullptr) owner = GetAncestor(owner, GA_ROOT);

  // BoxProc and the key filter both refer to this object, so it has to outlive the modal loop.
  Box box;
  box.text = text ? text : "";
  box.caption = caption ? caption : "";
  box.type = type;
  box.buttons = Buttons(type);
  if (LPCSTR icon = IconName(type)) box.icon = LoadIcon(nullptr, icon);

  gk::res::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.exStyle = (type & MB_TOPMOST) ? WS_EX_TOPMOST : 0;
  t.pointSize = 8;
  t.faceName = "MS Shell Dlg";
  t.caption = box.caption;
  // A provisional size; Layout sets the real one during WM_INITDIALOG.
  t.cx = 100, t.cy = 40;
  bool first = true;
  for (const ButtonText& b : box.buttons) {
    gk::res::DialogItem item;
    item.className = "Button";
    item.text = b.text;
    item.id = b.id;
    // Only the first button starts a group, so the arrow keys move through the whole row.
    item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (first ? WS_GROUP : 0);
    item.cx = 50, item.cy = 14;
    t.items.push_back(item);
    first = false;
  }
  HWND dlg = CreateDialogIndirectParam(nullptr, &t, owner, BoxProc, reinterpret_cast<LPARAM>(&box));
  if (dlg == nullptr) return 0;
  const INT_PTR answer = gk::user::RunModalDialog(dlg, {}, [dlg, &box](MSG* msg) {
    const bool copyKey = msg->message == WM_KEYDOWN && (msg->wParam == 'C' || msg->wParam == VK_INSERT) &&
                         GetKeyState(VK_CONTROL) < 0;
    // The key goes to the window with the focus, usually a button, so children of the box count
    // too. Returning true keeps the message from being processed further.
    if (!copyKey || (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd))) return false;
    CopyToClipboard(dlg, box);
    return true;
  });
  return static_cast<int>(answer);
}

DialogMessageBoxHandler& MessageBoxDialogs() {
  static auto* handler = new DialogMessageBoxHandler;  // lives until the process ends
  return *handler;
}

}  // namespace gk::dialogs
