// The system's own icons, cursors and check mark, drawn in code.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/wintypes.h"

namespace gk::user {

struct SystemPicture {
  int width = 0;
  int height = 0;
  POINT hotspot{0, 0};
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, straight alpha, top row first
};

// False for ids that name no system icon (IDI_*) or cursor (IDC_*).
bool DrawSystemIcon(UINT id, SystemPicture* out);
bool DrawSystemCursor(UINT id, SystemPicture* out);

// The shell's icons for items in folders, 32 x 32.
enum class FileIcon { kDocument, kPicture, kFolder, kOpenFolder };
void DrawFileIcon(FileIcon kind, SystemPicture* out);

}  // namespace gk::user
