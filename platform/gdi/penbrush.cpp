/*
 * Creates pens, brushes and the table of stock objects, and hands them out as registered GDI
 * handles. The public functions check their arguments, build the object with MakePen or MakeBrush,
 * adjust its fields and pass it to Register; Fail sets the last error and returns a null handle.
 * Stock objects are built together at the first call that needs the table and are marked as stock
 * before they are registered.
 */
#include "platform/gdi/penbrush.h"

#include <array>
#include <cstring>

#include "platform/base/winerror.h"
#include "platform/gdi/font.h"

using namespace gk::gdi;

namespace {

// DC_PEN is the highest index the table holds, so the array can be indexed directly by stock
// number. Slots that are not filled stay null.
constexpr int kStockCount = DC_PEN + 1;

struct StockTable {
  std::mutex mutex;
  std::array<HGDIOBJ, kStockCount> objects{};
};

// The mark is set before registration, so the object never has a handle while it still looks like
// an ordinary one.
HGDIOBJ Stock(std::shared_ptr<GdiObject> object) {
  object->stock = true;
  return RegisterObject(std::move(object));
}

std::shared_ptr<Brush> MakeBrush(UINT style, COLORREF colour, int hatch = 0) {
  auto b = std::make_shared<Brush>();
  b->style = style;
  // Keeps the three colour bytes and drops the flag byte above them: 0x02FFFFFF is stored as
  // 0x00FFFFFF.
  b->colour = colour & 0xFFFFFF;
  b->hatch = hatch;
  return b;
}

std::shared_ptr<Pen> MakePen(int style, COLORREF colour) {
  auto p = std::make_shared<Pen>();
  p->style = style;
  p->colour = colour & 0xFFFFFF;
  return p;
}

StockTable& Stocks() {
  // The initialiser of a function static runs once even when several threads arrive together. The
  // table is never freed, so it stays usable while other statics are destroyed at exit.
  static StockTable* table = [] {
    auto* t = new StockTable;  // lives until the process ends
    t->objects[WHITE_BRUSH] = Stock(MakeBrush(BS_SOLID, RGB(255, 255, 255)));
    t->objects[LTGRAY_BRUSH] = Stock(MakeBrush(BS_SOLID, RGB(192, 192, 192)));
    t->objects[GRAY_BRUSH] = Stock(MakeBrush(BS_SOLID, RGB(128, 128, 128)));
    t->objects[DKGRAY_BRUSH] = Stock(MakeBrush(BS_SOLID, RGB(64, 64, 64)));
    t->objects[BLACK_BRUSH] = Stock(MakeBrush(BS_SOLID, RGB(0, 0, 0)));
    t->objects[NULL_BRUSH] = Stock(MakeBrush(BS_NULL, 0));
    t->objects[WHITE_PEN] = Stock(MakePen(PS_SOLID, RGB(255, 255, 255)));
    t->objects[BLACK_PEN] = Stock(MakePen(PS_SOLID, RGB(0, 0, 0)));
    t->objects[NULL_PEN] = Stock(MakePen(PS_NULL, 0));
    auto dcBrush = MakeBrush(BS_SOLID, RGB(255, 255, 255));
    dcBrush->dcBrush = true;
    t->objects[DC_BRUSH] = Stock(dcBrush);
    auto dcPen = MakePen(PS_SOLID, 0);
    dcPen->dcPen = true;
    t->objects[DC_PEN] = Stock(dcPen);
    t->objects[DEFAULT_PALETTE] = StockPalette();
    return t;
  }();
  return *table;
}

template <class H>
H Register(std::shared_ptr<GdiObject> object) {
  return static_cast<H>(RegisterObject(std::move(object)));
}

template <class H>
H Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

}  // namespace

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index >= kStockCount) return Fail<HGDIOBJ>(ERROR_INVALID_PARAMETER);
  // Fonts are asked for first, because their slots in the table are empty. An index that is
  // neither a font nor a filled slot ends with ERROR_INVALID_PARAMETER.
  if (HFONT font = StockFont(index)) return font;
  StockTable& t = Stocks();
  std::lock_guard<std::mutex> lock(t.mutex);
  HGDIOBJ object = t.objects[static_cast<size_t>(index)];
  if (object == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
  return object;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return Fail<HPEN>(ERROR_INVALID_PARAMETER);
  auto pen = MakePen(style, colour);
  // Widths of 0 and below become 1, and anything above 1 makes the pen geometric. PS_DASH with
  // width 3 therefore becomes a solid pen, while PS_NULL and PS_INSIDEFRAME keep their style at
  // any width.
  pen->width = width < 1 ? 1 : width;
  pen->geometric = pen->width > 1;
  // Dash styles need a cosmetic pen; wider ones draw solid.
  if (pen->geometric && style >= PS_DASH && style <= PS_DASHDOTDOT) pen->style = PS_SOLID;
  return Register<HPEN>(pen);
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return Fail<HPEN>(ERROR_INVALID_PARAMETER);
  // Only the x part of the width point is used; y is ignored.
  return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
  const int kind = static_cast<int>(style & PS_STYLE_MASK);
  const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
  if (!brush || kind > PS_ALTERNATE || (style & PS_TYPE_MASK) > PS_GEOMETRIC) return Fail<HPEN>(ERROR_INVALID_PARAMETER);
  // A cosmetic pen must be exactly one unit wide and have a solid brush.
  if (!geometric && (width != 1 || brush->lbStyle != BS_SOLID)) return Fail<HPEN>(ERROR_INVALID_PARAMETER);
  if (geometric && kind == PS_ALTERNATE) return Fail<HPEN>(ERROR_INVALID_PARAMETER);
  // PS_USERSTYLE needs 1 to 16 dash lengths, and other styles must come with a count of 0.
  if (kind == PS_USERSTYLE ? (styleCount == 0 || styleCount > 16 || !styles) : styleCount != 0)
    return Fail<HPEN>(ERROR_INVALID_PARAMETER);
  // A null brush turns the pen into a null pen, whatever style was asked for.
  auto pen = MakePen(brush->lbStyle == BS_NULL ? PS_NULL : kind, brush->lbColor);
  pen->extended = true;
  pen->geometric = geometric;
  // The unsigned width is limited to 1 .. 32767 before the cast, so a huge value cannot turn
  // negative.
  pen->width = geometric ? static_cast<int>(width < 1 ? 1 : (width > 0x7FFF ? 0x7FFF : width)) : 1;
  pen->endCap = static_cast<int>(style & PS_ENDCAP_MASK);
  pen->join = static_cast<int>(style & PS_JOIN_MASK);
  if (kind == PS_USERSTYLE) pen->user.assign(styles, styles + styleCount);
  return Register<HPEN>(pen);
}

