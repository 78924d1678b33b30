// CUrlOpener: opens documents, web addresses and mail links with the desktop, or a web
// address in the default browser. The target always travels as one argument of the
// program that opens it (platform/shell/shellexecute.h), never inside a command line,
// so blanks, quotes or a leading dash in it cannot split it or become options.
// User-interface thread only.
#pragma once

#include "platform/afx/cstring.h"
#include "platform/base/wintypes.h"

class CUrlOpener {
 public:
  // "mailto:" targets (any case) open with the "open" verb; otherwise, with `browser`,
  // the browser command is started with the target, else the target opens with the
  // default verb (also when no browser command is known). Failures are not reported.
  void Open(LPCSTR target, BOOL browser);
  // The program of the default browser's command (the classes root's
  // "http\shell\open\command"), read once and kept: a quoted program path without its
  // quotes; an unquoted one holding a backslash cut before the first blank after its
  // last backslash; anything else as it stands. Empty when there is none.
  CString GetBrowserCommand();

 private:
  CString browserCommand_;
};
