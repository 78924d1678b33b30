// HTML colour text: a COLORREF (0x00BBGGRR) to and from "#RRGGBB".
//
// Pure functions with no window or resource behind them, so both the template reader
// and the controls can use them.
#pragma once

#include "platform/afx/cstring.h"
#include "platform/base/wintypes.h"

// "#RRGGBB" with upper-case hexadecimal digits.
CString FormatHtmlColor(COLORREF color);

// Text of exactly seven characters: '#' and three pairs, each read as one base-16
// number that must use up both of its characters (as strtol reads it, so a leading
// blank or sign is accepted; the low eight bits of each pair are kept). On success
// *ok is true and the colour is answered; otherwise *ok is false and the answer is 0.
// A null text fails; ok may be null.
COLORREF ParseHtmlColor(LPCSTR text, bool* ok);
