/*
 * Implements the button window class: push buttons, check boxes, radio buttons, group boxes and
 * owner-drawn buttons share one window procedure and are told apart by their style bits. A
 * ButtonState, allocated at WM_NCCREATE and freed at WM_NCDESTROY, holds what the style does not.
 * Input alters that state, and Changed records the kind of change and asks for a repaint; Paint
 * then picks a painter by kind, each drawing themed or classic. A press by mouse or Space becomes
 * a click only on release, and the parent learns of it through BN_CLICKED.
 */
#include "platform/controls/button.h"

#include <algorithm>
#include <mutex>

#include "platform/base/rect.h"
#include "platform/controls/controlhost.h"
#include "platform/user/dialog.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/theme/flatkit.h"
#include "platform/theme/theme.h"
#include "platform/user/controlmsg.h"
#include "platform/user/paint.h"
#include "platform/user/input.h"
#include "platform/user/resimages.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::controls {

namespace {

constexpr int kBoxSize = 13;  // check box and radio button marks
constexpr int kBoxGap = 4;    // between the mark and the text
constexpr int kTextPadding = 3;  // beside the text of a push button, inside its border

// One per window, owned by the window procedure. The font and image handles are only borrowed:
// neither replacing them nor destroying the button frees them.
struct ButtonState {
  int check = 0;  // BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE
  bool pushed = false;
  bool focus = false;
  bool tracking = false;   // the left button went down on the button
  bool spaceDown = false;  // Space went down on the button
  // True from the first mouse move over the button until WM_MOUSELEAVE.
  bool hot = false;
  bool hideFocus = false;
  bool hideAccel = false;
  HFONT font = nullptr;
  HANDLE image = nullptr;
  UINT imageType = IMAGE_BITMAP;
  UINT pendingAction = 0;  // what changed since the last paint, for owner drawing
};

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }
// The kinds are numbers in the low style bits, not separate flags, so they must be compared for
// equality after masking.
DWORD Kind(DWORD style) { return style & BS_TYPEMASK; }
bool IsCheckKind(DWORD k) { return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE; }
bool IsRadioKind(DWORD k) { return k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON; }
bool Enabled(HWND hwnd) { return (Style(hwnd) & WS_DISABLED) == 0; }

