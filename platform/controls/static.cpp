/*
 * Draws text, a picture, a shape or a parent-drawn item in a child window, choosing by the type
 * bits of the window style, which are read afresh for each message and not cached. StaticProc
 * makes a small state block on WM_NCCREATE, keeps its pointer in window word 0 and frees it on
 * WM_NCDESTROY. Paint serves both WM_PAINT and WM_PRINTCLIENT: background first, then the sunken
 * border, then the content inside it. Pictures enter through SetImage, from the window text at
 * WM_CREATE or from the STM_ messages later, and this may resize the window before it repaints.
 */
#include "platform/controls/static.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/controls/controlhost.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/look.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/user/controlmsg.h"
#include "platform/user/paint.h"
#include "platform/user/input.h"
#include "platform/user/resimages.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::controls {

namespace {

// image has meaning only together with imageType, which picks the icon or the bitmap path for
// measuring and drawing; SetImage writes both at once.
struct StaticState {
  HFONT font = nullptr;
  HANDLE image = nullptr;
  UINT imageType = IMAGE_BITMAP;
};

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }
// The low five bits are one number, not flags, so a kind is compared with ==. SS_CENTER (1)
// combined with SS_RIGHT (2) would read as SS_ICON (3).
DWORD Kind(DWORD style) { return style & SS_TYPEMASK; }
bool IsPictureKind(DWORD kind) { return kind == SS_ICON || kind == SS_BITMAP; }

RECT Client(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

void Line(HDC dc, const RECT& r, int colour) { FillRect(dc, &r, GetSysColorBrush(colour)); }

// The frame kinds draw only lines; the rectangle kinds fill.
void PaintShape(HDC dc, DWORD kind, RECT r) {
  const bool flat = gk::gdi::ActiveLook() == gk::gdi::Look::kFlat;
  switch (kind) {
    case SS_BLACKRECT: FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
    case SS_GRAYRECT: FillRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); break;
    case SS_WHITERECT: FillRect(dc, &r, GetSysColorBrush(COLOR_BTNHIGHLIGHT)); break;
    case SS_BLACKFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
    case SS_GRAYFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); break;
    case SS_WHITEFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNHIGHLIGHT)); break;
    case SS_ETCHEDHORZ:
      if (flat) Line(dc, RECT{r.left, r.top, r.right, r.top + 1}, COLOR_BTNSHADOW);
      else DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
      break;
    case SS_ETCHEDVERT:
      if (flat) Line(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, COLOR_BTNSHADOW);
      else DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT);
      break;
    case SS_ETCHEDFRAME:
      if (flat) FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
      else DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
      break;
  }
}

void PaintText(HWND hwnd, HDC dc, StaticState* st, DWORD style, const RECT& r) {
  ControlText text(hwnd);
  if (text.length == 0) return;
  FontScope font(dc, st->font);
  const DWORD kind = Kind(style);
  UINT format = kind == SS_CENTER ? DT_CENTER : kind == SS_RIGHT ? DT_RIGHT : DT_LEFT;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  // SS_WORDELLIPSIS (0xC000) contains the bits of both other ellipsis styles, so the field is
  // compared whole; a test of the SS_PATHELLIPSIS bit alone would match it too. Word and end
  // ellipsis both become DT_END_ELLIPSIS.
  const DWORD ellipsis = style & SS_ELLIPSISMASK;
  if (ellipsis == SS_PATHELLIPSIS) format |= DT_PATH_ELLIPSIS;
  else if (ellipsis) format |= DT_END_ELLIPSIS;
  // DrawText honours DT_VCENTER only together with DT_SINGLELINE. Word wrapping is what remains
  // for the kinds that reach the last branch.
  if (style & SS_CENTERIMAGE) format |= DT_SINGLELINE | DT_VCENTER;
  else if (ellipsis || kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP) format |= DT_SINGLELINE;
  else format |= DT_WORDBREAK;
  if (kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP) format = (format & ~(DT_CENTER | DT_RIGHT)) | DT_LEFT;
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF old = GetTextColor(dc);
  if (style & WS_DISABLED) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  RECT box = r;
  DrawText(dc, text.buffer, text.length, &box, format);
  SetTextColor(dc, old);
  SetBkMode(dc, oldMode);
}

