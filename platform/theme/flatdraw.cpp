/*
 * Draws the parts of themed controls in a flat style and answers questions about their text
 * colour, size, margins and transparency. DrawFlatPart picks a function by class; that function
 * checks the part and state numbers, turns the state into colours and paints with the shape
 * helpers. A false answer means the class, part or state is not handled here. Nothing is kept
 * between calls, so their order does not matter, but the query functions repeat the state
 * numbering and paint coverage of the drawing functions, and a change in one must be matched in
 * the other.
 */
#include "platform/theme/flatdraw.h"

#include <algorithm>

#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/text.h"
#include "platform/theme/flatkit.h"
#include "platform/theme/parts.h"
#include "platform/user/nonclient.h"

namespace gk::theme {

namespace {

constexpr COLORREF kTrack = RGB(240, 240, 240);
constexpr COLORREF kTrackHot = RGB(218, 218, 218);
constexpr COLORREF kGlyph = RGB(96, 96, 96);
constexpr COLORREF kGlyphDisabled = RGB(191, 191, 191);
constexpr COLORREF kThumb = RGB(194, 194, 194);
constexpr COLORREF kThumbHot = RGB(166, 166, 166);
constexpr COLORREF kThumbPressed = RGB(120, 120, 120);
constexpr COLORREF kMenuBar = RGB(243, 243, 243);
constexpr COLORREF kTabFace = RGB(243, 243, 243);
constexpr COLORREF kCloseHot = RGB(196, 43, 28);
constexpr COLORREF kClosePressed = RGB(148, 28, 18);
constexpr COLORREF kBarBack = RGB(230, 230, 230);

// Normal, hot, pressed, disabled: the one numbering most parts share.
enum class Tone { kNormal, kHot, kPressed, kDisabled };
// Numbers outside 2 to 4 become kNormal, so callers check the range first and handle a state with
// another meaning, such as PBS_DEFAULTED, themselves.
Tone ToneOf(int state4) {
  switch (state4) {
    case 2: return Tone::kHot;
    case 3: return Tone::kPressed;
    case 4: return Tone::kDisabled;
    default: return Tone::kNormal;
  }
}

// The largest square centred in r.
RECT Square(const RECT& r) {
  // An odd leftover pixel goes to the right or bottom: for a 20 by 13 rectangle at 0,0, s is 13
  // and x is 7 / 2 = 3, giving {3, 0, 16, 13}.
  const int w = r.right - r.left, h = r.bottom - r.top, s = std::min(w, h);
  const int x = r.left + (w - s) / 2, y = r.top + (h - s) / 2;
  return RECT{x, y, x + s, y + s};
}

// Nothing is clamped: with d above half the width or height, the edges of the result cross.
RECT Inset(const RECT& r, int d) { return RECT{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// A face of the look in a tone: buttons, spin arrows.
void Face(HDC dc, const RECT& r, Tone t, int radius) {
  switch (t) {
    case Tone::kNormal: RoundBox(dc, r, radius, kFace, kBorder); break;
    case Tone::kHot: RoundBox(dc, r, radius, kTintHot, kAccentHot); break;
    case Tone::kPressed: RoundBox(dc, r, radius, kTintPressed, kAccentPressed); break;
    case Tone::kDisabled: RoundBox(dc, r, radius, kFaceDisabled, kBorderDisabled); break;
  }
}

// Check boxes (round = false) and radio buttons: the box and its mark.
void Mark(HDC dc, const RECT& r, bool round, int checked /* 0 no, 1 yes, 2 mixed */, Tone t) {
  const RECT box = Square(r);
  COLORREF fill = kWhite, border = kBorderStrong;
  if (t == Tone::kHot) fill = kTintHot, border = kAccentHot;
  if (t == Tone::kPressed) fill = kTintPressed, border = kAccentPressed;
  if (t == Tone::kDisabled) fill = kFaceDisabled, border = kBorderDisabled;
  if (checked) {
    // A checked mark takes its border from a second set of colours. A square box is also filled
    // with that colour, so the white tick or bar stands out; a radio button keeps its fill and
    // shows a dot in the border colour instead.
    border = t == Tone::kHot ? kAccentHot : t == Tone::kPressed ? kAccentPressed : t == Tone::kDisabled ? kBorder : kAccent;
    if (!round) fill = border;
  }
  if (round) {
    Disc(dc, box, fill, border);
    if (checked) {
      const int inset = (box.right - box.left) * 3 / 10;
      Disc(dc, Inset(box, inset), border, border);
    }
    return;
  }
  RoundBox(dc, box, 2, fill, border);
  if (checked == 1) CheckMark(dc, Inset(box, 1), kWhite);
  if (checked == 2) {
    // The mixed state is a bar two pixels high: in a 13 pixel box the inset is 13 / 4 = 3, so the
    // bar is 7 wide.
    const int cy = (box.top + box.bottom) / 2, inset = (box.right - box.left) / 4;
    FillColour(dc, RECT{box.left + inset, cy - 1, box.right - inset, cy + 1}, kWhite);
  }
}

void FieldBox(HDC dc, const RECT& r, COLORREF fill, COLORREF border, bool focusLine) {
  RoundBox(dc, r, 0, fill, border);
  // Painted after the box, so the accent line covers the two bottom rows, border included.
  if (focusLine) FillColour(dc, RECT{r.left, r.bottom - 2, r.right, r.bottom}, kAccent);
}

bool Button(HDC dc, int part, int state, const RECT& r) {
  switch (part) {
    case BP_PUSHBUTTON:
      if (state < 1 || state > 5) return false;
      // State 5 lies outside what ToneOf knows. It gets a second accent frame one pixel inside the
      // first, which makes the outline heavier.
      if (state == PBS_DEFAULTED) {
        RoundBox(dc, r, 3, kFace, kAccent);
        RoundFrame(dc, Inset(r, 1), 2, kAccent);
      } else {
        Face(dc, r, ToneOf(state), 3);
      }
      return true;
    case BP_RADIOBUTTON:
      if (state < 1 || state > 8) return false;
      // States 1 to 4 are unchecked and 5 to 8 checked, in the same tone order. State 6 gives
      // checked and 5 % 4 + 1 = 2, hot.
      Mark(dc, r, true, state > 4 ? 1 : 0, ToneOf((state - 1) % 4 + 1));
      return true;
    case BP_CHECKBOX:
      if (state < 1 || state > 12) return false;
      // Three groups of four: unchecked, checked, mixed. State 11 gives 10 / 4 = 2, mixed, and 10
      // % 4 + 1 = 3, pressed.
      Mark(dc, r, false, (state - 1) / 4, ToneOf((state - 1) % 4 + 1));
      return true;
    case BP_GROUPBOX:
      if (state != GBS_NORMAL && state != GBS_DISABLED) return false;
      RoundFrame(dc, r, 3, state == GBS_DISABLED ? kBorderDisabled : kBorder);
      return true;
  }
  return false;
}

bool Edit(HDC dc, int part, int state, const RECT& r) {
  if (part != EP_EDITTEXT || state < 1 || state > 6) return false;
  switch (state) {
    case ETS_HOT: FieldBox(dc, r, kWhite, kBorderStrong, false); break;
    case ETS_SELECTED:
    case ETS_FOCUSED: FieldBox(dc, r, kWhite, kAccent, true); break;
    case ETS_DISABLED: FieldBox(dc, r, kFaceDisabled, kBorderDisabled, false); break;
    case ETS_READONLY: FieldBox(dc, r, kFaceDisabled, kBorder, false); break;
    default: FieldBox(dc, r, kWhite, kBorder, false); break;
  }
  return true;
}

bool ComboBox(HDC dc, int part, int state, const RECT& r) {
  // A drop-down button drawn for a focused owner (the push-button state 5) looks normal.
  if (part == CP_DROPDOWNBUTTON && state == 5) state = CBXS_NORMAL;
  // The remapping above applies to the button alone, so a border in state 5 is refused here.
  if (state < 1 || state > 4) return false;
  if (part == CP_DROPDOWNBUTTON) {
    const Tone t = ToneOf(state);
    // Normal and disabled buttons get no background, just the chevron, which is why
    // FlatPartIsTransparent answers true for those two states.
    if (t == Tone::kHot) FillColour(dc, r, kTintHot);
    if (t == Tone::kPressed) FillColour(dc, r, kTintPressed);
    Chevron(dc, r, Direction::kDown, 8, t == Tone::kDisabled ? kTextDisabled : kText);
    return true;
  }
  if (part == CP_BORDER) {
    switch (state) {
      case CBB_HOT: FieldBox(dc, r, kWhite, kBorderStrong, false); break;
      case CBB_FOCUSED: FieldBox(dc, r, kWhite, kAccent, true); break;
      case CBB_DISABLED: FieldBox(dc, r, kFaceDisabled, kBorderDisabled, false); break;
      default: FieldBox(dc, r, kWhite, kBorder, false); break;
    }
    return true;
  }
  return false;
}

bool ScrollBar(HDC dc, int part, int state, const RECT& r) {
  switch (part) {
    case SBP_ARROWBTN: {
      // Sixteen states are four directions of four tones. State 10 gives 9 / 4 = 2, left, and 9 %
      // 4 + 1 = 2, hot.
      if (state < 1 || state > 16) return false;
      const Tone t = ToneOf((state - 1) % 4 + 1);
      const Direction d[] = {Direction::kUp, Direction::kDown, Direction::kLeft, Direction::kRight};
      FillColour(dc, r, t == Tone::kHot ? kTrackHot : t == Tone::kPressed ? kGlyph : kTrack);
      Triangle(dc, r, d[(state - 1) / 4], 7,
               t == Tone::kPressed ? kWhite : t == Tone::kDisabled ? kGlyphDisabled : kGlyph);
      return true;
    }
    case SBP_THUMBBTNHORZ:
    case SBP_THUMBBTNVERT: {
      if (state < 1 || state > 4) return false;
      // The track is painted first because the thumb is inset and leaves a margin round it; a
      // disabled bar shows the bare track.
      FillColour(dc, r, kTrack);
      const Tone t = ToneOf(state);
      if (t == Tone::kDisabled) return true;
      const COLORREF c = t == Tone::kHot ? kThumbHot : t == Tone::kPressed ? kThumbPressed : kThumb;
      // One pixel is left at both ends along the scrolling direction and four on both sides across
      // it, so a vertical bar 17 wide gets a thumb 9 wide.
      RECT in = part == SBP_THUMBBTNHORZ ? RECT{r.left + 1, r.top + 4, r.right - 1, r.bottom - 4}
                                         : RECT{r.left + 4, r.top + 1, r.right - 4, r.bottom - 1};
      RoundBox(dc, in, 2, c, c);
      return true;
    }
    case SBP_LOWERTRACKHORZ:
    case SBP_UPPERTRACKHORZ:
    case SBP_LOWERTRACKVERT:
    case SBP_UPPERTRACKVERT:
      if (state < 1 || state > 4) return false;
      FillColour(dc, r, state == SCRBS_PRESSED ? kTrackHot : kTrack);
      return true;
    case SBP_SIZEBOX: {
      if (state < 1 || state > 2) return false;
      FillColour(dc, r, kTrack);
      // Six dots in a triangle along the corner.
      for (int row = 0; row < 3; ++row) {
        // Row 0 covers col 2 alone, row 1 cols 1 and 2, row 2 all three. Dots of 2 pixels stand 4
        // apart, the last one starting 4 pixels in from the right and bottom edges.
        for (int col = 2 - row; col < 3; ++col) {
          const int x = r.right - 4 - 4 * (2 - col), y = r.bottom - 4 - 4 * (2 - row);
          FillColour(dc, RECT{x, y, x + 2, y + 2}, kGlyphDisabled);
        }
      }
      return true;
    }
  }
  return false;
}

bool Spin(HDC dc, int part, int state, const RECT& r) {
  if (part < SPNP_UP || part > SPNP_DOWNHORZ || state < 1 || state > 4) return false;
  const Tone t = ToneOf(state);
  Face(dc, r, t, 0);
  const Direction d[] = {Direction::kUp, Direction::kDown, Direction::kLeft, Direction::kRight};
  // part - 1 indexes d, so the part check at the top also keeps this access in bounds; it relies
  // on the four part numbers being 1 to 4.
  Triangle(dc, r, d[part - 1], 7, t == Tone::kDisabled ? kTextDisabled : kText);
  return true;
}

bool Trackbar(HDC dc, int part, int state, const RECT& r) {
  switch (part) {
    case TKP_TRACK:
    case TKP_TRACKVERT:
      if (state != TRS_NORMAL) return false;
      RoundBox(dc, r, 1, kBorder, kBorder);
      return true;
    case TKP_THUMB:
    case TKP_THUMBBOTTOM:
    case TKP_THUMBTOP:
    case TKP_THUMBVERT:
    case TKP_THUMBLEFT:
    case TKP_THUMBRIGHT: {
      if (state < 1 || state > 5) return false;
      // Thumb states include a focused one that Tone lacks, so ToneOf cannot be used. Focus
      // changes the border alone; hot, pressed and disabled change both colours.
      COLORREF c = kAccent, border = kAccent;
      if (state == TUS_HOT) c = border = kAccentHot;
      if (state == TUS_PRESSED) c = border = kAccentPressed;
      if (state == TUS_FOCUSED) border = kAccentPressed;
      if (state == TUS_DISABLED) c = border = kBorder;
      RoundBox(dc, r, 2, c, border);
      return true;
    }
    case TKP_TICS:
    case TKP_TICSVERT:
      if (state != TSS_NORMAL) return false;
      // A tick is one pixel thick and sits on the left or top edge of r, not in its middle.
      if (part == TKP_TICS) FillColour(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, kBorderStrong);
      else FillColour(dc, RECT{r.left, r.top, r.right, r.top + 1}, kBorderStrong);
      return true;
  }
  return false;
}

// The state parameter has no name because it is ignored: error and paused bars look like normal
// ones.
bool Progress(HDC dc, int part, int, const RECT& r) {
  switch (part) {
    case PP_BAR:
    case PP_BARVERT: RoundBox(dc, r, 2, kBarBack, kBorder); return true;
    case PP_CHUNK:
    case PP_CHUNKVERT:
    case PP_FILL:
    case PP_FILLVERT: FillColour(dc, r, kAccent); return true;
  }
  return false;
}

bool Tab(HDC dc, int part, int state, const RECT& r) {
  if (part == TABP_PANE) {
    RoundBox(dc, r, 0, kWhite, kBorder);
    return true;
  }
  if (part == TABP_BODY) {
    FillColour(dc, r, kWhite);
    return true;
  }
  if (part != TABP_TABITEM || state < 1 || state > 5) return false;
  COLORREF fill = kTabFace;
  if (state == TIS_HOT) fill = kTintHot;
  if (state == TIS_SELECTED || state == TIS_FOCUSED) fill = kWhite;
  if (state == TIS_DISABLED) fill = kFaceDisabled;
  // Open at the bottom, where the tab meets its pane.
  RoundBox(dc, RECT{r.left, r.top, r.right, r.bottom + 1}, 0, fill, kBorder);
  // Drawn after the box so that the two-pixel accent strip covers its top border.
  if (state == TIS_SELECTED || state == TIS_FOCUSED) FillColour(dc, RECT{r.left, r.top, r.right, r.top + 2}, kAccent);
  return true;
}

bool Tooltip(HDC dc, int part, int state, const RECT& r) {
  if (part != TTP_STANDARD || state != TTSS_NORMAL) return false;
  RoundBox(dc, r, 0, kWhite, kBorder);
  return true;
}

bool Menu(HDC dc, int part, int state, const RECT& r) {
  switch (part) {
    case MENU_BARBACKGROUND: FillColour(dc, r, kMenuBar); return state == MB_ACTIVE || state == MB_INACTIVE;
    case MENU_BARITEM:
      if (state < 1 || state > 4) return false;
      FillColour(dc, r, state == MBI_HOT ? kTintHot : state == MBI_PUSHED ? kTintPressed : kMenuBar);
      return true;
    case MENU_POPUPBACKGROUND: FillColour(dc, r, kWhite); return true;
    case MENU_POPUPBORDERS: FrameColour(dc, r, kBorder); return true;
    case MENU_POPUPGUTTER: return true;  // the flat menu has no gutter of its own
    case MENU_POPUPITEM:
      if (state < 1 || state > 4) return false;
      // Normal and disabled items paint nothing and still return true, leaving the popup
      // background visible; FlatPartIsTransparent lists the part for that reason.
      if (state == MPI_HOT) RoundBox(dc, Inset(r, 1), 2, kTintHot, kTintHot);
      if (state == MPI_DISABLEDHOT) RoundBox(dc, Inset(r, 1), 2, kFaceDisabled, kFaceDisabled);
      return true;
    case MENU_POPUPCHECKBACKGROUND:
      if (state < 1 || state > 2) return false;
      RoundBox(dc, r, 2, state == MCB_DISABLED ? kFaceDisabled : kTintPressed, state == MCB_DISABLED ? kFaceDisabled : kTintPressed);
      return true;
    case MENU_POPUPCHECK: {
      if (state < 1 || state > 4) return false;
      const COLORREF c = (state == MC_CHECKMARKDISABLED || state == MC_BULLETDISABLED) ? kTextDisabled : kText;
      const RECT box = Square(r);
      if (state <= 2) {
        CheckMark(dc, Inset(box, 2), c);
      } else {
        // A 16 pixel box gives 48 / 10 = 4 and so a bullet 8 wide; the lower limit of 2 keeps a
        // margin in small boxes.
        const int s = box.right - box.left, d = std::max(2, s * 3 / 10);
        Disc(dc, Inset(box, d), c, c);
      }
      return true;
    }
    case MENU_POPUPSEPARATOR: {
      const int y = (r.top + r.bottom) / 2;
      FillColour(dc, RECT{r.left, y, r.right, y + 1}, kBorder);
      return true;
    }
    case MENU_POPUPSUBMENU:
      if (state < 1 || state > 2) return false;
      Chevron(dc, r, Direction::kRight, 8, state == MSM_DISABLED ? kTextDisabled : kText);
      return true;
  }
  return false;
}

// The glyphs have a fixed size of about 10 pixels around the centre of r and do not grow with the
// button. Window chooses the colour and paints any background before calling this.
void CaptionGlyph(HDC dc, int part, const RECT& r, COLORREF c) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  switch (part) {
    case WP_MINBUTTON: FillColour(dc, RECT{cx - 5, cy, cx + 5, cy + 1}, c); break;
    case WP_MAXBUTTON: FrameColour(dc, RECT{cx - 5, cy - 5, cx + 5, cy + 5}, c); break;
    case WP_RESTOREBUTTON:
      // The front window is an 8 by 8 frame at the lower left. Of the one behind, shifted 2 pixels
      // right and up, just the top and right edges are drawn, as two strips.
      FrameColour(dc, RECT{cx - 5, cy - 3, cx + 3, cy + 5}, c);
      FillColour(dc, RECT{cx - 3, cy - 5, cx + 5, cy - 4}, c);
      FillColour(dc, RECT{cx + 4, cy - 5, cx + 5, cy + 3}, c);
      break;
    case WP_CLOSEBUTTON:
      LineColour(dc, cx - 5, cy - 5, cx + 6, cy + 6, c);
      LineColour(dc, cx + 5, cy - 5, cx - 6, cy + 6, c);
      break;
    case WP_HELPBUTTON: {
      RECT t = r;
      // The text colour and background mode belong to the caller's device context, so both are put
      // back after drawing.
      const COLORREF old = SetTextColor(dc, c);
      const int mode = SetBkMode(dc, TRANSPARENT);
      DrawText(dc, "?", 1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      SetBkMode(dc, mode);
      SetTextColor(dc, old);
      break;
    }
  }
}

bool Window(HDC dc, int part, int state, const RECT& r) {
  switch (part) {
    case WP_CAPTION:
    case WP_SMALLCAPTION:
      if (state < 1 || state > 3) return false;
      FillColour(dc, r, state == CS_ACTIVE ? kWhite : kMenuBar);
      return true;
    case WP_FRAMELEFT:
    case WP_FRAMERIGHT:
    case WP_FRAMEBOTTOM: {
      if (state != FS_ACTIVE && state != FS_INACTIVE) return false;
      // The fill comes first, then a one-pixel edge on the outer side of the window, which the
      // fill would otherwise cover.
      FillColour(dc, r, state == FS_ACTIVE ? kWhite : kMenuBar);
      const COLORREF edge = state == FS_ACTIVE ? kAccent : kBorder;
      if (part == WP_FRAMELEFT) FillColour(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, edge);
      if (part == WP_FRAMERIGHT) FillColour(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, edge);
      if (part == WP_FRAMEBOTTOM) FillColour(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, edge);
      return true;
    }
    case WP_SYSBUTTON: return state >= 1 && state <= 4;  // the caller draws the icon
    case WP_MINBUTTON:
    case WP_MAXBUTTON:
    case WP_CLOSEBUTTON:
    case WP_RESTOREBUTTON:
    case WP_HELPBUTTON: {
      if (state < 1 || state > 4) return false;
      const bool close = part == WP_CLOSEBUTTON;
      // Normal and disabled buttons paint the glyph alone. The close button turns red when hot or
      // pushed, with a white glyph; the others turn grey and keep the text colour.
      COLORREF glyph = state == WBS_DISABLED ? kTextDisabled : kText;
      if (state == WBS_HOT) FillColour(dc, r, close ? kCloseHot : RGB(229, 229, 229));
      if (state == WBS_PUSHED) FillColour(dc, r, close ? kClosePressed : RGB(204, 204, 204));
      if (close && (state == WBS_HOT || state == WBS_PUSHED)) glyph = kWhite;
      CaptionGlyph(dc, part, r, glyph);
      return true;
    }
  }
  return false;
}

// Follows the state numbering of the drawing functions but does not check ranges. Classes that
// have no disabled look here fall to the default.
bool IsDisabledState(ThemeClass cls, int part, int state) {
  switch (cls) {
    case ThemeClass::kButton:
      if (part == BP_PUSHBUTTON) return state == PBS_DISABLED;
      if (part == BP_GROUPBOX) return state == GBS_DISABLED;
      // Radio and check states repeat in fours, so 4, 8 and 12 are the disabled ones: state 8
      // gives 7 % 4 = 3.
      return state >= 1 && (state - 1) % 4 == 3;
    case ThemeClass::kEdit: return state == ETS_DISABLED;
    case ThemeClass::kComboBox: return state == 4;
    case ThemeClass::kScrollBar: return part == SBP_ARROWBTN ? (state - 1) % 4 == 3 : state == SCRBS_DISABLED;
    case ThemeClass::kSpin: return state == 4;
    case ThemeClass::kTrackbar: return state == TUS_DISABLED;
    case ThemeClass::kTab: return state == TIS_DISABLED;
    case ThemeClass::kMenu:
      if (part == MENU_POPUPITEM) return state == MPI_DISABLED || state == MPI_DISABLEDHOT;
      if (part == MENU_BARITEM) return state == MBI_DISABLED;
      return false;
    // For captions, anything but active counts, so the title of an inactive window gets the
    // disabled text colour as well.
    case ThemeClass::kWindow: return part <= WP_SMALLCAPTION ? state != CS_ACTIVE : state == WBS_DISABLED;
    default: return false;
  }
}

}  // namespace

bool DrawFlatPart(HDC dc, ThemeClass cls, int part, int state, const RECT& r) {
  switch (cls) {
    case ThemeClass::kButton: return Button(dc, part, state, r);
    case ThemeClass::kEdit: return Edit(dc, part, state, r);
    case ThemeClass::kComboBox: return ComboBox(dc, part, state, r);
    case ThemeClass::kScrollBar: return ScrollBar(dc, part, state, r);
    case ThemeClass::kSpin: return Spin(dc, part, state, r);
    case ThemeClass::kTrackbar: return Trackbar(dc, part, state, r);
    case ThemeClass::kProgress: return Progress(dc, part, state, r);
    case ThemeClass::kTab: return Tab(dc, part, state, r);
    case ThemeClass::kTooltip: return Tooltip(dc, part, state, r);
    case ThemeClass::kMenu: return Menu(dc, part, state, r);
    case ThemeClass::kWindow: return Window(dc, part, state, r);
  }
  return false;
}

COLORREF FlatTextColour(ThemeClass cls, int part, int state) {
  // A negative state is treated as disabled. This test precedes the group box rule, so a disabled
  // group box loses its accent title.
  if (state < 0 || IsDisabledState(cls, part, state)) return kTextDisabled;
  if (cls == ThemeClass::kButton && part == BP_GROUPBOX) return kAccent;
  return kText;
}

// Returns true and fills out just for parts given a fixed size; otherwise out stays untouched, so
// the caller must look at the result first. The state plays no part.
bool FlatPartSize(ThemeClass cls, int part, int, SIZE* out) {
  auto answer = [out](int w, int h) {
    *out = SIZE{w, h};
    return true;
  };
  switch (cls) {
    case ThemeClass::kButton:
      if (part == BP_RADIOBUTTON || part == BP_CHECKBOX) return answer(13, 13);
      return false;
    case ThemeClass::kComboBox: return part == CP_DROPDOWNBUTTON && answer(gk::user::kScrollBar, 20);
    case ThemeClass::kScrollBar:
      if (part == SBP_ARROWBTN || part == SBP_SIZEBOX) return answer(gk::user::kScrollBar, gk::user::kScrollBar);
      if (part == SBP_THUMBBTNHORZ || part == SBP_THUMBBTNVERT) return answer(8, 8);
      return false;
    case ThemeClass::kSpin:
      if (part == SPNP_UP || part == SPNP_DOWN) return answer(15, 10);
      return answer(10, 15);
    case ThemeClass::kTrackbar:
      // Thumbs that slide sideways are 11 wide and 21 high; the vertical ones below swap the two.
      if (part == TKP_THUMB || part == TKP_THUMBBOTTOM || part == TKP_THUMBTOP) return answer(11, 21);
      if (part == TKP_THUMBVERT || part == TKP_THUMBLEFT || part == TKP_THUMBRIGHT) return answer(21, 11);
      return false;
    case ThemeClass::kMenu:
      if (part == MENU_POPUPCHECK) return answer(16, 16);
      if (part == MENU_POPUPSUBMENU) return answer(9, 16);
      return false;
    case ThemeClass::kWindow:
      // This is a range test, so it depends on the order of the part numbers and also accepts
      // numbers between the two that Window does not draw.
      if (part >= WP_MINBUTTON && part <= WP_HELPBUTTON)
        return answer(gk::user::kCaptionButtonW, gk::user::kCaptionButtonH);
      if (part == WP_SYSBUTTON) return answer(gk::user::kSmallIcon, gk::user::kSmallIcon);
      return false;
    default: return false;
  }
}

// The RECT holds four distances from the edges, not a position: a tab item's {6, 3, 6, 1} means 6
// left, 3 top, 6 right and 1 bottom. RECT{} means no margin.
RECT FlatContentMargins(ThemeClass cls, int part, int) {
  switch (cls) {
    case ThemeClass::kButton: return part == BP_PUSHBUTTON ? RECT{3, 3, 3, 3} : part == BP_GROUPBOX ? RECT{4, 4, 4, 4} : RECT{};
    case ThemeClass::kEdit: return RECT{2, 2, 2, 2};
    case ThemeClass::kComboBox: return part == CP_BORDER ? RECT{2, 2, 2, 2} : RECT{};
    case ThemeClass::kProgress: return part == PP_BAR || part == PP_BARVERT ? RECT{2, 2, 2, 2} : RECT{};
    case ThemeClass::kTab: return part == TABP_PANE ? RECT{1, 1, 1, 1} : part == TABP_TABITEM ? RECT{6, 3, 6, 1} : RECT{};
    case ThemeClass::kTooltip: return RECT{5, 3, 5, 3};
    case ThemeClass::kMenu: return part == MENU_POPUPBORDERS ? RECT{1, 1, 1, 1} : RECT{};
    case ThemeClass::kSpin: return RECT{1, 1, 1, 1};
    default: return RECT{};
  }
}

// True when drawing may leave pixels of r as they were, so what lies behind has to be painted
// beforehand.
bool FlatPartIsTransparent(ThemeClass cls, int part, int state) {
  switch (cls) {
    case ThemeClass::kButton: return true;  // rounded faces, marks, the group frame
    case ThemeClass::kComboBox: return part == CP_DROPDOWNBUTTON && (state == CBXS_NORMAL || state == CBXS_DISABLED);
    case ThemeClass::kTrackbar: return part != TKP_TICS && part != TKP_TICSVERT;
    case ThemeClass::kProgress: return part == PP_BAR || part == PP_BARVERT;
    case ThemeClass::kMenu:
      return part == MENU_POPUPCHECK || part == MENU_POPUPITEM || part == MENU_POPUPGUTTER ||
             part == MENU_POPUPSUBMENU || part == MENU_POPUPCHECKBACKGROUND || part == MENU_POPUPSEPARATOR;
    // Relies on the order of part numbers: captions and frames, which fill r, come before
    // WP_SYSBUTTON, and the caption buttons after it.
    case ThemeClass::kWindow: return part >= WP_SYSBUTTON;
    default: return false;
  }
}

}  // namespace gk::theme
