/*
 * Answers a default-constructed string on each call and keeps no state.
 */
#include "controls/HtmlLinkOpener.h"

CString GetHtmlBrowserCommand() { return CString(); }
