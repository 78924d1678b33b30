/*
 * Runs the modal colour dialog behind ChooseColorA, from a template built in memory to the answer
 * written back to the caller. One State, living on ChooseColorA's stack, holds the current colour
 * twice, as RGB and as hue, luminance and saturation. Clicks, drags, arrow keys and typed numbers
 * end in SetColour or SetHls, which set both forms and call Show to rewrite the edits and repaint
 * the painted parts. The dialog keeps the State pointer in DWLP_USER from WM_INITDIALOG on, and
 * the painted child windows reach it through their parent. The caller's structure is written on OK
 * alone.
 */
#include "platform/dialogs/colordialog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/rect.h"
#include "platform/controls/button.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/edit.h"
#include "platform/controls/notifyparent.h"
#include "platform/controls/static.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/look.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/resources/templates.h"
#include "platform/user/dialog.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/messagebox.h"
#include "platform/user/nonclient.h"
#include "platform/user/paint.h"
#include "platform/user/resimages.h"
#include "platform/user/screen.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::dialogs {

// ---------------------------------------------------------------------------------
// Hue, luminance and saturation in whole numbers on a scale of 240, rounded at each
// step; a grey has the hue it would have on the blue side of the wheel.

namespace {

constexpr int kRgbMax = 255;
// Two thirds of 240 is 160, the place of pure blue. It has no effect on a grey's RGB value, but
// the hue edit shows it and the field's cross stands there.
constexpr int kGreyHue = kHlsMax * 2 / 3;

// One colour channel as a function of hue: it climbs from n1 to n2 over the first sixth of the
// wheel, stays at n2 up to the half, falls back by two thirds and rests at n1. With n1 0, n2 240
// and hue 20 the result is (240 * 20 + 20) / 40 = 120.
int HueToChannel(int n1, int n2, int hue) {
  // ColorFromHls shifts the hue by a third of the wheel either way, so it can be outside by less
  // than one turn and a single correction is enough.
  if (hue < 0) hue += kHlsMax;
  if (hue > kHlsMax) hue -= kHlsMax;
  // Adding kHlsMax / 12, half the divisor, rounds to the nearest whole number instead of down.
  if (hue < kHlsMax / 6) return n1 + ((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6);
  if (hue < kHlsMax / 2) return n2;
  if (hue < kHlsMax * 2 / 3) return n1 + ((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
  return n1;
}

}  // namespace

// Takes the luminance from the highest and lowest channel, the saturation from their distance and
// the hue from whichever channel is highest. RGB(255, 128, 0) gives luminance 61455 / 510 = 120,
// saturation 61327 / 255 = 240 and hue 40 - 20 = 20.
Hls HlsFromColor(COLORREF colour) {
  const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  const int high = std::max({r, g, b}), low = std::min({r, g, b});
  Hls out;
  out.luminance = ((high + low) * kHlsMax + kRgbMax) / (2 * kRgbMax);
  // A grey must leave here: span would be 0 below, and delta divides by it.
  if (high == low) {
    out.hue = kGreyHue;
    return out;
  }
  const int span = high - low, sum = high + low;
  // The distance is measured against the largest one possible at this lightness, which shrinks
  // towards black and towards white. Neither divisor can be 0, because the channels differ and so
  // sum lies strictly between 0 and 510.
  out.saturation = out.luminance <= kHlsMax / 2 ? (span * kHlsMax + sum / 2) / sum
                                                 : (span * kHlsMax + (2 * kRgbMax - sum) / 2) / (2 * kRgbMax - sum);
  // How far a channel lies below the highest one, from 0 to 40, a sixth of the wheel.
  auto delta = [&](int c) { return ((high - c) * (kHlsMax / 6) + span / 2) / span; };
  int hue;
  // Each branch starts from its channel's own place on the wheel: red 0, green 80, blue 160. When
  // two channels tie for highest, the branches agree: yellow gives 40 - 0 from red and 80 + 0 - 40
  // from green.
  if (r == high) hue = delta(b) - delta(g);
  else if (g == high) hue = kHlsMax / 3 + delta(r) - delta(b);
  else hue = kHlsMax * 2 / 3 + delta(g) - delta(r);
  // Reds leaning to blue come out negative: RGB(255, 0, 128) gives 20 - 40 = -20, which becomes
  // 220.
  if (hue < 0) hue += kHlsMax;
  if (hue >= kHlsMax) hue -= kHlsMax;
  out.hue = hue;
  return out;
}

// The way back from HlsFromColor, with values out of range clamped first. Rounding at each step
// means that a round trip need not return the same colour, so callers keep the form the user chose
// and derive the other.
COLORREF ColorFromHls(const Hls& hls) {
  const int h = std::clamp(hls.hue, 0, kHueMax), l = std::clamp(hls.luminance, 0, kHlsMax),
            s = std::clamp(hls.saturation, 0, kHlsMax);
  if (s == 0) {
    // This one rounds down: luminance 120 gives 127, although a grey of 128 also has luminance
    // 120.
    const int grey = l * kRgbMax / kHlsMax;
    return RGB(grey, grey, grey);
  }
  // m2 is the highest level of a channel and m1 the lowest, placed evenly about the luminance. For
  // hue 20, luminance 120 and saturation 240 they are 240 and 0, and the channels come out as 255,
  // 128 and 0.
  const int m2 = l <= kHlsMax / 2 ? (l * (kHlsMax + s) + kHlsMax / 2) / kHlsMax : l + s - (l * s + kHlsMax / 2) / kHlsMax;
  const int m1 = 2 * l - m2;
  auto channel = [&](int hue) { return (HueToChannel(m1, m2, hue) * kRgbMax + kHlsMax / 2) / kHlsMax; };
  // Red is read a third of the wheel ahead of the hue and blue a third behind.
  return RGB(channel(h + kHlsMax / 3), channel(h), channel(h - kHlsMax / 3));
}

// Swatches row by row, in the order the basic grid shows them. The table is static, so the pointer
// stays valid after the call.
const COLORREF* BasicColors() {
  static const COLORREF colours[kBasicColorCount] = {
      RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
      RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
      RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
      RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
      RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
      RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
      RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
      RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
      RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
      RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
      RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
      RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255),
  };
  return colours;
}

// ---------------------------------------------------------------------------------
// The dialog.

namespace {

constexpr char kPartClass[] = "GkColorDialogPart";
// The row counts divide evenly or lose cells: a colour count that is not a multiple of
// kSwatchColumns would leave its last colours off the grid.
constexpr int kBasicRows = kBasicColorCount / kSwatchColumns;
constexpr int kCustomRows = kCustomColorCount / kSwatchColumns;
constexpr int kArrowWidth = 9;  // the luminance bar's arrow, right of its strip
constexpr int kCrossArm = 6;    // the field's cross: arm length beside a gap of 2
// Dialog units: the right edge of the basic half and of the whole dialog.
constexpr int kShortWidth = 148;
constexpr int kFullWidth = 334;
constexpr int kHeight = 216;

// A numeric edit and the largest value it takes; EditChanged cuts larger input down to max.
struct EditField {
  int id;
  int max;
};
// An edit added here also needs a case in FieldValue, which answers blue for an id it does not
// list.
constexpr EditField kNumberEdits[] = {{kColorHue, kHueMax},      {kColorSaturation, kHlsMax}, {kColorLuminance, kHlsMax},
                                      {kColorRed, kRgbMax},      {kColorGreen, kRgbMax},      {kColorBlue, kRgbMax}};
// The controls of the full half, hidden while it is closed.
constexpr int kFullHalfFirstId = 0x7000;  // its labels' ids count from here

// Everything the open dialog knows. Change colour and hls through SetColour or SetHls, so that the
// two and the controls showing them stay in step.
struct State {
  CHOOSECOLORA* cc = nullptr;
  // A working copy, so that Cancel leaves the caller's custom colours as they were.
  std::array<COLORREF, kCustomColorCount> custom{};
  COLORREF colour = 0;
  Hls hls;
  int basicCell = 0;    // the basic grid's cursor
  int customCell = 0;   // the custom grid's cursor: where "Add" puts the colour
  bool full = false;
  // A counter rather than a flag. Setting an edit's text raises EN_CHANGE just as typing does, and
  // WM_COMMAND ignores that notification while this is above 0.
  int writing = 0;      // the dialog is writing its own edits
  // The field's picture, made again only when its size changes.
  std::vector<uint32_t> field;
  // Starts as 0 by 0, which makes the first paint build the picture.
  SIZE fieldSize{};
};

// Null until WM_INITDIALOG has stored the pointer; the part windows exist before that, so callers
// test the result.
State* StateOf(HWND dlg) { return reinterpret_cast<State*>(GetWindowLongPtr(dlg, DWLP_USER)); }

// Everything with an id from kColorBar to kColorAdd counts as the full half, so a new control
// given an id in that range is hidden and shown with it. The labels of the basic half have id -1
// and fall outside both ranges.
bool IsFullHalf(int id) {
  return (id >= kFullHalfFirstId && id < kFullHalfFirstId + 0x100) || (id >= kColorBar && id <= kColorAdd);
}

// --- painting helpers -------------------------------------------------------------

bool Flat() { return gk::gdi::ActiveLook() == gk::gdi::Look::kFlat; }

using gk::controls::FillColour;
using gk::controls::FrameColour;

// A well: the sunken edge of the classic look or the flat look's thin line; answers
// the inside.
RECT Well(HDC dc, RECT r) {
  if (Flat()) {
    FrameColour(dc, r, GetSysColor(COLOR_BTNSHADOW));
    InflateRect(&r, -1, -1);
  } else {
    // BF_ADJUST shrinks r by the two pixels of the sunken edge, where the flat line takes one.
    // FieldInside counts on the same thicknesses to turn mouse positions into colours.
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  }
  return r;
}

COLORREF SelectionColour() { return Flat() ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_WINDOWTEXT); }

// Pixels of a picture made a pixel at a time, drawn top-down at (x, y).
void DrawPixels(HDC dc, int x, int y, int width, int height, const std::vector<uint32_t>& pixels) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height marks the rows as running from the top down, matching the order in which the
  // pixels are filled in.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                    static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
}

// A COLORREF has red in its low byte, while a 32-bit bitmap pixel has blue there, so the two
// change places: RGB(255, 128, 0) becomes 0xFF8000.
uint32_t Pixel(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// --- the grids of swatches ----------------------------------------------------------

struct Grid {
  // A view of one swatch grid. cell points into State, so writing through it moves the real cursor
  // even though Grid itself is passed by value.
  int rows;
  const COLORREF* colours;
  int* cell;
};

Grid GridOf(State& s, int id) {
  if (id == kColorBasicGrid) return Grid{kBasicRows, BasicColors(), &s.basicCell};
  return Grid{kCustomRows, s.custom.data(), &s.customCell};
}

// Each edge is worked out from the whole client size, so neighbours share an edge and spare pixels
// are spread over the grid. At 100 pixels and 8 columns the first cells span 0 to 12 and 12 to 25.
RECT CellRect(HWND part, int rows, int cell) {
  RECT client{};
  GetClientRect(part, &client);
  const int col = cell % kSwatchColumns, row = cell / kSwatchColumns;
  return RECT{client.right * col / kSwatchColumns, client.bottom * row / rows, client.right * (col + 1) / kSwatchColumns,
              client.bottom * (row + 1) / rows};
}

void PaintGrid(HWND part, HDC dc, State& s, int id) {
  const Grid grid = GridOf(s, id);
  const bool focused = GetFocus() == part;
  for (int cell = 0; cell < grid.rows * kSwatchColumns; ++cell) {
    const RECT r = CellRect(part, grid.rows, cell);
    // The three pixels around the well leave room for the focus rectangle on the outermost one and
    // the two-pixel selection mark inside it.
    RECT box = r;
    InflateRect(&box, -3, -3);
    FillColour(dc, Well(dc, box), grid.colours[cell]);
    // The basic grid marks its cursor when the colour is that swatch's; the custom
    // grid always shows where "Add" will go.
    const bool selected = cell == *grid.cell && (id == kColorCustomGrid || grid.colours[cell] == s.colour);
    if (selected) {
      RECT mark = r;
      InflateRect(&mark, -1, -1);
      FrameColour(dc, mark, SelectionColour());
      InflateRect(&mark, -1, -1);
      FrameColour(dc, mark, SelectionColour());
    }
    // The focus rectangle follows the cursor even when the basic grid shows no selection mark
    // because the colour came from elsewhere.
    if (focused && cell == *grid.cell) DrawFocusRect(dc, &r);
  }
}

// The cell under a point, or -1 outside the window or when the window is empty. The checks also
// keep the divisions below from dividing by 0 and the result inside the grid.
int CellAt(HWND part, int rows, POINT pt) {
  RECT client{};
  GetClientRect(part, &client);
  if (client.right <= 0 || client.bottom <= 0) return -1;
  if (pt.x < 0 || pt.y < 0 || pt.x >= client.right || pt.y >= client.bottom) return -1;
  return (pt.y * rows / client.bottom) * kSwatchColumns + pt.x * kSwatchColumns / client.right;
}

// --- the field and the bar ------------------------------------------------------------

// The inside of the field and of the bar's strip: the part's client area less a pixel
// of margin (for the focus rectangle), the bar's arrow and the well's edge.
RECT FieldInside(HWND part) {
  RECT r{};
  GetClientRect(part, &r);
  // One pixel of margin plus the thickness of the well's edge. It must agree with what PaintField
  // and PaintBar draw, or clicks would land beside the colour shown.
  const int edge = 1 + (Flat() ? 1 : 2);
  InflateRect(&r, -edge, -edge);
  return r;
}

RECT BarStrip(HWND part) {
  RECT r = FieldInside(part);
  r.right -= kArrowWidth;
  return r;
}

// The offset of the last pixel between a and b, so that a scale reaches its end value exactly on
// that pixel. It is at least 1 because callers divide by it.
int Span(LONG a, LONG b) { return std::max<int>(1, static_cast<int>(b - a) - 1); }

// Hue runs from left to right, and saturation from full at the top to none at the bottom. With a
// span of 120, saturation 180 lies (240 - 180) * 120 / 240 = 30 pixels down, and Track turns 30
// back into 180.
POINT CrossAt(const RECT& in, const Hls& hls) {
  return POINT{in.left + hls.hue * Span(in.left, in.right) / kHueMax,
               in.top + (kHlsMax - hls.saturation) * Span(in.top, in.bottom) / kHlsMax};
}

int ArrowY(const RECT& strip, int luminance) {
  return strip.top + (kHlsMax - luminance) * Span(strip.top, strip.bottom) / kHlsMax;
}

void PaintField(HWND part, HDC dc, State& s) {
  RECT client{};
  GetClientRect(part, &client);
  RECT well = client;
  InflateRect(&well, -1, -1);
  const RECT in = Well(dc, well);
  const int w = in.right - in.left, h = in.bottom - in.top;
  if (w > 0 && h > 0) {
    // The picture shows every hue and saturation at the middle luminance, so it depends on the
    // size alone and a change of colour just moves the cross.
    if (s.fieldSize.cx != w || s.fieldSize.cy != h) {
      s.field.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
      s.fieldSize = SIZE{w, h};
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          s.field[static_cast<size_t>(y) * w + x] = Pixel(ColorFromHls(
              Hls{x * kHueMax / Span(0, w), kHlsMax / 2, kHlsMax - y * kHlsMax / Span(0, h)}));
    }
    DrawPixels(dc, in.left, in.top, w, h, s.field);
    // Near the border the cross's arms would run over the well's edge, so drawing is clipped to
    // the inside.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, in.left, in.top, in.right, in.bottom);
    const POINT c = CrossAt(in, s.hls);
    const COLORREF ink = RGB(0, 0, 0);
    // Four bars two pixels thick leave the middle open, so the chosen spot stays visible. With c.x
    // at 50 the level arms cover 42 to 48 and 52 to 59.
    FillColour(dc, RECT{c.x - 2 - kCrossArm, c.y - 1, c.x - 2, c.y + 1}, ink);
    FillColour(dc, RECT{c.x + 2, c.y - 1, c.x + 3 + kCrossArm, c.y + 1}, ink);
    FillColour(dc, RECT{c.x - 1, c.y - 2 - kCrossArm, c.x + 1, c.y - 2}, ink);
    FillColour(dc, RECT{c.x - 1, c.y + 2, c.x + 1, c.y + 3 + kCrossArm}, ink);
    RestoreDC(dc, saved);
  }
  if (GetFocus() == part) DrawFocusRect(dc, &client);
}

void PaintBar(HWND part, HDC dc, State& s) {
  RECT client{};
  GetClientRect(part, &client);
  RECT well = client;
  InflateRect(&well, -1, -1);
  well.right -= kArrowWidth;
  const RECT strip = Well(dc, well);
  const int w = strip.right - strip.left, h = strip.bottom - strip.top;
  if (w > 0 && h > 0) {
    // Unlike the field, the strip depends on the current hue and saturation, so it is made anew at
    // each paint. Every row is a single colour, from full luminance at the top to 0 at the bottom.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
      const uint32_t p = Pixel(ColorFromHls(Hls{s.hls.hue, kHlsMax - y * kHlsMax / Span(0, h), s.hls.saturation}));
      std::fill_n(pixels.begin() + static_cast<ptrdiff_t>(y) * w, w, p);
    }
    DrawPixels(dc, strip.left, strip.top, w, h, pixels);
  }
  // The arrow points at the luminance, left of the right margin.
  const int y = ArrowY(strip, s.hls.luminance);
  const int x = well.right + 1;
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
  const POINT arrow[3] = {{x, y}, {x + kArrowWidth - 2, y - 4}, {x + kArrowWidth - 2, y + 4}};
  Polygon(dc, arrow, 3);
  // The old brush and pen go back first, because a GDI object must not be deleted while it is
  // selected into a device context.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
  if (GetFocus() == part) DrawFocusRect(dc, &client);
}

void PaintPreview(HWND part, HDC dc, State& s) {
  RECT client{};
  GetClientRect(part, &client);
  const RECT in = Well(dc, client);
  // Every colour is solid on these surfaces: both halves show the same one.
  FillColour(dc, in, s.colour);
}

// --- keeping the fields in step -----------------------------------------------------

void Repaint(HWND dlg, int id) { InvalidateRect(GetDlgItem(dlg, id), nullptr, FALSE); }

std::string HtmlText(COLORREF c) {
  // Exactly room for '#', six digits and the closing zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

// Accepts exactly six hexadecimal digits, with an optional '#' before them and spaces or tabs
// around. On failure *out is left alone. "#FF8000" gives RGB(255, 128, 0).
bool ParseHtml(const std::string& text, COLORREF* out) {
  size_t begin = text.find_first_not_of(" \t"), end = text.find_last_not_of(" \t");
  if (begin == std::string::npos) return false;
  std::string digits = text.substr(begin, end - begin + 1);
  if (!digits.empty() && digits[0] == '#') digits.erase(0, 1);
  if (digits.size() != 6) return false;
  unsigned value = 0;
  for (char ch : digits) {
    // The cast matters: a negative char passed to the character tests is undefined behaviour.
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
    value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
                                                                                         : std::tolower(ch) - 'a' + 10);
  }
  *out = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  return true;
}

int FieldValue(const State& s, int id) {
  switch (id) {
    case kColorHue: return s.hls.hue;
    case kColorSaturation: return s.hls.saturation;
    case kColorLuminance: return s.hls.luminance;
    case kColorRed: return GetRValue(s.colour);
    case kColorGreen: return GetGValue(s.colour);
    default: return GetBValue(s.colour);
  }
}

// Writes every edit but `source` and repaints the painted parts.
void Show(HWND dlg, State& s, int source) {
  ++s.writing;
  // The edit being typed in is left out, since rewriting it would disturb the user's text and
  // caret. A source of 0 writes them all.
  for (const EditField& e : kNumberEdits)
    if (e.id != source) SetDlgItemInt(dlg, e.id, static_cast<UINT>(FieldValue(s, e.id)), FALSE);
  if (source != kColorHtml) SetDlgItemText(dlg, kColorHtml, HtmlText(s.colour).c_str());
  --s.writing;
  for (int id : {kColorBasicGrid, kColorCustomGrid, kColorField, kColorBar, kColorPreview}) Repaint(dlg, id);
}

// Keeps the exact colour given and derives hls from it without converting back, so a grey of 128
// stays 128 instead of turning into 127.
void SetColour(HWND dlg, State& s, COLORREF colour, int source) {
  s.colour = colour & 0xFFFFFF;
  s.hls = HlsFromColor(s.colour);
  Show(dlg, s, source);
}

// Keeps hls as given instead of deriving it again from the colour. At luminance 0 the colour is
// black and would lose its hue and saturation; this way, raising the luminance again brings the
// old tint back.
void SetHls(HWND dlg, State& s, const Hls& hls, int source) {
  s.hls = hls;
  s.colour = ColorFromHls(hls);
  Show(dlg, s, source);
}

void EditChanged(HWND dlg, State& s, int id) {
  if (id == kColorHtml) {
    char text[32] = {};
    GetDlgItemText(dlg, id, text, sizeof text);
    COLORREF c = 0;
    // Text that is not yet a whole colour changes nothing, so the last valid colour stands while
    // the user types.
    if (ParseHtml(text, &c)) SetColour(dlg, s, c, id);
    return;
  }
  const EditField* field = nullptr;
  for (const EditField& e : kNumberEdits)
    if (e.id == id) field = &e;
  if (field == nullptr) return;
  BOOL ok = FALSE;
  UINT value = GetDlgItemInt(dlg, id, &ok, FALSE);
  if (!ok) return;  // empty while the user types
  // Typing 300 into the red edit turns it into 255. The text is then selected, so the next digit
  // replaces it, and writing is raised so that the correction does not come back here as another
  // change.
  if (value > static_cast<UINT>(field->max)) {
    value = static_cast<UINT>(field->max);
    ++s.writing;
    SetDlgItemInt(dlg, id, value, FALSE);
    SendDlgItemMessage(dlg, id, EM_SETSEL, 0, -1);
    --s.writing;
  }
  const int v = static_cast<int>(value);
  if (id == kColorHue || id == kColorSaturation || id == kColorLuminance) {
    // Starts from the stored values, so the two components not typed keep their exact numbers.
    Hls hls = s.hls;
    (id == kColorHue ? hls.hue : id == kColorSaturation ? hls.saturation : hls.luminance) = v;
    SetHls(dlg, s, hls, id);
    return;
  }
  const int r = id == kColorRed ? v : GetRValue(s.colour), g = id == kColorGreen ? v : GetGValue(s.colour),
            b = id == kColorBlue ? v : GetBValue(s.colour);
  SetColour(dlg, s, RGB(r, g, b), id);
}

// --- the parts' window procedure ------------------------------------------------------

void PickCell(HWND dlg, State& s, int id, int cell) {
  // Moving the cursor and taking the colour are one act. In the custom grid this also chooses the
  // cell that the next "Add" overwrites.
  const Grid grid = GridOf(s, id);
  *grid.cell = cell;
  SetColour(dlg, s, grid.colours[cell], id);
}

void Track(HWND part, State& s, POINT pt) {
  HWND dlg = GetParent(part);
  const int id = GetDlgCtrlID(part);
  if (id == kColorField) {
    const RECT in = FieldInside(part);
    // While the mouse is captured the pointer may be far outside the part; clamping makes the
    // colour stop at the nearest edge.
    const int x = std::clamp<int>(pt.x - in.left, 0, Span(in.left, in.right));
    const int y = std::clamp<int>(pt.y - in.top, 0, Span(in.top, in.bottom));
    Hls hls = s.hls;
    hls.hue = x * kHueMax / Span(in.left, in.right);
    hls.saturation = kHlsMax - y * kHlsMax / Span(in.top, in.bottom);
    SetHls(dlg, s, hls, id);
  } else if (id == kColorBar) {
    const RECT strip = BarStrip(part);
    const int y = std::clamp<int>(pt.y - strip.top, 0, Span(strip.top, strip.bottom));
    Hls hls = s.hls;
    hls.luminance = kHlsMax - y * kHlsMax / Span(strip.top, strip.bottom);
    SetHls(dlg, s, hls, id);
  }
}

// Handles the arrow keys and answers false for any other key, which then goes to DefWindowProc.
bool Key(HWND part, State& s, UINT vk) {
  HWND dlg = GetParent(part);
  const int id = GetDlgCtrlID(part);
  int dx = 0, dy = 0;
  switch (vk) {
    case VK_LEFT: dx = -1; break;
    case VK_RIGHT: dx = 1; break;
    case VK_UP: dy = -1; break;
    case VK_DOWN: dy = 1; break;
    default: return false;
  }
  if (id == kColorBasicGrid || id == kColorCustomGrid) {
    const Grid grid = GridOf(s, id);
    const int count = grid.rows * kSwatchColumns;
    // The cursor wraps within its row, and below within its column. Adding the count first keeps
    // the remainder from going negative: with 8 columns, left from column 0 gives (0 - 1 + 8) % 8
    // = 7.
    const int col = (*grid.cell % kSwatchColumns + dx + kSwatchColumns) % kSwatchColumns;
    const int row = (*grid.cell / kSwatchColumns + dy + grid.rows) % grid.rows;
    PickCell(dlg, s, id, std::clamp(row * kSwatchColumns + col, 0, count - 1));
  } else if (id == kColorField) {
    Hls hls = s.hls;
    // In the field and the bar a key moves by one unit and stops at the ends. Up is dy -1, hence
    // the subtraction that makes it raise saturation or luminance.
    hls.hue = std::clamp(hls.hue + dx, 0, kHueMax);
    hls.saturation = std::clamp(hls.saturation - dy, 0, kHlsMax);
    SetHls(dlg, s, hls, id);
  } else if (id == kColorBar) {
    Hls hls = s.hls;
    hls.luminance = std::clamp(hls.luminance - dy, 0, kHlsMax);
    SetHls(dlg, s, hls, id);
  }
  return true;
}

LRESULT CALLBACK PartProc(HWND part, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND dlg = GetParent(part);
  // Null before WM_INITDIALOG; until then a part paints just its background and ignores the mouse
  // and the keyboard.
  State* s = dlg ? StateOf(dlg) : nullptr;
  const int id = GetDlgCtrlID(part);
  switch (message) {
    case WM_GETDLGCODE:
      // Without DLGC_WANTARROWS the dialog manager would use the arrow keys to move the focus, and
      // Key would not see them.
      return id == kColorPreview ? DLGC_STATIC : DLGC_WANTARROWS;
    case WM_ERASEBKGND:
      // WM_PAINT fills the whole background itself, so erasing beforehand would just add flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(part, &ps);
      RECT client{};
      GetClientRect(part, &client);
      FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
      if (s != nullptr) {
        if (id == kColorBasicGrid || id == kColorCustomGrid) PaintGrid(part, dc, *s, id);
        else if (id == kColorField) PaintField(part, dc, *s);
        else if (id == kColorBar) PaintBar(part, dc, *s);
        else PaintPreview(part, dc, *s);
      }
      EndPaint(part, &ps);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(part, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN: {
      if (s == nullptr || id == kColorPreview) return 0;
      SetFocus(part);
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (id == kColorBasicGrid || id == kColorCustomGrid) {
        const int cell = CellAt(part, GridOf(*s, id).rows, pt);
        if (cell >= 0) PickCell(dlg, *s, id, cell);
        return 0;
      }
      // The capture lets a drag go on outside the part. The grids return above without taking it,
      // so dragging over them picks nothing.
      SetCapture(part);
      Track(part, *s, pt);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s != nullptr && GetCapture() == part && (wParam & MK_LBUTTON))
        Track(part, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == part) ReleaseCapture();
      return 0;
    case WM_KEYDOWN:
      if (s != nullptr && Key(part, *s, static_cast<UINT>(wParam))) return 0;
      break;
    default:
      break;
  }
  return DefWindowProc(part, message, wParam, lParam);
}

void RegisterPartClass() {
  // The class stays registered for the life of the process, and registering the same name again
  // for a second dialog would fail.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PartProc;
    wc.lpszClassName = kPartClass;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClass(&wc);
  });
}