HBRUSH CreateSolidBrush(COLORREF colour) { return Register<HBRUSH>(MakeBrush(BS_SOLID, colour)); }

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return Fail<HBRUSH>(ERROR_INVALID_PARAMETER);
  return Register<HBRUSH>(MakeBrush(BS_HATCHED, colour, hatch));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto source = LookupAs<Bitmap>(bitmap);
  if (!source) return Fail<HBRUSH>(ERROR_INVALID_HANDLE);
  // The brush gets its own copy of the pixels, so the caller may change or delete the bitmap
  // afterwards. The dibSection flag is copied too, which keeps the pattern the same kind of bitmap
  // as its source.
  auto copy = NewBitmap(source->layout);
  if (!copy) return nullptr;
  std::memcpy(copy->Bits(), source->Bits(), source->storage.size());
  copy->dibSection = source->dibSection;
  auto brush = MakeBrush(BS_PATTERN, 0);
  brush->pattern = std::move(copy);
  return Register<HBRUSH>(brush);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return Fail<HBRUSH>(ERROR_INVALID_PARAMETER);
  switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    // Returns the shared stock brush, not a new object.
    case BS_NULL: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    // For patterns lbHatch carries the bitmap handle instead of a hatch style.
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    default: return Fail<HBRUSH>(ERROR_INVALID_PARAMETER);
  }
}
