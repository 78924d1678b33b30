// Small pieces the file and folder dialogs share: their controls made in code, the
// window placed over its owner, and the paths they show.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace gk::dialogs {

// A visible child with the dialog's font.
HWND MakeDialogChild(HWND dialog, const char* className, const char* text, DWORD style, int id, DWORD exStyle = 0);
// Gives the dialog `size` and centres it on its visible owner, else on the work area,
// keeping it on the work area.
void PlaceDialog(HWND dialog, SIZE size);
std::string WindowText(HWND hwnd);

// The path without "." and ".." parts and without a trailing '/' ("/" stays).
std::string NormalPath(const std::string& path);
bool IsFolder(const std::string& path);
// "~" and "~/..." from the home folder, an absolute path as it is, anything else
// inside `folder`; normalised.
std::string ResolveTypedPath(const std::string& folder, const std::string& typed);

}  // namespace gk::dialogs
