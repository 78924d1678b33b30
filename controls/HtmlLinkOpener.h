// What the HTML drawer's href links are opened with: the program of the default web
// browser, as the application's link opener answers it. The drawer starts it with
// ShellExecute, the link's target its one argument.
//
// No link opener is built into the tree yet, so this answers nothing and the drawer
// hands the target to ShellExecute itself (URLs go to the desktop's launcher as its
// one argument; see platform/shell/shellexecute.h). When the link opener lands, its
// browser command is answered here.
#pragma once

#include "platform/afx/cstring.h"

CString GetHtmlBrowserCommand();
