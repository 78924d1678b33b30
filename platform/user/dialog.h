// Dialogs: windows made from dialog templates, their default procedure, the modal
// loop, keyboard navigation and the helpers that reach a dialog's controls.
//
// Making a dialog from a template (CreateDialogIndirectParam and friends):
//   - the font: DS_SETFONT / DS_SHELLFONT with the template's face and size (the
//     dialog font of platform/gdi/font.h for the usual 8-point faces), DS_FIXEDSYS a
//     fixed-pitch font, else the system font. Dialog units come from that font: a
//     horizontal unit is a quarter of its average character width, a vertical unit an
//     eighth of its cell height (MapDialogRect).
//   - the window: the template's class, or the dialog class "#32770"; the rectangle
//     is the client area in dialog units, relative to the owner's client area
//     (DS_ABSALIGN: to the screen), centred on the work area with DS_CENTER or on the
//     cursor with DS_CENTERMOUSE, and kept on the work area. DS_MODALFRAME adds
//     WS_EX_DLGMODALFRAME; DS_CONTROL makes a child dialog inside another dialog:
//     no caption or system menu, WS_EX_CONTROLPARENT, so keyboard navigation goes
//     through it. DS_3DLOOK is the only look there is.
//   - the controls, in template order (z-order and tab order), by class name or by a
//     predefined atom ("#128" Button ... "#133" ComboBox). A control that cannot be
//     made fails the dialog, unless DS_NOFAILCREATE leaves it out.
//   - WM_SETFONT to the dialog and every control, then WM_INITDIALOG (wParam the first
//     tab stop, lParam the caller's value); unless the procedure answers FALSE, that
//     tab stop gets the focus. A WS_VISIBLE template is shown after that.
//
// A dialog procedure answers TRUE for a message it handled, putting any answer of its
// own in DWLP_MSGRESULT; for WM_INITDIALOG, WM_CTLCOLOR* and WM_QUERYDRAGICON its own
// answer is the message's answer.
//
// The modal loop (DialogBoxIndirectParam): disables the owner, shows the dialog, runs
// the messages through IsDialogMessage, sends WM_ENTERIDLE (MSGF_DIALOGBOX, the
// dialog) to the owner each time the queue runs empty (not with DS_NOIDLEMSG).
// EndDialog only marks the dialog: the loop looks after every message it dispatched,
// so a dialog ended inside a nested wait stays until that wait is over and the loop
// runs again. Then the owner is enabled and activated again, and after that the
// dialog is destroyed. WM_QUIT ends the loop (and is posted again for the loop outside).
#pragma once

#include <functional>

#include "platform/base/wintypes.h"
#include "platform/user/controlmsg.h"
#include "platform/user/window.h"

namespace gk::res {
struct DialogTemplate;
}

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Dialog styles.
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// The dialog class's window words (DLGWINDOWEXTRA bytes; a template's own class needs
// as many).
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = static_cast<int>(sizeof(LRESULT));
constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(DLGPROC));
constexpr int DLGWINDOWEXTRA = DWLP_USER + static_cast<int>(sizeof(LONG_PTR));

constexpr char kDialogClassName[] = "#32770";

// Messages.
constexpr UINT WM_NEXTDLGCTL = 0x0028;  // wParam the window (lParam TRUE) or previous / next
constexpr UINT WM_ENTERIDLE = 0x0121;   // wParam MSGF_DIALOGBOX, lParam the dialog
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT DM_REPOSITION = WM_USER + 2;
constexpr WORD DC_HASDEFID = 0x534B;  // HIWORD of DM_GETDEFID's answer
constexpr WPARAM MSGF_DIALOGBOX = 0;
// WM_GETDLGCODE's answer for a control that wants every key.
constexpr LRESULT DLGC_WANTMESSAGE = DLGC_WANTALLKEYS;

// Templates: by resource name from `instance`'s dialogs, or in memory.
HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirectParam(HINSTANCE instance, const gk::res::DialogTemplate* dialog, HWND parent, DLGPROC proc,
                               LPARAM param);
// -1 when the dialog could not be made; else the value given to EndDialog.
INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const gk::res::DialogTemplate* dialog, HWND parent, DLGPROC proc,
                               LPARAM param);
// A modal dialog ends when its loop next looks; a modeless one is hidden (not
// destroyed). FALSE for a window that is not a dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);

// The dialog class's procedure: the dialog procedure first, then the default
// handling: the 3D face as background, the focus kept across deactivation and given
// back on activation, WM_CLOSE as IDCANCEL (when that button is not disabled),
// DM_GETDEFID (IDOK until DM_SETDEFID says otherwise) and DM_SETDEFID,
// WM_NEXTDLGCTL, WM_GETFONT, the keyboard cues (WM_CHANGEUISTATE goes up to the
// top-level dialog, WM_UPDATEUISTATE down to every control, WM_QUERYUISTATE answers).
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Keyboard navigation, for a message meant for the dialog or any window inside it
// (else FALSE): Tab and Shift+Tab over the WS_TABSTOP controls in z-order, through
// nested WS_EX_CONTROLPARENT windows; arrows inside a WS_GROUP group (a radio button
// that gets the focus is clicked); Alt+letter, or the bare letter when the focus
// control does not want characters, for the control whose text carries "&letter" (a
// static hands it to the next control); Enter clicks the focused push button or
// else the default button; Esc sends IDCANCEL. A control keeps the keys its
// WM_GETDLGCODE asks for. Every other message for the dialog is translated and
// dispatched here, so TRUE means "handled, do not dispatch again".
BOOL IsDialogMessage(HWND dialog, LPMSG msg);

// The next (or previous) WS_TABSTOP control after `control`, in z-order through nested
// control parents, wrapping round; the first (last) with no control. Hidden and
// disabled controls are skipped; `control` when no other is found.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The next (or previous) control of `control`'s WS_GROUP group, wrapping round inside
// the group, skipping hidden and disabled ones.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

BOOL MapDialogRect(HWND dialog, LPRECT rect);

// Item helpers (GetDlgItem and GetDlgCtrlID are in platform/user/windowtree.h).
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// Leading and trailing blanks allowed; FALSE in *translated for anything else, an
// empty text, or a value out of range (then 0).
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and clears the other buttons with ids from `first` to `last`.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

namespace gk::user {

// The modal loop of a dialog made already (hidden or shown): what DialogBox runs after
// making it. `preTranslate`, when given, sees every message first and answers true for
// one it handled itself; `continueModal`, when given, is asked after every message
// dispatched, and false ends the loop as EndDialog would (with the result EndDialog
// gave, else 0). Answers the result; the dialog is destroyed on return.
INT_PTR RunModalDialog(HWND dialog, const std::function<bool()>& continueModal = {},
                       const std::function<bool(MSG*)>& preTranslate = {});
// True while the dialog's modal loop runs and EndDialog was not called.
bool DialogIsModal(HWND dialog);
// The horizontal and vertical base units of a dialog (its font's average character width and height).
SIZE DialogBaseUnits(HWND dialog);
// A push button that looks default lost the focus to `focus` (a click into an edit or
// a combo box): when that is no push button of the same dialog, the dialog's default
// button looks default again, as after a Tab.
void DefaultButtonLostFocus(HWND button, HWND focus);

}  // namespace gk::user
