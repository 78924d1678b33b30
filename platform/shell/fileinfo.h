// The shell's icon for a file or folder: SHGetFileInfo with SHGFI_ICON. Icons are the
// program's own: a folder (open or closed), a picture for the picture file types, and
// a sheet for every other file.
#pragma once

#include "platform/base/wintypes.h"

struct SHFILEINFOA {
  HICON hIcon;
  int iIcon;
  DWORD dwAttributes;
  CHAR szDisplayName[MAX_PATH];
  CHAR szTypeName[80];
};

constexpr UINT SHGFI_ICON = 0x000000100;
constexpr UINT SHGFI_OPENICON = 0x000000002;  // a folder's icon shows it open

// Icon indexes (iIcon).
namespace gk::shell {
constexpr int kDocumentIconIndex = 0;
constexpr int kPictureIconIndex = 1;
constexpr int kFolderIconIndex = 2;
constexpr int kOpenFolderIconIndex = 3;
}  // namespace gk::shell

// With SHGFI_ICON fills hIcon and iIcon (the rest of `info` is zeroed) and answers
// non-zero; 0 for a path that does not exist, no `info`, an `infoSize` smaller than
// SHFILEINFOA, or without SHGFI_ICON. The icons (32 x 32) are shared: DestroyIcon may
// be called on them and leaves them. `attributes` is ignored.
DWORD_PTR SHGetFileInfo(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT infoSize, UINT flags);
inline DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT infoSize, UINT flags) {
  return SHGetFileInfo(path, attributes, info, infoSize, flags);
}
