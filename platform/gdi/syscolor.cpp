#include "platform/gdi/syscolor.h"

#include <array>
#include <mutex>

#include "platform/base/winerror.h"
#include "platform/gdi/penbrush.h"

using namespace gk::gdi;

namespace {

// The classic palette.
constexpr COLORREF kClassic[kSysColorCount] = {
    RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(49, 106, 197),
    RGB(212, 208, 200),
};

struct SysColours {
  std::array<COLORREF, kSysColorCount> colours;
  std::array<HBRUSH, kSysColorCount> brushes{};
};

SysColours& Colours() {
  static SysColours* s = [] {
    auto* c = new SysColours;  // lives until the process ends
    for (int i = 0; i < kSysColorCount; ++i) {
      c->colours[i] = kClassic[i];
      c->brushes[i] = CreateSolidBrush(kClassic[i]);
      LookupObject(c->brushes[i])->stock = true;
    }
    return c;
  }();
  return *s;
}

}  // namespace

DWORD GetSysColor(int index) {
  if (index < 0 || index >= kSysColorCount) return 0;
  SysColours& s = Colours();
  std::lock_guard<std::mutex> lock(GdiMutex());
  return s.colours[static_cast<size_t>(index)];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= kSysColorCount) return nullptr;
  return Colours().brushes[static_cast<size_t>(index)];
}

BOOL SetSysColors(int count, const int* indices, const COLORREF* colours) {
  if (count < 0 || (count > 0 && (!indices || !colours))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SysColours& s = Colours();
  for (int i = 0; i < count; ++i) {
    const int index = indices[i];
    if (index < 0 || index >= kSysColorCount) continue;
    auto brush = LookupAs<Brush>(s.brushes[static_cast<size_t>(index)]);
    std::lock_guard<std::mutex> lock(GdiMutex());
    s.colours[static_cast<size_t>(index)] = colours[i] & 0xFFFFFF;
    if (brush) brush->colour = colours[i] & 0xFFFFFF;
  }
  return TRUE;
}