// The parent draws during SendMessage, so the item can live on the stack. Paint fills nothing
// before this call and WM_ERASEBKGND does not erase either, so the parent has to cover the whole
// of rcItem.
void PaintOwnerDrawn(HWND hwnd, HDC dc) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_STATIC;
  item.CtlID = static_cast<UINT>(ControlId(hwnd));
  item.itemAction = ODA_DRAWENTIRE;
  if (Style(hwnd) & WS_DISABLED) item.itemState |= ODS_DISABLED;
  item.hwndItem = hwnd;
  item.hDC = dc;
  item.rcItem = Client(hwnd);
  SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(item.CtlID), reinterpret_cast<LPARAM>(&item));
}

void Paint(HWND hwnd, HDC dc, StaticState* st) {
  const DWORD style = Style(hwnd);
  const DWORD kind = Kind(style);
  // The parent may change the DC while it answers WM_DRAWITEM, and with WM_PRINTCLIENT the DC
  // belongs to the sender, so each way out of here must restore it.
  const int saved = SaveDC(dc);
  RECT r = Client(hwnd);
  if (kind == SS_OWNERDRAW) {
    PaintOwnerDrawn(hwnd, dc);
    RestoreDC(dc, saved);
    return;
  }
  // This relies on the order of the type numbers: 0x04 to 0x09 and 0x10 to 0x12 are shapes, and
  // the text, owner-draw and bitmap kinds 0x0B to 0x0E lie between the two ranges.
  const bool shape = (kind >= SS_BLACKRECT && kind <= SS_WHITEFRAME) || (kind >= SS_ETCHEDHORZ && kind <= SS_ETCHEDFRAME);
  // Frames and lines leave what is inside them alone.
  if (!shape) FillRect(dc, &r, ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC));
  if (style & SS_SUNKEN) {
    // Both looks shrink r by the border, so in a 100 by 20 control the content gets (1, 1) to (99,
    // 19).
    if (gk::gdi::ActiveLook() == gk::gdi::Look::kFlat) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
      r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    } else {
      DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    }
  }
  if (shape) {
    PaintShape(dc, kind, r);
  } else if (IsPictureKind(kind)) {
    const bool icon = st->imageType == IMAGE_ICON;
    // The handle is drawn only if its type agrees with the style. An icon set on an SS_BITMAP
    // control is stored and can be read back, but is not painted.
    if (st->image && ((kind == SS_ICON) == icon)) {
      const SIZE s = ImageSize(st->image, icon);
      int x = r.left, y = r.top;
      if (style & SS_CENTERIMAGE) {
        // A picture 32 wide in a space of 100 starts at 34. One larger than the space gets a
        // negative offset and is cut on both sides.
        x = r.left + (r.right - r.left - s.cx) / 2;
        y = r.top + (r.bottom - r.top - s.cy) / 2;
      }
      DrawImage(dc, st->image, icon, x, y, (style & WS_DISABLED) != 0);
    }
  } else {
    PaintText(hwnd, dc, st, style, r);
  }
  RestoreDC(dc, saved);
}