// --- the template -----------------------------------------------------------------

gk::res::DialogItem Item(const char* cls, const char* text, int id, DWORD style, int x, int y, int cx, int cy) {
  gk::res::DialogItem item;
  item.className = cls;
  item.text = text;
  item.id = id;
  // Every control starts out visible; ShowFullHalf hides the full half before the dialog first
  // appears.
  item.style = WS_CHILD | WS_VISIBLE | style;
  item.x = static_cast<int16_t>(x), item.y = static_cast<int16_t>(y);
  item.cx = static_cast<int16_t>(cx), item.cy = static_cast<int16_t>(cy);
  return item;
}

// The order of the items is the tab order, and a label's mnemonic moves the focus to the control
// after it, so each label must stay directly before its control. The layout is the full width;
// Place narrows the window.
gk::res::DialogTemplate Template() {
  gk::res::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.pointSize = 8;
  t.faceName = "MS Shell Dlg";
  t.caption = "Цвет";
  t.cx = kFullWidth, t.cy = kHeight;
  auto& items = t.items;
  const DWORD tab = WS_TABSTOP, group = WS_GROUP;
  items.push_back(Item("Static", "&Основные цвета:", -1, SS_LEFT, 6, 6, 136, 9));
  items.push_back(Item(kPartClass, "", kColorBasicGrid, tab | group, 4, 16, 140, 90));
  items.push_back(Item("Static", "До&полнительные цвета:", -1, SS_LEFT, 6, 112, 136, 9));
  items.push_back(Item(kPartClass, "", kColorCustomGrid, tab | group, 4, 122, 140, 30));
  items.push_back(Item("Button", "Оп&ределить цвет >>", kColorDefine, BS_PUSHBUTTON | tab | group, 6, 162, 136, 14));
  items.push_back(Item("Button", "ОК", IDOK, BS_DEFPUSHBUTTON | tab | group, 6, 196, 66, 14));
  items.push_back(Item("Button", "Отмена", IDCANCEL, BS_PUSHBUTTON | tab | group, 76, 196, 66, 14));

  // These labels need ids of their own, unlike the -1 used above, because IsFullHalf recognises
  // them by number.
  int label = kFullHalfFirstId;
  items.push_back(Item(kPartClass, "", kColorField, tab | group, 152, 6, 142, 116));
  items.push_back(Item(kPartClass, "", kColorBar, tab | group, 298, 4, 24, 120));
  items.push_back(Item(kPartClass, "", kColorPreview, group, 154, 130, 50, 30));
  items.push_back(Item("Static", "Цвет|Заливка", label++, SS_CENTER, 150, 163, 58, 9));
  struct Row {
    const char* text;
    int id;
    int x, y;
  };
  const Row rows[] = {{"Отт&енок:", kColorHue, 208, 130},       {"&Контраст:", kColorSaturation, 208, 146},
                      {"&Яркость:", kColorLuminance, 208, 162}, {"Кр&асный:", kColorRed, 270, 130},
                      {"&Зеленый:", kColorGreen, 270, 146},     {"С&иний:", kColorBlue, 270, 162}};
  for (const Row& r : rows) {
    items.push_back(Item("Static", r.text, label++, SS_RIGHT, r.x, r.y + 2, 36, 9));
    items.push_back(Item("Edit", "", r.id, ES_NUMBER | ES_AUTOHSCROLL | tab | group, r.x + 38, r.y, 20, 12));
    items.back().exStyle = WS_EX_CLIENTEDGE;
  }
  items.push_back(Item("Static", "&HTML:", label++, SS_RIGHT, 208, 180, 36, 9));
  items.push_back(Item("Edit", "", kColorHtml, ES_AUTOHSCROLL | ES_UPPERCASE | tab | group, 246, 178, 42, 12));
  items.back().exStyle = WS_EX_CLIENTEDGE;
  items.push_back(Item("Button", "&Добавить в набор", kColorAdd, BS_PUSHBUTTON | tab | group, 152, 196, 176, 14));
  return t;
}

