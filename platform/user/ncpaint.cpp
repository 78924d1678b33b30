/*
 * Draws a window's frame in two steps. The style, size, text, icon and client place are first
 * copied out of the window record under the table lock. The drawing then works on those copies
 * with the lock released. The clip is the window box minus the client box, cut further by the
 * caller's region, so client pixels stay untouched.
 */
#include "platform/user/ncpaint.h"

#include <mutex>

#include "platform/base/rect.h"
#include "platform/gdi/rgn.h"
#include "platform/user/framelook.h"
#include "platform/user/resimages.h"
#include "platform/user/windowdc.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowrecord.h"

namespace gk::user {

void PaintNonClient(HWND hwnd, HRGN region) {
  auto w = FindWindowRecord(hwnd);
  if (!w) return;
  FrameParts parts;
  RECT client;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    if (EqualRect(&w->rect, &w->client) || w->messageOnly) return;
    parts.style = w->style;
    parts.exStyle = w->exStyle;
    parts.width = w->rect.right - w->rect.left;
    parts.height = w->rect.bottom - w->rect.top;
    parts.minimized = (w->style & WS_MINIMIZE) != 0;
    parts.maximized = (w->style & WS_MAXIMIZE) != 0;
    parts.active = w->captionActive;
    parts.title = w->text;
    parts.icon = w->smallIcon ? w->smallIcon : w->bigIcon ? w->bigIcon : w->cls ? w->cls->info.hIcon : nullptr;
    const bool menu = !(w->style & WS_CHILD) && w->menu != nullptr;
    parts.layout = LayoutNonClient(w->style, w->exStyle, menu, parts.width, parts.height, parts.minimized,
                                   parts.maximized);
    client = w->client;
    // From here on the client is relative to the window's corner: a window at (100, 50) whose
    // client begins at (104, 78) gives (4, 28).
    OffsetRect(&client, -w->rect.left, -w->rect.top);
  }
  if (parts.icon == nullptr && (parts.style & WS_SYSMENU)) parts.icon = LoadIcon(nullptr, IDI_APPLICATION);
  gk::gdi::Region frame =
      gk::gdi::Region(RECT{0, 0, parts.width, parts.height}).Combine(gk::gdi::Region(client), gk::gdi::Region::Op::kDiff);
  gk::gdi::Region part;
  // The value 1 is a marker for the whole frame and no region handle, so it is sorted out before
  // GetRegion sees it.
  if (region != nullptr && region != reinterpret_cast<HRGN>(1) && gk::gdi::GetRegion(region, &part)) {
    RECT place;
    GetWindowRect(hwnd, &place);
    part.Offset(-place.left, -place.top);
    frame = frame.Combine(part, gk::gdi::Region::Op::kAnd);
  }
  HDC dc = OpenWindowDC(hwnd, DCX_WINDOW, &frame);
  if (dc == nullptr) return;
  DrawFrame(dc, parts);
  ReleaseDC(hwnd, dc);
}

}  // namespace gk::user
