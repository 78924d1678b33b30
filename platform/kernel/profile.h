// The system's profile values. Only one is known: the default printer, section
// "windows", key "device", as "<printer>,winspool,lp". The printer is the print
// spooler's default destination as the user set it: the LPDEST or PRINTER
// variable, else the "Default" line of ~/.cups/lpoptions, else of
// /etc/cups/lpoptions. Without one (or for any other value) the default text is
// answered, and printing goes to the spooler's own default.
#pragma once

#include "platform/base/wintypes.h"

// Copies at most size - 1 bytes and the zero (never half a character); answers the
// bytes copied without the zero.
DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR out, DWORD size);