// --- opening, sizes and the commands -----------------------------------------------------

int DialogUnitsToPixels(HWND dlg, int x) {
  RECT r{0, 0, x, 0};
  MapDialogRect(dlg, &r);
  return r.right;
}

// Sizes the window for the half or full layout and centres it over its owner, or in the work area
// when the owner is missing, hidden or minimised. s.full must be up to date before the call.
void Place(HWND dlg, State& s) {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtr(dlg, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtr(dlg, GWL_EXSTYLE));
  RECT client{0, 0, DialogUnitsToPixels(dlg, s.full ? kFullWidth : kShortWidth), 0};
  RECT now{};
  GetClientRect(dlg, &now);
  client.bottom = now.bottom;
  AdjustWindowRectEx(&client, style, FALSE, exStyle);
  const int width = client.right - client.left, height = client.bottom - client.top;
  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  RECT area = work;
  HWND owner = GetWindow(dlg, GW_OWNER);
  if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
  // The bracket is the width of the frame, the window's width less its client width, which is the
  // same whether the dialog is open in full or not.
  const int fullWidth = DialogUnitsToPixels(dlg, kFullWidth) + (width - DialogUnitsToPixels(dlg, s.full ? kFullWidth : kShortWidth));
  // The dialog keeps the place it would have open in full, so opening it moves nothing.
  int left = area.left + (area.right - area.left - fullWidth) / 2;
  int top = area.top + (area.bottom - area.top - height) / 2;
  // The left and top limits are applied last, so a dialog larger than the work area still shows
  // its caption and left side.
  left = std::max<int>(work.left, std::min<int>(left, work.right - fullWidth));
  top = std::max<int>(work.top, std::min<int>(top, work.bottom - height));
  SetWindowPos(dlg, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowFullHalf(HWND dlg, bool show) {
  for (HWND child = GetWindow(dlg, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (IsFullHalf(GetDlgCtrlID(child))) ShowWindow(child, show ? SW_SHOWNA : SW_HIDE);
}

// There is no way back to the short form: the button is disabled here and nothing sets full to
// false again.
void OpenFull(HWND dlg, State& s) {
  s.full = true;
  ShowFullHalf(dlg, true);
  EnableWindow(GetDlgItem(dlg, kColorDefine), FALSE);
  Place(dlg, s);
}

INT_PTR CALLBACK DialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* s = reinterpret_cast<State*>(lParam);
      // Stored before the edits are touched, since their notifications look the State up.
      SetWindowLongPtr(dlg, DWLP_USER, lParam);
      for (const EditField& e : kNumberEdits) SendDlgItemMessage(dlg, e.id, EM_LIMITTEXT, 3, 0);
      // Seven characters are '#' and six digits; the number edits take three.
      SendDlgItemMessage(dlg, kColorHtml, EM_LIMITTEXT, 7, 0);
      s->full = (s->cc->Flags & CC_FULLOPEN) != 0;
      ShowFullHalf(dlg, s->full);
      if (s->full || (s->cc->Flags & CC_PREVENTFULLOPEN)) EnableWindow(GetDlgItem(dlg, kColorDefine), FALSE);
      Place(dlg, *s);
      const COLORREF* basic = BasicColors();
      const COLORREF* found = std::find(basic, basic + kBasicColorCount, s->colour);
      // A colour outside the table puts the cursor on cell 0, which PaintGrid leaves unmarked
      // unless it has that colour. Where the table holds a colour twice, as with RGB(64, 0, 64),
      // the first one is taken.
      s->basicCell = found == basic + kBasicColorCount ? 0 : static_cast<int>(found - basic);
      SetColour(dlg, *s, s->colour, 0);
      return TRUE;  // the first tab stop, the basic grid, has the focus
    }
    case WM_COMMAND: {
      State* s = StateOf(dlg);
      if (s == nullptr) return FALSE;
      const int id = LOWORD(wParam);
      const WORD code = HIWORD(wParam);
      switch (id) {
        case IDOK:
          s->cc->rgbResult = s->colour;
          std::copy(s->custom.begin(), s->custom.end(), s->cc->lpCustColors);
          EndDialog(dlg, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dlg, IDCANCEL);
          return TRUE;
        case kColorDefine:
          if (code == BN_CLICKED && !s->full) {
            OpenFull(dlg, *s);
            // The button that had the focus has just been disabled, so the focus must move on for
            // the keyboard to keep working.
            SetFocus(GetDlgItem(dlg, kColorField));
          }
          return TRUE;
        case kColorAdd:
          if (code == BN_CLICKED) {
            s->custom[static_cast<size_t>(s->customCell)] = s->colour;
            // Repeated adding fills the cells one after another and starts again at the first
            // after the last, overwriting what is there.
            s->customCell = (s->customCell + 1) % kCustomColorCount;
            Repaint(dlg, kColorCustomGrid);
          }
          return TRUE;
        default:
          if (code == EN_CHANGE && s->writing == 0) EditChanged(dlg, *s, id);
          else if (code == EN_KILLFOCUS && id == kColorHtml) Show(dlg, *s, 0);  // a half-typed text goes
          return TRUE;
      }
    }
    default:
      return FALSE;
  }
}

}  // namespace

}  // namespace gk::dialogs

