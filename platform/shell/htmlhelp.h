// The program's help: HTML pages shown in the desktop's browser.
//
// The help file the program names ("<program folder>/program.chm") stands for the
// folder "Help" beside it, which holds index.html and a page per window. Context ids
// map to pages through the file "contexts.txt" in that folder: one "<id> <page>" per
// line (the id decimal or 0x-hexadecimal, the page a file name in the folder; blank
// lines and lines starting with '#' are skipped). A topic that is missing, unknown
// or would lead out of the folder opens index.html instead.
#pragma once

#include "platform/base/wintypes.h"

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;  // data: a topic ("page.html", "page.html#part") or 0
constexpr UINT HH_HELP_CONTEXT = 0x000F;   // data: a context id
constexpr UINT HH_CLOSE_ALL = 0x0012;      // the browser keeps its windows: nothing to do

// `file` may carry a topic itself: "program.chm::/page.html" (a ">window" suffix is
// ignored). The page is opened with ShellExecute (shellexecute.h), as a file:// URL
// when it has an anchor. Answers null: the pages show in the browser, not in a
// window of the program; the last error tells whether the page was handed over
// (ERROR_SUCCESS), or why not (ERROR_FILE_NOT_FOUND when not even index.html
// exists, ERROR_INVALID_PARAMETER for an unknown command, ERROR_NO_ASSOCIATION ...).
HWND HtmlHelp(HWND caller, LPCSTR file, UINT command, DWORD_PTR data);
inline HWND HtmlHelpA(HWND caller, LPCSTR file, UINT command, DWORD_PTR data) {
  return HtmlHelp(caller, file, command, data);
}
