/*
 * Works out the non-client parts by arithmetic alone, without a window record. The layout starts
 * from the whole window and lets each part take its strip off one shrinking rectangle, from the
 * outside in; what is left is the client. The order of the steps therefore decides which part
 * encloses which. AdjustWindowRectEx adds the same frame and caption sizes back on.
 */
#include "platform/user/nonclient.h"

#include <algorithm>

#include "platform/base/winerror.h"
#include "platform/user/window.h"

namespace gk::user {
namespace {

// WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so a plain nonzero test would give a caption
// to a window that only has a border.
bool HasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

// The widest frame is tested first because the styles overlap: a captioned window with
// WS_THICKFRAME carries all three bits and must get 4, not 3 or 1.
int OuterFrame(DWORD style, DWORD exStyle) {
  if (style & WS_THICKFRAME) return kSizeFrame;
  if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) return kFixedFrame;
  if ((style & WS_BORDER) || (exStyle & WS_EX_STATICEDGE)) return kBorder;
  return 0;
}

int CaptionHeight(DWORD style, DWORD exStyle) {
  if (!HasCaption(style)) return 0;
  return (exStyle & WS_EX_TOOLWINDOW) ? kSmallCaption : kCaption;
}

// Keeps right and bottom from falling below left and top. A window 5 wide with a frame of 4 would
// give 4 to 1; it becomes the empty 4 to 4.
RECT Rect(int l, int t, int r, int b) { return RECT{l, t, std::max(l, r), std::max(t, b)}; }

}  // namespace

NonClientLayout LayoutNonClient(DWORD style, DWORD exStyle, bool hasMenu, int width, int height, bool minimized,
                                bool maximized) {
  NonClientLayout nc;
  width = std::max(width, 0);
  height = std::max(height, 0);
  const bool topLevel = (style & WS_CHILD) == 0;
  nc.frame = OuterFrame(style, exStyle);
  if (maximized && topLevel && nc.frame == kSizeFrame) nc.frame = 0;
  nc.sizable = (style & WS_THICKFRAME) && !maximized && !minimized;
  RECT inner = Rect(nc.frame, nc.frame, width - nc.frame, height - nc.frame);

  const int captionH = CaptionHeight(style, exStyle);
  if (captionH > 0) {
    // The caption is one row shorter than the strip it takes: below a frame of 4 it spans rows 4
    // to 27, and the next part starts at 28.
    nc.caption = Rect(inner.left, inner.top, inner.right, std::min(inner.top + captionH - 1, inner.bottom));
    inner.top = std::min(inner.top + captionH, inner.bottom);
    const bool tool = (exStyle & WS_EX_TOOLWINDOW) != 0;
    const int bw = tool ? kSmallButtonW : kCaptionButtonW;
    const int bh = std::min<int>(tool ? kSmallButtonH : kCaptionButtonH, nc.caption.bottom - nc.caption.top);
    const int by = nc.caption.top + (nc.caption.bottom - nc.caption.top - bh) / 2;
    int right = nc.caption.right;
    if (style & WS_SYSMENU) {
      // Buttons are placed from the right edge inwards. With a right edge of 296, close takes 268
      // to 296, maximise 240 to 268 and minimise 212 to 240, so the title ends at 208.
      nc.closeBox = Rect(right - bw, by, right, by + bh);
      right -= bw;
      if (!tool && (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
        nc.maximizeBox = Rect(right - bw, by, right, by + bh);
        nc.minimizeBox = Rect(right - 2 * bw, by, right - bw, by + bh);
        right -= 2 * bw;
      }
    }
    int left = nc.caption.left;
    if ((style & WS_SYSMENU) && !tool && !(exStyle & WS_EX_DLGMODALFRAME)) {
      const int iy = nc.caption.top + (nc.caption.bottom - nc.caption.top - kSmallIcon) / 2;
      nc.icon = Rect(left + 4, iy, left + 4 + kSmallIcon, iy + kSmallIcon);
      left = nc.icon.right;
    }
    nc.title = Rect(left + 4, nc.caption.top, right - 4, nc.caption.bottom);
  }
  if (minimized) {
    nc.client = Rect(inner.left, inner.top, inner.left, inner.top);
    return nc;
  }
  if (hasMenu && topLevel) {
    nc.menuBar = Rect(inner.left, inner.top, inner.right, std::min(inner.top + kMenuBar, inner.bottom));
    inner.top = nc.menuBar.bottom;
  }
  if (exStyle & WS_EX_CLIENTEDGE) {
    nc.clientEdge = inner;
    inner = Rect(inner.left + kEdge, std::min(inner.top + kEdge, inner.bottom), inner.right - kEdge,
                 inner.bottom - kEdge);
  }
  const bool vscroll = (style & WS_VSCROLL) && inner.right - inner.left >= kScrollBar;
  if (vscroll) {
    nc.vscroll = Rect(inner.right - kScrollBar, inner.top, inner.right, inner.bottom);
    inner.right -= kScrollBar;
  }
  if ((style & WS_HSCROLL) && inner.bottom - inner.top >= kScrollBar) {
    nc.hscroll = Rect(inner.left, inner.bottom - kScrollBar, inner.right, inner.bottom);
    inner.bottom -= kScrollBar;
    // The vertical bar was given the full height before the horizontal one was known to fit, so it
    // is shortened here and the corner goes to the size box.
    if (vscroll) {
      nc.vscroll.bottom = inner.bottom;
      nc.sizeBox = Rect(inner.right, inner.bottom, inner.right + kScrollBar, inner.bottom + kScrollBar);
    }
  }
  nc.client = inner;
  return nc;
}

}  // namespace gk::user

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int frame = gk::user::OuterFrame(style, exStyle);
  if (exStyle & WS_EX_CLIENTEDGE) frame += gk::user::kEdge;
  rect->left -= frame;
  rect->right += frame;
  // A client of (0, 0, 200, 100) with a sizing frame, caption and menu grows to (-4, -48, 204,
  // 104): the top takes 4 + 24 + 20.
  rect->top -= frame + gk::user::CaptionHeight(style, exStyle) + (menu ? gk::user::kMenuBar : 0);
  rect->bottom += frame;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }
