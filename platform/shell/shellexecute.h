// Opening documents, folders and links with the desktop's programs, and starting a
// program with an argument: ShellExecute.
//
// Documents, folders and URLs ("http:", "https:", "mailto:", "file:", ...) go to the
// desktop's launcher, xdg-open, as its one argument. A program (an existing program
// file, or a stored command such as the browser command of the classes root,
// `xdg-open "%1"`) is started directly. Nothing passes through a command interpreter:
// the parameter text is one argument, whatever blanks, quotes or dashes it holds.
#pragma once

#include "platform/base/wintypes.h"

// Failure results (a result of 32 or below is a failure).
constexpr INT SE_ERR_FNF = 2;            // the file does not exist
constexpr INT SE_ERR_PNF = 3;            // its folder does not exist
constexpr INT SE_ERR_ACCESSDENIED = 5;
constexpr INT SE_ERR_OOM = 8;
constexpr INT SE_ERR_NOASSOC = 31;       // nothing can open it (or the verb is not offered)

// `verb`: null, "" or "open" opens; "explore" opens a folder (other items answer
// SE_ERR_NOASSOC); other verbs answer SE_ERR_NOASSOC. `file`:
// - a URL: handed to xdg-open as it is;
// - a path (relative ones from `directory`, else from the current folder): a folder
//   or document is handed to xdg-open as an absolute path (so a name starting with
//   '-' never reads as an option); a program file (see IsProgramFile in launcher.h)
//   is started with `parameters` as its one argument (none when null or empty);
// - with `parameters` given, a text that names no existing file is taken as a stored
//   command: split into words (SplitCommandLine in launcher.h), its program looked up
//   on PATH, and `parameters` put in place of its %1 (or appended when it has none).
// The window and show arguments are accepted and ignored. Answers a value above 32
// when the item was handed over: the call waits a moment for xdg-open to report
// (kLaunchReportMs) and answers SE_ERR_FNF when it finds no such file and
// SE_ERR_NOASSOC when it has no program for the item or is not installed. The last
// error is ERROR_SUCCESS, or ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND /
// ERROR_NO_ASSOCIATION with the failure.
HINSTANCE ShellExecute(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show);
inline HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                               INT show) {
  return ShellExecute(window, verb, file, parameters, directory, show);
}
