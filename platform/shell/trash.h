// The desktop's trash, laid out as freedesktop.org describes it:
// $XDG_DATA_HOME/Trash (default ~/.local/share/Trash) with the items under files/
// and one info/<name>.trashinfo record each, holding the original path and the
// deletion date. Items on another file system are copied into it and removed.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace gk::shell {

// The trash folder, or an empty text when neither $XDG_DATA_HOME nor $HOME is an
// absolute path.
std::string TrashFolder();

// Moves one file or folder (a symbolic link itself, never what it points to) into
// the trash under a free name; ERROR_SUCCESS or the error that kept it where it was.
DWORD MoveToTrash(const std::string& path);

}  // namespace gk::shell
