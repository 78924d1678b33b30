/*
 * Creates child controls, positions dialog windows, reads window text and brings typed paths into
 * normal form. The path helpers build on each other: ResolveTypedPath picks the base folder and
 * hands the result to NormalPath, which works on the text alone, while IsFolder asks the disk.
 */
#include "platform/dialogs/dialogparts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/dialogs/places.h"
#include "platform/kernel/paths.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::dialogs {

HWND MakeDialogChild(HWND dialog, const char* className, const char* text, DWORD style, int id, DWORD exStyle) {
  // The control starts at 0,0 with a size of 10 by 10, so the caller has to move it into place.
  HWND child = CreateWindowEx(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, dialog,
                              reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
  SendMessage(child, WM_SETFONT, static_cast<WPARAM>(SendMessage(dialog, WM_GETFONT, 0, 0)), FALSE);
  return child;
}

void PlaceDialog(HWND dialog, SIZE size) {
  RECT area{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  const RECT work = area;
  HWND owner = GetWindow(dialog, GW_OWNER);
  if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &area);
  int x = area.left + (area.right - area.left - size.cx) / 2;
  int y = area.top + (area.bottom - area.top - size.cy) / 2;
  // The max comes last, so a dialog wider than the work area keeps its left edge on it: for a work
  // area 0 to 1000 and a width of 1200, min gives -200 and max brings it back to 0.
  x = std::max<int>(work.left, std::min<int>(x, work.right - size.cx));
  y = std::max<int>(work.top, std::min<int>(y, work.bottom - size.cy));
  SetWindowPos(dialog, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string WindowText(HWND hwnd) {
  const int n = GetWindowTextLength(hwnd);
  // The extra byte is room for the terminating null; the resize below cuts it off again.
  std::string text(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
  GetWindowText(hwnd, text.data(), static_cast<int>(text.size()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::string NormalPath(const std::string& path) {
  std::string p = std::filesystem::path(path).lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p.empty() ? "/" : p;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ResolveTypedPath(const std::string& folder, const std::string& typed) {
  // substr(1) drops just the tilde, so "~/docs" adds "/docs" to the home folder. A name such as
  // "~x" is an ordinary name inside the folder.
  if (typed == "~" || typed.compare(0, 2, "~/") == 0) return NormalPath(HomeFolder() + typed.substr(1));
  if (!typed.empty() && typed[0] == '/') return NormalPath(typed);
  return NormalPath(gk::JoinPath(folder, typed));
}

}  // namespace gk::dialogs
