/*
 * Keeps the system colours and one solid brush for each, in a table built on first use from the
 * classic palette. The public calls run ActiveLook before touching the table, and changes go
 * through InstallSysColors, which updates a colour and its brush together under GdiMutex.
 */
#include "platform/gdi/syscolor.h"

#include <array>
#include <mutex>

#include "platform/base/winerror.h"
#include "platform/gdi/look.h"
#include "platform/gdi/penbrush.h"

using namespace gk::gdi;

namespace {

struct SysColours {
  std::array<COLORREF, kSysColorCount> colours;
  std::array<HBRUSH, kSysColorCount> brushes{};
};

// The initialiser of a local static runs once even when several threads arrive together.
SysColours& Colours() {
  static SysColours* s = [] {
    auto* c = new SysColours;  // lives until the process ends
    const COLORREF* classic = LookPalette(Look::kClassic);
    for (int i = 0; i < kSysColorCount; ++i) {
      c->colours[i] = classic[i];
      c->brushes[i] = CreateSolidBrush(classic[i]);
      LookupObject(c->brushes[i])->stock = true;
    }
    return c;
  }();
  return *s;
}

}  // namespace

DWORD GetSysColor(int index) {
  if (index < 0 || index >= kSysColorCount) return 0;
  // Called before the lock is taken, as InstallSysColors locks the same non-recursive mutex.
  ActiveLook();  // the palette of the look is in place from the first question on
  SysColours& s = Colours();
  std::lock_guard<std::mutex> lock(GdiMutex());
  return s.colours[static_cast<size_t>(index)];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= kSysColorCount) return nullptr;
  ActiveLook();
  // No lock is needed: the handles are set once while the table is built and do not change
  // afterwards.
  return Colours().brushes[static_cast<size_t>(index)];
}

BOOL SetSysColors(int count, const int* indices, const COLORREF* colours) {
  // A count of zero is accepted even with null arrays.
  if (count < 0 || (count > 0 && (!indices || !colours))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ActiveLook();  // so that the look's palette, installed later, cannot undo these colours
  InstallSysColors(count, indices, colours);
  return TRUE;
}

void gk::gdi::InstallSysColors(int count, const int* indices, const COLORREF* colours) {
  SysColours& s = Colours();
  for (int i = 0; i < count; ++i) {
    const int index = indices[i];
    // An index out of range is passed over and the remaining entries still apply; for a repeated
    // index the last one wins.
    if (index < 0 || index >= kSysColorCount) continue;
    auto brush = LookupAs<Brush>(s.brushes[static_cast<size_t>(index)]);
    std::lock_guard<std::mutex> lock(GdiMutex());
    s.colours[static_cast<size_t>(index)] = colours[i] & 0xFFFFFF;
    // The brush is recoloured in place, so handles given out earlier stay valid and take the new
    // colour.
    if (brush) brush->colour = colours[i] & 0xFFFFFF;
  }
}
