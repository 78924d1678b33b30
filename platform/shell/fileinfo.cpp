/*
 * Finds the icon that stands for a path, from the kind of file system entry and, for files, from
 * the extension of the name. The outcome of stat and the flags choose one of four indexes, and the
 * index selects a shared icon that is drawn on first use and kept in a table behind a mutex.
 */
#include "platform/shell/fileinfo.h"

#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>

#include "platform/base/winerror.h"
#include "platform/gdi/icons.h"
#include "platform/kernel/paths.h"
#include "platform/user/syspictures.h"

namespace {

// Extensions shown with the picture icon.
constexpr const char* kPictureExtensions[] = {".bmp", ".dib", ".jpg", ".jpeg", ".jpe", ".jfif", ".png", ".tif",
                                              ".tiff", ".gif", ".pcx", ".tga", ".psd", ".ico", ".webp"};

// The order of kinds must match the gk::shell index constants, 0 for a document up to 3 for an
// open folder, since the caller's index goes straight into both arrays. A slot that is still null
// after a call is drawn again by the next one.
HICON IconFor(int index) {
  static std::mutex mutex;
  static HICON icons[4] = {};
  std::lock_guard<std::mutex> lock(mutex);
  if (icons[index] == nullptr) {
    static const gk::user::FileIcon kinds[4] = {gk::user::FileIcon::kDocument, gk::user::FileIcon::kPicture,
                                                gk::user::FileIcon::kFolder, gk::user::FileIcon::kOpenFolder};
    gk::user::SystemPicture picture;
    gk::user::DrawFileIcon(kinds[index], &picture);
    icons[index] = gk::gdi::NewIcon(picture.width, picture.height, picture.pixels, true, picture.hotspot, true);
  }
  return icons[index];
}

bool IsPictureName(const std::string& path) {
  const std::string name = path.substr(path.find_last_of('/') + 1);
  for (const char* extension : kPictureExtensions)
    if (gk::HasExtensionNoCase(name, extension)) return true;
  return false;
}

}  // namespace

DWORD_PTR SHGetFileInfo(LPCSTR path, DWORD, SHFILEINFOA* info, UINT infoSize, UINT flags) {
  struct stat st;
  if (path == nullptr || info == nullptr || infoSize < sizeof(SHFILEINFOA) || (flags & SHGFI_ICON) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (::stat(path, &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // Cleared only after the checks and stat have passed, so a call refused there leaves the
  // caller's structure untouched.
  std::memset(info, 0, sizeof *info);
  if (S_ISDIR(st.st_mode)) {
    info->iIcon = (flags & SHGFI_OPENICON) ? gk::shell::kOpenFolderIconIndex : gk::shell::kFolderIconIndex;
  } else {
    info->iIcon = IsPictureName(path) ? gk::shell::kPictureIconIndex : gk::shell::kDocumentIconIndex;
  }
  info->hIcon = IconFor(info->iIcon);
  return info->hIcon != nullptr ? 1 : 0;
}
