// The open and save dialogs: GetOpenFileName / GetSaveFileName with OPENFILENAMEA.
//
// What the caller gives: lpstrFilter as pairs of zero-ended texts (description,
// patterns separated by ';') ended by an empty text, nFilterIndex (from 1; 0 takes
// the first), lpstrFile / nMaxFile (the buffer, holding the initial name or path),
// lpstrInitialDir, lpstrTitle, lpstrDefExt (without the dot) and the flags below.
//
// What comes back on OK: one file as its full path, nFileOffset the offset of its
// name and nFileExtension that of its extension (after the dot; 0 without one);
// with OFN_ALLOWMULTISELECT | OFN_EXPLORER and several files, the folder, a zero,
// every name, a zero after each, and one more zero, nFileOffset the offset of the
// first name. lpstrFileTitle gets the name of a single file; nFilterIndex the
// filter chosen. A result that does not fit nMaxFile fails with
// FNERR_BUFFERTOOSMALL from CommDlgExtendedError and the size needed (in bytes,
// the final zeros included) in the first two bytes of the buffer when it has them.
// Cancel answers FALSE with CommDlgExtendedError 0. Unless OFN_NOCHANGEDIR is given,
// OK makes the chosen folder the process's current directory.
//
// Which chooser: the desktop's file chooser through the freedesktop portal
// (platform/dialogs/portal.h) when the session bus offers it, else our own dialog.
// SetFileChooser is the program's setting; GK_FILE_CHOOSER=builtin|portal|auto in
// the environment overrides it.
//
// Our own dialog ("#32770", resizable, the size remembered for the next one): a row
// with "Вверх" and the folder's path; the places (home, pictures, desktop, the file
// system and the mounted volumes) beside the list of folders and files of the folder
// (names, sizes, dates, sorted by a click on a column's title, folders first); the
// name box, which also takes a path (absolute, relative or from "~"), a folder to go
// to, or a pattern such as "*.png" to show; the file-type chooser; OK and Cancel.
// Several names in the name box are written in double quotes. Enter on a folder in
// the list opens it, Backspace or Alt+Up goes up.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
using OPENFILENAME = OPENFILENAMEA;
using LPOPENFILENAMEA = OPENFILENAMEA*;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_SHOWHELP = 0x00000010;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;
constexpr DWORD OFN_FORCESHOWHIDDEN = 0x10000000;

// CommDlgExtendedError's answers.
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_GENERALCODES = 0x0000;
constexpr DWORD FNERR_SUBCLASSFAILURE = 0x3001;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// The control ids of our dialog.
constexpr int kFileDialogUp = 0x04A0;
constexpr int kFileDialogPath = 0x0440;
constexpr int kFileDialogPlaces = 0x0461;
constexpr int kFileDialogList = 0x0460;
constexpr int kFileDialogNameLabel = 0x0442;
constexpr int kFileDialogName = 0x0480;
constexpr int kFileDialogTypeLabel = 0x0441;
constexpr int kFileDialogType = 0x0470;
constexpr int kFileDialogReadOnly = 0x0410;

BOOL GetOpenFileName(OPENFILENAMEA* ofn);
BOOL GetSaveFileName(OPENFILENAMEA* ofn);
inline BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return GetOpenFileName(ofn); }
inline BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return GetSaveFileName(ofn); }
// The error of the calling thread's last file or folder dialog (0: none, or cancelled).
DWORD CommDlgExtendedError();

namespace gk::dialogs {

enum class FileChooser { kAuto, kBuiltin, kPortal };
// The program's setting (kAuto at start). Safe from any thread.
void SetFileChooser(FileChooser chooser);
// The setting, after GK_FILE_CHOOSER in the environment.
FileChooser EffectiveFileChooser();

// For the dialogs of this folder.
void SetCommDlgError(DWORD error);

}  // namespace gk::dialogs
