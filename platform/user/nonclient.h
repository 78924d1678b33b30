// The non-client area: the frame, caption, menu bar, client edge and scroll bars that
// the window system draws around a window's client area, where each of them lies, and
// AdjustWindowRect(Ex), which works the other way round.
//
// From the outside in:
//   - the outer frame: a sizing frame (WS_THICKFRAME), else a dialog frame (WS_DLGFRAME,
//     which WS_CAPTION includes, or WS_EX_DLGMODALFRAME), else a thin border (WS_BORDER
//     or WS_EX_STATICEDGE);
//   - the caption, when both bits of WS_CAPTION are set: small with WS_EX_TOOLWINDOW;
//     its last pixel row is the line under it. With WS_SYSMENU it holds the close
//     button, with WS_MINIMIZEBOX or WS_MAXIMIZEBOX also those two, and (not on tool
//     windows or WS_EX_DLGMODALFRAME) the icon of the system menu at its left;
//   - the menu bar row of a top-level window with a menu;
//   - the client edge (WS_EX_CLIENTEDGE), drawn around the scroll bars and the client;
//   - the vertical scroll bar (WS_VSCROLL) at the right and the horizontal one
//     (WS_HSCROLL) at the bottom, each only when there is room for it, and the size
//     box where both meet.
// A maximised top-level window covers its work area exactly, so its sizing frame is
// not drawn (its client reaches the window's edges below the caption). A minimised
// window is its caption alone: its client area is empty.
#pragma once

#include "platform/base/wintypes.h"

namespace gk::user {

// The sizes, in pixels at 96 dpi. GetSystemMetrics answers the same numbers.
constexpr int kBorder = 1;             // SM_CXBORDER: thin border, static edge
constexpr int kEdge = 2;               // SM_CXEDGE: client edge
constexpr int kFixedFrame = 3;         // SM_CXFIXEDFRAME: dialog frame (border included)
constexpr int kSizeFrame = 4;          // SM_CXSIZEFRAME: sizing frame (border included)
constexpr int kCaption = 24;           // SM_CYCAPTION: caption with the line under it
constexpr int kSmallCaption = 19;      // SM_CYSMCAPTION
constexpr int kCaptionButtonW = 28;    // SM_CXSIZE
constexpr int kCaptionButtonH = 22;    // SM_CYSIZE
constexpr int kSmallButtonW = 20;      // SM_CXSMSIZE
constexpr int kSmallButtonH = 17;      // SM_CYSMSIZE
constexpr int kMenuBar = 20;           // SM_CYMENU
constexpr int kScrollBar = 17;         // SM_CXVSCROLL, SM_CYHSCROLL, arrows and thumbs
constexpr int kIcon = 32;              // SM_CXICON
constexpr int kSmallIcon = 16;         // SM_CXSMICON
constexpr int kMinimizedW = 160;       // SM_CXMINIMIZED
constexpr int kMinimizedH = kCaption + 2 * kFixedFrame;  // SM_CYMINIMIZED
// The smallest window a user can size: a frame, the icon and three buttons.
constexpr int kMinTrackW = 2 * kSizeFrame + kSmallIcon + 3 * kCaptionButtonW + 28;  // SM_CXMINTRACK
constexpr int kMinTrackH = kCaption + 2 * kSizeFrame;                              // SM_CYMINTRACK

// Where every part of the non-client area lies, in window coordinates (0, 0 is the
// window's top-left corner). A part that is not there is an empty rectangle.
struct NonClientLayout {
  int frame = 0;       // width of the outer frame on every side
  bool sizable = false;  // the outer frame is a sizing frame the user can drag
  RECT caption{};      // the caption bar (without the line under it)
  RECT icon{};         // the system-menu icon
  RECT title{};        // room for the title text
  RECT minimizeBox{};  // caption buttons
  RECT maximizeBox{};
  RECT closeBox{};
  RECT menuBar{};
  RECT clientEdge{};   // outer rectangle of the client edge
  RECT vscroll{};
  RECT hscroll{};
  RECT sizeBox{};      // the corner between both scroll bars
  RECT client{};
};

// `hasMenu`: a top-level window with a menu bar.
NonClientLayout LayoutNonClient(DWORD style, DWORD exStyle, bool hasMenu, int width, int height,
                                bool minimized, bool maximized);

}  // namespace gk::user

// Grows a client rectangle to the window rectangle that holds it (scroll bars are not
// counted, as the system's own function does not count them).
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
