// Invalid areas and painting.
//
// Every window keeps an update region (client coordinates) of what must be painted
// again, whether its background must be erased first (WM_ERASEBKGND) and whether its
// frame must be drawn again (WM_NCPAINT). A window with anything of that is owed a
// WM_PAINT, which GetMessage and PeekMessage hand out when no posted message is
// waiting, before timers, for the windows of the calling thread, parents before their
// children; the message stays until the window is validated (BeginPaint does that).
// Invalidating a hidden window does nothing; hiding a window validates it.
//
// Invalidation reaches the children too unless the window has WS_CLIPCHILDREN (the
// parent's painting could cover them); RDW_ALLCHILDREN and RDW_NOCHILDREN decide it
// for RedrawWindow. For the same reason BeginPaint of a window without WS_CLIPCHILDREN
// invalidates the visible children its update region covers, so a child that painted
// while its parent's paint was still owed is drawn again over it. Showing a window invalidates it whole with erasing; moving a child
// invalidates it and the part of its parent it left; sizing invalidates what the window
// newly shows, or all of it when the class has CS_HREDRAW (width changed) or CS_VREDRAW
// (height changed); the frame is drawn again whenever the size, the frame, the caption
// text or the icon changes.
//
// BeginPaint sends WM_NCPAINT when the frame is owed, validates the update region,
// sends WM_ERASEBKGND when erasing is owed (fErase is then TRUE when the handler
// answered 0), and gives a client context cut to the update region (rcPaint is its
// bounding box). EndPaint ends the context and hands what was drawn to the presenter.
//
// The default handling (DefWindowProc): WM_PAINT paints nothing and validates;
// WM_ERASEBKGND fills the client area with the class background brush (a value
// COLOR_x + 1 stands for GetSysColorBrush(COLOR_x)) and answers 1, or answers 0
// without a brush; WM_NCPAINT draws the frame (platform/user/ncpaint.h);
// WM_NCACTIVATE keeps the active or inactive look of the caption, draws it at once
// (not with lParam -1) and answers TRUE; WM_CTLCOLOR* set the text colour
// COLOR_WINDOWTEXT and answer the background brush, COLOR_WINDOW for edits and list
// boxes, COLOR_SCROLLBAR for scroll bars and COLOR_3DFACE for the rest (with that
// colour as the text background).
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/drawdefs.h"

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// RedrawWindow flags.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;

// Rectangles and regions are in client coordinates; NULL stands for the whole client
// area (with RDW_FRAME the whole window). A NULL window stands for every top-level
// window. These may be called from any thread.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase);
// Validation leaves the children alone.
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL ValidateRgn(HWND hwnd, HRGN rgn);
// With `erase`, an owed WM_ERASEBKGND is sent now. GetUpdateRect answers whether the
// update region is not empty; GetUpdateRgn its kind (NULLREGION, SIMPLEREGION,
// COMPLEXREGION, or ERROR).
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase);
// Paints the window and its children that are owed it now, parents first, each once.
BOOL UpdateWindow(HWND hwnd);
// RDW_INVALIDATE (with RDW_ERASE, RDW_FRAME) adds to the update region, RDW_VALIDATE
// takes away from it (RDW_NOERASE and RDW_NOFRAME drop an owed erase or frame),
// RDW_INTERNALPAINT / RDW_NOINTERNALPAINT ask for or drop a WM_PAINT with nothing to
// update; RDW_ERASENOW sends the owed WM_NCPAINT and WM_ERASEBKGND now, RDW_UPDATENOW
// also WM_PAINT, to the window and the children the call reached.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags);
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

namespace gk::user {

// The caret code hides the caret while a window paints: called with `painting` true
// in BeginPaint before anything is drawn and false in EndPaint. Null removes it.
using CaretPaintHook = void (*)(HWND hwnd, bool painting);
void SetCaretPaintHook(CaretPaintHook hook);

// The default handling of the messages of this file (DefWindowProc): answers true and
// sets *result when it handled the message.
bool DefaultPaintMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// Whether the caption has the active look (WM_NCACTIVATE).
bool CaptionActive(HWND hwnd);

}  // namespace gk::user