// Answers TRUE for OK alone. Cancel, a dialog that could not be made and a structure that is null,
// of the wrong size or without a custom colour array all give FALSE.
BOOL ChooseColorA(CHOOSECOLORA* cc) {
  using namespace gk::dialogs;
  if (cc == nullptr || cc->lStructSize != sizeof(CHOOSECOLORA) || cc->lpCustColors == nullptr) return FALSE;
  InitCommonControls();
  RegisterPartClass();
  // A local is enough, because DialogBoxIndirectParam returns after the dialog has ended.
  State state;
  state.cc = cc;
  // Reads kCustomColorCount entries, so the caller's array must be at least that long; OK writes
  // the same number back.
  std::copy(cc->lpCustColors, cc->lpCustColors + kCustomColorCount, state.custom.begin());
  // Without CC_RGBINIT the caller's rgbResult is ignored and the dialog starts at black.
  state.colour = (cc->Flags & CC_RGBINIT) ? (cc->rgbResult & 0xFFFFFF) : RGB(0, 0, 0);
  const gk::res::DialogTemplate t = Template();
  const INT_PTR answer =
      DialogBoxIndirectParam(nullptr, &t, cc->hwndOwner, DialogProc, reinterpret_cast<LPARAM>(&state));
  return answer == IDOK ? TRUE : FALSE;
}