// Gives the control the picture's size, unless its style keeps the size it has.
void FitToImage(HWND hwnd, StaticState* st) {
  const DWORD style = Style(hwnd);
  if (!st->image || (style & (SS_CENTERIMAGE | SS_REALSIZECONTROL))) return;
  SIZE s = ImageSize(st->image, st->imageType == IMAGE_ICON);
  // The border lies inside the window, one pixel on each side, so a 32 by 32 picture needs 34 by
  // 34.
  if (style & SS_SUNKEN) s.cx += 2, s.cy += 2;
  SetWindowPos(hwnd, nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Answers the old handle only if it was of the type now being set; when an icon gives way to a
// bitmap the answer is null. A null image clears the picture and leaves the size as it is.
HANDLE SetImage(HWND hwnd, StaticState* st, UINT type, HANDLE image) {
  HANDLE old = st->imageType == type ? st->image : nullptr;
  st->image = image;
  st->imageType = type;
  FitToImage(hwnd, st);
  Repaint(hwnd);
  return old;
}

// The picture the window text names: "#123" or a number for an id, else a name.
HANDLE LoadNamedImage(HINSTANCE instance, const char* text, bool icon) {
  if (!text || !*text) return nullptr;
  LPCSTR name = text;
  const char* digits = text[0] == '#' ? text + 1 : text;
  char* end = nullptr;
  const long id = std::strtol(digits, &end, 10);
  // Only a string that is a number to its end, from 1 to 0xFFFF, counts as an id: "#101" and "101"
  // both give 101, while "12abc", "#" and "70000" stay names.
  if (end && *end == 0 && end != digits && id > 0 && id < 0x10000) name = MAKEINTRESOURCE(static_cast<UINT_PTR>(id));
  return icon ? static_cast<HANDLE>(LoadIcon(instance, name)) : static_cast<HANDLE>(LoadBitmap(instance, name));
}


}  // namespace

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  StaticState* st = StateOf<StaticState>(hwnd);
  if (!st) {
    // WM_NCCREATE still goes on to DefWindowProc, whose answer lets the creation continue.
    // Messages that find no state get the default handling.
    if (message == WM_NCCREATE) SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(new StaticState));
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  const DWORD style = Style(hwnd);
  switch (message) {
    case WM_NCDESTROY:
      // The word is cleared before the delete, so a message arriving during the last DefWindowProc
      // finds no state instead of a freed one.
      SetWindowLongPtr(hwnd, 0, 0);
      delete st;
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CREATE: {
      const DWORD kind = Kind(style);
      if (IsPictureKind(kind)) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // The text names a picture only at this point; a later WM_SETTEXT changes the text and
        // leaves the picture alone.
        HANDLE image = LoadNamedImage(cs->hInstance, cs->lpszName, kind == SS_ICON);
        if (image) SetImage(hwnd, st, kind == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP, image);
      }
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      if (HDC dc = BeginPaint(hwnd, &ps)) Paint(hwnd, dc, st);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: Paint(hwnd, reinterpret_cast<HDC>(wParam), st); return 0;
    // Paint fills the background in the same pass as the content, which avoids a flash, and the
    // shape kinds need the pixels inside them left alone.
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_NCHITTEST:
      if (!(style & SS_NOTIFY)) return HTTRANSPARENT;
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(static_cast<DWORD_PTR>(lParam))) Repaint(hwnd);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_SETTEXT:
    case WM_ENABLE: {
      // The default handling comes first so that the new text is stored before the repaint is
      // asked for.
      const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      Repaint(hwnd);
      return message == WM_SETTEXT ? r : 0;
    }
    case WM_LBUTTONDOWN:
      if (style & SS_NOTIFY) Notify(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (style & SS_NOTIFY) Notify(hwnd, STN_DBLCLK);
      return 0;
    case STM_SETICON:
      return reinterpret_cast<LRESULT>(SetImage(hwnd, st, IMAGE_ICON, reinterpret_cast<HANDLE>(wParam)));
    case STM_GETICON: return st->imageType == IMAGE_ICON ? reinterpret_cast<LRESULT>(st->image) : 0;
    case STM_SETIMAGE:
      if (wParam != IMAGE_BITMAP && wParam != IMAGE_ICON) return 0;
      return reinterpret_cast<LRESULT>(SetImage(hwnd, st, static_cast<UINT>(wParam), reinterpret_cast<HANDLE>(lParam)));
    case STM_GETIMAGE: return st->imageType == wParam ? reinterpret_cast<LRESULT>(st->image) : 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void RegisterStaticClass() {
  static std::once_flag once;
  // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive, and so STN_DBLCLK possible. The once flag
  // lets this be called repeatedly.
  std::call_once(once, [] { RegisterControlClass(WC_STATIC, StaticProc, CS_DBLCLKS | CS_PARENTDC); });
}

}  // namespace gk::controls
