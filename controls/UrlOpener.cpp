/*
 * Hands a target to the shell, either directly or as the argument of the browser program found in
 * the registry. Open asks GetBrowserCommand only when a browser is wanted, and falls back to the
 * default verb when that returns nothing.
 */
#include "controls/UrlOpener.h"

#include <cstring>
#include <strings.h>

#include "platform/registry/registry.h"
#include "platform/shell/shellexecute.h"
#include "platform/user/windowpos.h"

void CUrlOpener::Open(LPCSTR target, BOOL browser) {
  if (!target) return;
  // Tested before the browser flag, so mail links never go to the browser command.
  if (strncasecmp(target, "mailto:", 7) == 0) {
    ShellExecute(nullptr, "open", target, nullptr, nullptr, SW_SHOWNORMAL);
    return;
  }
  if (browser) {
    const CString command = GetBrowserCommand();
    if (!command.IsEmpty()) {
      ShellExecute(nullptr, nullptr, command, target, nullptr, SW_SHOWNORMAL);
      return;
    }
  }
  ShellExecute(nullptr, nullptr, target, nullptr, nullptr, SW_SHOWNORMAL);
}

CString CUrlOpener::GetBrowserCommand() {
  if (browserCommand_.IsEmpty()) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", 0, KEY_READ, &key) == ERROR_SUCCESS) {
      DWORD type = 0, size = 0;
      if (RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
          size > 0) {
        // The first query gave the size in bytes; c_str() below then cuts the text at its first
        // zero byte.
        std::string text(size, '\0');
        if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) ==
            ERROR_SUCCESS)
          browserCommand_ = text.c_str();
      }
      RegCloseKey(key);
    }
  }
  if (browserCommand_.IsEmpty()) return browserCommand_;
  browserCommand_.TrimLeft();
  const CString& c = browserCommand_;
  if (c.GetLength() > 0 && c[0] == '"') {
    // The quoted program: up to the quote that closes it.
    const int close = c.Find('"', 1);
    if (close > 0) browserCommand_ = c.Mid(1, close - 1);
  } else {
    const int slash = c.ReverseFind('\\');
    if (slash > 0) {
      // The search starts at the last backslash, so blanks in folder names survive: C:\A B\x.exe
      // %1 becomes C:\A B\x.exe.
      const int blank = c.Find(' ', slash);
      if (blank >= 0) browserCommand_ = c.Left(blank);
    }
  }
  return browserCommand_;
}