RECT Client(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

RECT Inset(RECT r, int d) { return RECT{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// Two different changes before one paint merge into ODA_DRAWENTIRE, since an owner that redraws
// only one aspect would miss the other. Losing the focus during a press, for example, records
// ODA_SELECT and then ODA_FOCUS, which becomes ODA_DRAWENTIRE.
void Changed(HWND hwnd, ButtonState* st, UINT action) {
  if (st->pendingAction == 0) st->pendingAction = action;
  else if (st->pendingAction != action) st->pendingAction = ODA_DRAWENTIRE;
  Repaint(hwnd);
}

void SetPushed(HWND hwnd, ButtonState* st, bool pushed) {
  // Mouse moves during a press call this again and again; without the early return each of them
  // would cause a repaint.
  if (st->pushed == pushed) return;
  st->pushed = pushed;
  Changed(hwnd, st, ODA_SELECT);
}

// Sets the mark without telling the parent and without touching the rest of a radio group; Click
// adds both. Kinds that have no mark ignore the call.
void SetCheck(HWND hwnd, ButtonState* st, WPARAM value) {
  const DWORD style = Style(hwnd);
  const DWORD kind = Kind(style);
  if (!IsCheckKind(kind) && !IsRadioKind(kind)) return;
  int check = value == BST_CHECKED ? 1 : value == BST_INDETERMINATE ? 2 : 0;
  // A two-state button cannot show the mixed state, so a request for it counts as checked.
  if (check == 2 && kind != BS_3STATE && kind != BS_AUTO3STATE) check = 1;
  if (IsRadioKind(kind)) {
    // A checked radio button is the one of its group that Tab stops at.
    const DWORD wanted = check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
    if (wanted != style && kind == BS_AUTORADIOBUTTON) SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(wanted));
  }
  // This test comes after the tab stop update on purpose: an automatic radio button created with
  // WS_TABSTOP and then set to unchecked loses the tab stop although its mark stays the same.
  if (st->check == check) return;
  st->check = check;
  Changed(hwnd, st, ODA_DRAWENTIRE);
}

// The automatic radio buttons of the group `hwnd` is in, itself excluded.
void UncheckGroupOthers(HWND hwnd) {
  // The group is found among siblings in z-order, so a button without a parent has none to clear.
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  // Back to the first window of the group, then on to the next group.
  HWND first = hwnd;
  while (!(GetWindowLongPtr(first, GWL_STYLE) & WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
    // The first window normally carries WS_GROUP itself, so only a later one with that style marks
    // the start of the next group.
    if (w != first && (GetWindowLongPtr(w, GWL_STYLE) & WS_GROUP)) break;
    if (w == hwnd) continue;
    const DWORD s = static_cast<DWORD>(GetWindowLongPtr(w, GWL_STYLE));
    if (Kind(s) != BS_AUTORADIOBUTTON) continue;
    // The low style bits mean something else in other window classes, so a sibling can match by
    // chance. Its dialog code confirms that it really is a radio button before it is sent a button
    // message.
    if (SendMessage(w, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessage(w, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// Applies the automatic change of the mark first, so the parent reads the new state while handling
// BN_CLICKED. Non-automatic kinds keep their mark and leave it to the parent. The notification
// comes last because the parent may destroy the button in response, after which `st` is gone.
void Click(HWND hwnd, ButtonState* st) {
  const DWORD kind = Kind(Style(hwnd));
  switch (kind) {
    case BS_AUTOCHECKBOX: SetCheck(hwnd, st, st->check ? BST_UNCHECKED : BST_CHECKED); break;
    // Steps through unchecked, checked and mixed: 0 to 1, 1 to 2, and 2 back to 0.
    case BS_AUTO3STATE: SetCheck(hwnd, st, static_cast<WPARAM>((st->check + 1) % 3)); break;
    case BS_AUTORADIOBUTTON:
      SetCheck(hwnd, st, BST_CHECKED);
      UncheckGroupOthers(hwnd);
      break;
    default: break;
  }
  Notify(hwnd, BN_CLICKED);
}

// Ends a press without clicking; a caller that wants a click calls Click afterwards. The flags are
// cleared before the capture is released, so a WM_CAPTURECHANGED caused by the release finds no
// press left to end.
void EndTracking(HWND hwnd, ButtonState* st) {
  st->tracking = false;
  st->spaceDown = false;
  ReleaseCaptureOf(hwnd);
  SetPushed(hwnd, st, false);
}

// --- Painting ------------------------------------------------------------------------

struct Alignment {
  UINT horizontal;  // DT_LEFT, DT_CENTER, DT_RIGHT
  int vertical;     // -1 top, 0 centre, 1 bottom
};

Alignment AlignmentOf(DWORD style, bool centredByDefault) {
  Alignment a{centredByDefault ? DT_CENTER : DT_LEFT, 0};
  // BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves as both the mask and a value. With
  // neither bit set, the default of the button kind stays.
  switch (style & BS_CENTER) {
    case BS_LEFT: a.horizontal = DT_LEFT; break;
    case BS_RIGHT: a.horizontal = DT_RIGHT; break;
    case BS_CENTER: a.horizontal = DT_CENTER; break;
  }
  // BS_VCENTER is likewise the top and bottom bits together. Both bits or none match no case and
  // leave the label centred.
  switch (style & BS_VCENTER) {
    case BS_TOP: a.vertical = -1; break;
    case BS_BOTTOM: a.vertical = 1; break;
  }
  return a;
}

// Positions a box of size `s` within `in`: a label 40 wide, centred in an area from 0 to 100,
// starts at 0 + (100 - 40) / 2 = 30. Nothing is clipped, so a box taller than the area sticks out.
RECT Place(const RECT& in, SIZE s, Alignment a) {
  int x = in.left, y = in.top;
  if (a.horizontal == DT_CENTER) x = in.left + (in.right - in.left - s.cx) / 2;
  if (a.horizontal == DT_RIGHT) x = in.right - s.cx;
  if (a.vertical == 0) y = in.top + (in.bottom - in.top - s.cy) / 2;
  if (a.vertical == 1) y = in.bottom - s.cy;
  return RECT{x, y, x + s.cx, y + s.cy};
}

struct LabelLook {
  bool disabled = false;
  bool classic = false;      // disabled text embossed
  COLORREF colour = CLR_INVALID;  // instead of the context's text colour
};

// Text on a transparent background: disabled text grey, embossed in the classic look;
// otherwise in look.colour, or the context's text colour when that is CLR_INVALID.
void PaintText(HDC dc, const char* text, int length, RECT r, UINT format, const LabelLook& look) {
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF old = GetTextColor(dc);
  if (look.disabled && look.classic) {
    // The light copy, one pixel down and to the right, must be drawn first so that the grey text
    // lies on top and looks engraved.
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    RECT shifted{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    DrawText(dc, text, length, &shifted, format);
  }
  const COLORREF colour = look.disabled ? GetSysColor(COLOR_GRAYTEXT) : look.colour;
  if (colour != CLR_INVALID) SetTextColor(dc, colour);
  DrawText(dc, text, length, &r, format);
  SetTextColor(dc, old);
  SetBkMode(dc, oldMode);
}

// Draws the text or picture of the button in `in`; answers the rectangle it took.
RECT DrawLabel(HDC dc, HWND hwnd, ButtonState* st, const RECT& in, DWORD style, bool centredByDefault,
               const LabelLook& look) {
  const Alignment a = AlignmentOf(style, centredByDefault);
  // The style bit alone is not enough: until an image has been set, the button falls back to its
  // text.
  if ((style & (BS_ICON | BS_BITMAP)) && st->image) {
    const bool icon = st->imageType == IMAGE_ICON;
    const RECT at = Place(in, ImageSize(st->image, icon), a);
    DrawImage(dc, st->image, icon, at.left, at.top, look.disabled);
    return at;
  }
  ControlText text(hwnd);
  // An empty rectangle at the corner of the area tells the caller that no label was drawn.
  if (text.length == 0) return RECT{in.left, in.top, in.left, in.top};
  FontScope font(dc, st->font);
  UINT format = a.horizontal | (st->hideAccel ? DT_HIDEPREFIX : 0);
  format |= (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  // DT_CALCRECT draws nothing; it measures, wrapping lines at the width given here, which is kept
  // at 1 or more for very narrow buttons.
  RECT box{0, 0, std::max<LONG>(in.right - in.left, 1), 0};
  DrawText(dc, text.buffer, text.length, &box, format | DT_CALCRECT);
  // Only the width is capped to the area. The height stays as measured, so Place can still align a
  // text that is too tall.
  SIZE s{std::min<LONG>(box.right - box.left, in.right - in.left), box.bottom - box.top};
  RECT at = Place(in, s, a);
  // Lines of a multi-line text keep the alignment inside the box as wide as `in`.
  RECT draw{in.left, at.top, in.right, at.bottom};
  PaintText(dc, text.buffer, text.length, draw, format, look);
  return at;
}

// Trims the ring to `limit`, because callers pass a rectangle slightly larger than the label,
// which may already touch the edge of the button. A ring with nothing left is not drawn.
void FocusRing(HDC dc, RECT r, bool themed, const RECT& limit) {
  r.left = std::max(r.left, limit.left);
  r.top = std::max(r.top, limit.top);
  r.right = std::min(r.right, limit.right);
  r.bottom = std::min(r.bottom, limit.bottom);
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (themed) gk::theme::RoundFrame(dc, r, 1, GetSysColor(COLOR_HIGHLIGHT));
  else DrawFocusRect(dc, &r);
}

// Push buttons and push-like check boxes and radio buttons.
void PaintPush(HWND hwnd, HDC dc, ButtonState* st, DWORD style, bool pushedLook, HTHEME theme) {
  const RECT client = Client(hwnd);
  const bool disabled = (style & WS_DISABLED) != 0;
  const bool isDefault = Kind(style) == BS_DEFPUSHBUTTON;
  const bool showFocus = st->focus && !st->hideFocus;
  HBRUSH brush = ParentBrush(hwnd, dc, WM_CTLCOLORBTN);
  if (theme) {
    // WM_ERASEBKGND paints nothing, so this fill is what covers any part the theme leaves open,
    // such as rounded corners.
    FillRect(dc, &client, brush);
    int state = PBS_NORMAL;
    // The order sets the priority: a disabled button never looks pressed or hot, and the default
    // look shows only when nothing else applies.
    if (disabled) state = PBS_DISABLED;
    else if (pushedLook) state = PBS_PRESSED;
    else if (st->hot) state = PBS_HOT;
    else if (isDefault) state = PBS_DEFAULTED;
    DrawThemeBackground(theme, dc, BP_PUSHBUTTON, state, &client, nullptr);
    RECT content{};
    GetThemeBackgroundContentRect(theme, dc, BP_PUSHBUTTON, state, &client, &content);
    content.left += kTextPadding;
    content.right -= kTextPadding;
    LabelLook look;
    look.disabled = disabled;
    look.colour = GetSysColor(COLOR_BTNTEXT);
    DrawLabel(dc, hwnd, st, content, style, true, look);
    if (showFocus) gk::theme::RoundFrame(dc, Inset(client, 2), 2, GetSysColor(COLOR_BTNTEXT));
    return;
  }
  RECT face = client;
  // The default button gives up one pixel on each side for its dark frame, and everything below
  // works from the smaller face.
  if (isDefault) {
    FrameRect(dc, &face, GetSysColorBrush(COLOR_WINDOWFRAME));
    face = Inset(face, 1);
  }
  // Tested before BS_FLAT, so a pressed default button gets this plain shadow outline whether it
  // is flat or not.
  if (isDefault && pushedLook) {
    FrameRect(dc, &face, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT inside = Inset(face, 1);
    FillRect(dc, &inside, GetSysColorBrush(COLOR_BTNFACE));
  } else if (style & BS_FLAT) {
    FrameRect(dc, &face, GetSysColorBrush(pushedLook ? COLOR_BTNSHADOW : COLOR_WINDOWFRAME));
    RECT inside = Inset(face, 1);
    FillRect(dc, &inside, GetSysColorBrush(COLOR_BTNFACE));
  } else {
    RECT f = face;
    DrawFrameControl(dc, &f, DFC_BUTTON, DFCS_BUTTONPUSH | (pushedLook ? DFCS_PUSHED : 0) | (disabled ? DFCS_INACTIVE : 0));
  }
  // For a default button of 75 by 23 the face is (1,1,74,22), and the content becomes (6,3,69,20)
  // after the border of 2 and the side padding of 3. A pressed look moves it by one pixel to
  // (7,4,70,21).
  RECT content = Inset(face, 2);
  content.left += kTextPadding;
  content.right -= kTextPadding;
  if (pushedLook) OffsetRect(&content, 1, 1);
  LabelLook look;
  look.disabled = disabled;
  look.classic = true;
  look.colour = GetSysColor(COLOR_BTNTEXT);
  DrawLabel(dc, hwnd, st, content, style, true, look);
  if (showFocus) {
    RECT f = Inset(face, 3);
    DrawFocusRect(dc, &f);
  }
}

void PaintMark(HWND hwnd, HDC dc, ButtonState* st, DWORD style, HTHEME theme) {
  const RECT client = Client(hwnd);
  const DWORD kind = Kind(style);
  const bool radio = IsRadioKind(kind);
  const bool disabled = (style & WS_DISABLED) != 0;
  HBRUSH brush = ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &client, brush);
  const Alignment a = AlignmentOf(style, false);
  const bool markRight = (style & BS_LEFTTEXT) != 0;
  const int h = client.bottom - client.top;
  // Centred in a client area 20 high, the mark starts at (20 - 13) / 2 = 3. The text area leaves
  // out the mark and the gap, so with the mark on the left it begins at 17.
  int y = a.vertical < 0 ? 0 : a.vertical > 0 ? h - kBoxSize : (h - kBoxSize) / 2;
  const int x = markRight ? client.right - kBoxSize : 0;
  RECT box{x, y, x + kBoxSize, y + kBoxSize};
  if (theme) {
    // Theme states come in runs of normal, hot, pressed and disabled for each mark, so the tone is
    // an offset into the run: checked and hot is CBS_CHECKEDNORMAL + 1. Reordering the tones would
    // select the wrong pictures.
    const int tone = disabled ? 3 : st->pushed ? 2 : st->hot ? 1 : 0;
    int state;
    if (radio) state = (st->check ? RBS_CHECKEDNORMAL : RBS_UNCHECKEDNORMAL) + tone;
    else state = (st->check == 1 ? CBS_CHECKEDNORMAL : st->check == 2 ? CBS_MIXEDNORMAL : CBS_UNCHECKEDNORMAL) + tone;
    DrawThemeBackground(theme, dc, radio ? BP_RADIOBUTTON : BP_CHECKBOX, state, &box, nullptr);
  } else {
    UINT s = radio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
    if (st->check == 1) s |= DFCS_CHECKED;
    // The mixed mark needs both flags; DFCS_CHECKED alone would draw an ordinary check.
    if (st->check == 2) s |= DFCS_BUTTON3STATE | DFCS_CHECKED;
    if (st->pushed) s |= DFCS_PUSHED;
    if (disabled) s |= DFCS_INACTIVE;
    if (style & BS_FLAT) s |= DFCS_FLAT;
    DrawFrameControl(dc, &box, DFC_BUTTON, s);
  }
  RECT textArea = markRight ? RECT{client.left, client.top, client.right - kBoxSize - kBoxGap, client.bottom}
                            : RECT{client.left + kBoxSize + kBoxGap, client.top, client.right, client.bottom};
  // The colour stays CLR_INVALID, so enabled text uses the text colour of the context, which the
  // parent can choose while answering WM_CTLCOLORSTATIC.
  LabelLook look;
  look.disabled = disabled;
  look.classic = theme == nullptr;
  const RECT took = DrawLabel(dc, hwnd, st, textArea, style, false, look);
  if (st->focus && !st->hideFocus) {
    // The ring follows the rectangle the label took, not the whole text area, and is one pixel
    // wider on each side.
    RECT ring{took.left - 1, took.top, took.right + 1, took.bottom + 1};
    FocusRing(dc, ring, theme != nullptr, client);
  }
}

void PaintGroup(HWND hwnd, HDC dc, ButtonState* st, DWORD style, HTHEME theme) {
  const RECT client = Client(hwnd);
  const bool disabled = (style & WS_DISABLED) != 0;
  HBRUSH brush = ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC);
  // The font has to be selected before the metrics are read, since the caption height decides
  // where the frame starts.
  FontScope font(dc, st->font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // The top line runs through the middle of the caption: with a text height of 16 the frame starts
  // 8 below the top.
  RECT frame{client.left, client.top + tm.tmHeight / 2, client.right, client.bottom};
  if (theme) DrawThemeBackground(theme, dc, BP_GROUPBOX, disabled ? GBS_DISABLED : GBS_NORMAL, &frame, nullptr);
  else DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  ControlText text(hwnd);
  if (text.length == 0) return;
  RECT measure{0, 0, std::max<LONG>(client.right - 16, 1), 0};
  const UINT format = DT_SINGLELINE | (st->hideAccel ? DT_HIDEPREFIX : 0);
  DrawText(dc, text.buffer, text.length, &measure, format | DT_CALCRECT);
  // The caption keeps 8 pixels free at either end. In a box 200 wide, a caption 50 wide starts at
  // 8, at 75 when centred, or at 200 - 8 - 50 = 142 when right-aligned.
  const int w = std::min<LONG>(measure.right, client.right - 16);
  int x = 8;
  if ((style & BS_CENTER) == BS_CENTER) x = (client.right - w) / 2;
  else if ((style & BS_CENTER) == BS_RIGHT) x = client.right - 8 - w;
  RECT label{x, client.top, x + w, client.top + tm.tmHeight};
  RECT behind{label.left - 2, label.top, label.right + 2, label.bottom};
  // Drawn after the frame to cut a gap in its top line, two pixels wider than the caption on each
  // side.
  FillRect(dc, &behind, brush);
  if (theme) {
    DrawThemeText(theme, dc, BP_GROUPBOX, disabled ? GBS_DISABLED : GBS_NORMAL, text.buffer, text.length, format, 0,
                  &label);
    return;
  }
  LabelLook look;
  look.disabled = disabled;
  look.classic = true;
  PaintText(dc, text.buffer, text.length, label, format, look);
}

// Hands the drawing to the parent through WM_DRAWITEM; without a parent nothing is drawn. The item
// lives on the stack, so the parent may use it only while it handles the message.
void PaintOwnerDrawn(HWND hwnd, HDC dc, ButtonState* st, DWORD style) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  ParentBrush(hwnd, dc, WM_CTLCOLORBTN);  // the parent sets the colours it wants
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(ControlId(hwnd));
  // No recorded change means the paint has another cause, such as the button being uncovered, so
  // everything has to be drawn.
  item.itemAction = st->pendingAction ? st->pendingAction : ODA_DRAWENTIRE;
  if (st->pushed) item.itemState |= ODS_SELECTED;
  if (st->focus) item.itemState |= ODS_FOCUS;
  if (style & WS_DISABLED) item.itemState |= ODS_DISABLED;
  if (st->hideFocus) item.itemState |= ODS_NOFOCUSRECT;
  if (st->hideAccel) item.itemState |= ODS_NOACCEL;
  item.hwndItem = hwnd;
  item.hDC = dc;
  item.rcItem = Client(hwnd);
  SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(item.CtlID), reinterpret_cast<LPARAM>(&item));
}

// The painters alter colours and fonts, so the context is saved and restored around them; with
// WM_PRINTCLIENT it belongs to the caller. The recorded action is cleared only after painting,
// because the owner-drawn path reads it.
void Paint(HWND hwnd, HDC dc, ButtonState* st) {
  const DWORD style = Style(hwnd);
  const DWORD kind = Kind(style);
  const int saved = SaveDC(dc);
  HTHEME theme = OpenThemeData(hwnd, "BUTTON");
  // Push-like check boxes and radio buttons must be tested before the plain ones, which would
  // otherwise claim them. They have no mark to show, so a checked one stays pressed in.
  if (kind == BS_OWNERDRAW) PaintOwnerDrawn(hwnd, dc, st, style);
  else if (kind == BS_GROUPBOX) PaintGroup(hwnd, dc, st, style, theme);
  else if ((IsCheckKind(kind) || IsRadioKind(kind)) && (style & BS_PUSHLIKE))
    PaintPush(hwnd, dc, st, style, st->pushed || st->check != 0, theme);
  else if (IsCheckKind(kind) || IsRadioKind(kind)) PaintMark(hwnd, dc, st, style, theme);
  else PaintPush(hwnd, dc, st, style, st->pushed, theme);
  if (theme) CloseThemeData(theme);
  RestoreDC(dc, saved);
  st->pendingAction = 0;
}

LRESULT DialogCode(DWORD style) {
  const DWORD kind = Kind(style);
  if (kind == BS_GROUPBOX) return DLGC_STATIC;
  // Owner-drawn buttons are no push buttons to the dialog manager: it never makes one
  // the default button, since that would rewrite its style and end its owner drawing.
  if (kind == BS_OWNERDRAW) return DLGC_BUTTON;
  if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
  // UncheckGroupOthers relies on this flag to recognise the radio buttons of a group.
  if (IsRadioKind(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
  if (IsCheckKind(kind)) return DLGC_BUTTON;
  return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
}

bool Inside(HWND hwnd, LPARAM lParam) {
  const RECT c = Client(hwnd);
  // The coordinates are signed 16-bit values: with the mouse captured, a cursor 5 pixels left of
  // the button arrives as 0xFFFB and must read as -5.
  const int x = static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam)));
  const int y = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)));
  return x >= c.left && x < c.right && y >= c.top && y < c.bottom;
}

// Kinds not listed here treat the second press of a double click as an ordinary press, so quick
// clicking on a check box toggles it each time.
bool SendsDoubleClicks(DWORD style) {
  const DWORD kind = Kind(style);
  return (style & BS_NOTIFY) || IsRadioKind(kind) || kind == BS_OWNERDRAW;
}


}  // namespace

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ButtonState* st = StateOf<ButtonState>(hwnd);
  // Messages can arrive before WM_NCCREATE and after the state has been freed; they get default
  // handling only.
  if (!st) {
    if (message == WM_NCCREATE) {
      SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(new ButtonState));
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  const DWORD style = Style(hwnd);
  switch (message) {
    case WM_NCDESTROY:
      // The slot is cleared before the delete, so no later message can pick up a pointer to freed
      // state.
      SetWindowLongPtr(hwnd, 0, 0);
      delete st;
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CREATE:
      // A group box takes no input, so Tab must not stop at it.
      if (Kind(style) == BS_GROUPBOX) SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style & ~WS_TABSTOP));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      if (HDC dc = BeginPaint(hwnd, &ps)) Paint(hwnd, dc, st);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(hwnd, reinterpret_cast<HDC>(wParam), st);
      return 0;
    case WM_ERASEBKGND: return 1;  // the paint covers the background
    case WM_GETDLGCODE: return DialogCode(style);
    case WM_NCHITTEST:
      // A group box lets the mouse through to what lies under it.
      if (Kind(style) == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      // The low word of lParam says whether to redraw at once; without it the new font shows at
      // the next paint.
      if (LOWORD(static_cast<DWORD_PTR>(lParam))) Changed(hwnd, st, ODA_DRAWENTIRE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_SETTEXT:
    case WM_ENABLE: {
      // Default handling runs first so that the new text or enabled state is in place before the
      // repaint is requested.
      const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      // A button disabled in the middle of a press drops it; otherwise the release would still
      // count as a click.
      if (message == WM_ENABLE && !wParam && (st->tracking || st->spaceDown)) EndTracking(hwnd, st);
      Changed(hwnd, st, ODA_DRAWENTIRE);
      return message == WM_SETTEXT ? r : 0;
    }
    case WM_UPDATEUISTATE: {
      // The low word holds the action and the high word the cues it applies to. A cue that is not
      // named keeps its setting, and other actions change nothing.
      const WORD action = LOWORD(wParam), cues = HIWORD(wParam);
      if (action == UIS_SET || action == UIS_CLEAR) {
        const bool hide = action == UIS_SET;
        if (cues & UISF_HIDEFOCUS) st->hideFocus = hide;
        if (cues & UISF_HIDEACCEL) st->hideAccel = hide;
        Changed(hwnd, st, ODA_DRAWENTIRE);
      }
      return 0;
    }
    case WM_SETFOCUS:
      st->focus = true;
      Changed(hwnd, st, ODA_FOCUS);
      if (style & BS_NOTIFY) Notify(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Losing the focus abandons a press without a click, and the capture is released with it.
      if (st->tracking || st->spaceDown) EndTracking(hwnd, st);
      st->focus = false;
      Changed(hwnd, st, ODA_FOCUS);
      if (style & BS_NOTIFY) Notify(hwnd, BN_KILLFOCUS);
      if (Kind(style) == BS_DEFPUSHBUTTON) gk::user::DefaultButtonLostFocus(hwnd, reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (Kind(style) == BS_GROUPBOX) return 0;
      if (message == WM_LBUTTONDBLCLK && SendsDoubleClicks(style)) {
        Notify(hwnd, BN_DOUBLECLICKED);
        // Returns without starting a press, so the button-up that follows finds no tracking and
        // produces no second click.
        return 0;
      }
      TakeFocus(hwnd);
      Capture(hwnd);
      // The press only shows so far; WM_LBUTTONUP decides whether it becomes a click.
      st->tracking = true;
      SetPushed(hwnd, st, true);
      return 0;
    case WM_MOUSEMOVE:
      // The flag limits the leave request to one per entry. WM_MOUSELEAVE clears it, so the next
      // move over the button asks again.
      if (!st->hot && Inside(hwnd, lParam)) {
        st->hot = true;
        TrackLeave(hwnd);
        Changed(hwnd, st, ODA_DRAWENTIRE);
      }
      // Dragging off the button raises it and dragging back lowers it, while the press itself goes
      // on.
      if (st->tracking) SetPushed(hwnd, st, Inside(hwnd, lParam));
      return 0;
    case WM_MOUSELEAVE:
      if (st->hot) {
        st->hot = false;
        Changed(hwnd, st, ODA_DRAWENTIRE);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!st->tracking) return 0;
      const bool inside = Inside(hwnd, lParam);
      // The press is ended before the click, so the parent's handler runs with the capture
      // released and the button up. Click must stay last, as the handler may destroy the window.
      EndTracking(hwnd, st);
      if (inside) Click(hwnd, st);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // The capture passing to the button itself is no loss. When another window takes it, the
      // press ends without a click and without releasing a capture that is no longer held.
      if (st->tracking && reinterpret_cast<HWND>(lParam) != hwnd) {
        st->tracking = false;
        SetPushed(hwnd, st, false);
      }
      return 0;
    case WM_CANCELMODE:
      if (st->tracking || st->spaceDown) EndTracking(hwnd, st);
      return 0;
    case WM_KEYDOWN:
      // Bit 30 is set when the key was already down, so the auto-repeat of a held Space does not
      // start the press anew.
      if (wParam == VK_SPACE && Kind(style) != BS_GROUPBOX && !(lParam & (1 << 30))) {
        st->spaceDown = true;
        SetPushed(hwnd, st, true);
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_KEYUP:
      if (wParam == VK_SPACE && st->spaceDown) {
        // Read before EndTracking clears it. If BM_SETSTATE has raised the button while Space was
        // held, the release does not click.
        const bool click = st->pushed;
        EndTracking(hwnd, st);
        if (click) Click(hwnd, st);
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case BM_GETCHECK: return st->check;
    // Sends no BN_CLICKED and leaves the group alone, which is what lets UncheckGroupOthers use
    // this message without setting off further changes.
    case BM_SETCHECK: SetCheck(hwnd, st, wParam); return 0;
    case BM_GETSTATE:
      // The mark takes the lowest bits and the flags lie above it: checked with the focus gives 1
      // | 8 = 9.
      return st->check | (st->pushed ? BST_PUSHED : 0) | (st->focus ? BST_FOCUS : 0);
    case BM_SETSTATE: SetPushed(hwnd, st, wParam != 0); return 0;
    case BM_SETSTYLE: {
      // Only the low 16 bits, the button's own styles, are replaced. Window styles stay:
      // 0x50010000 with BS_DEFPUSHBUTTON becomes 0x50010001.
      const DWORD wanted = (style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFFu);
      if (wanted != style) SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(wanted));
      if (LOWORD(static_cast<DWORD_PTR>(lParam))) Changed(hwnd, st, ODA_DRAWENTIRE);
      return 0;
    }
    case BM_CLICK:
      // Clicks at once, without a visible press, and does nothing on a disabled button or a group
      // box.
      if (Enabled(hwnd) && Kind(style) != BS_GROUPBOX) Click(hwnd, st);
      return 0;
    case BM_GETIMAGE: return wParam == st->imageType ? reinterpret_cast<LRESULT>(st->image) : 0;
    case BM_SETIMAGE: {
      if (wParam != IMAGE_BITMAP && wParam != IMAGE_ICON) return 0;
      // The previous handle is returned only when it is of the same type, so the caller cannot
      // mistake an icon for a bitmap. It is not freed here.
      HANDLE old = st->imageType == wParam ? st->image : nullptr;
      st->image = reinterpret_cast<HANDLE>(lParam);
      st->imageType = static_cast<UINT>(wParam);
      Changed(hwnd, st, ODA_DRAWENTIRE);
      return reinterpret_cast<LRESULT>(old);
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void RegisterButtonClass() {
  static std::once_flag once;
  // Repeated calls, even from several threads, register the class once. CS_DBLCLKS is needed for
  // WM_LBUTTONDBLCLK to arrive at all.
  std::call_once(once, [] { RegisterControlClass(WC_BUTTON, ButtonProc, CS_DBLCLKS | CS_PARENTDC); });
}

}  // namespace gk::controls
