/*
 * Turns a zero-terminated text into 16-bit character codes and paints them glyph by glyph through
 * the renderer. The text object carries a cursor and a code page; a scoped guard lends it the
 * font's code page for one drawing call. On a straight baseline each glyph is painted at the pen,
 * which then moves by the glyph's advance. With a guide, the pen's x becomes an arc length and its
 * y an offset along the normal, and each glyph is bent or turned into place. A renderer must be
 * set before drawing.
 */
#include "imaging/draw/TextLayout.h"

#include <cstdint>
#include <memory>
#include <new>

#include "imaging/draw/Drawable.h"
#include "imaging/filters/AffineMatrix.h"

// ---- Code pages -----------------------------------------------------------------

namespace {

// Lead-byte ranges (first, last) of the double-byte code pages, ended by a zero pair.
struct LeadByteTable {
  int codePage;
  // Room for six pairs; entries not listed are zero, and the lookup stops at the first zero.
  BYTE ranges[12];
};

constexpr LeadByteTable kLeadBytes[] = {
    {932, {0x81, 0x9F, 0xE0, 0xFC}},              // Japanese Shift-JIS
    {936, {0x81, 0xFE}},                          // Simplified Chinese GBK
    {949, {0x81, 0xFE}},                          // Korean Unified Hangul
    {950, {0x81, 0xFE}},                          // Traditional Chinese Big5
    {1361, {0x84, 0xD3, 0xD8, 0xDE, 0xE0, 0xF9}},  // Korean Johab
};

const LeadByteTable* FindLeadBytes(int codePage) {
  for (const LeadByteTable& table : kLeadBytes)
    if (table.codePage == codePage) return &table;
  return nullptr;
}

bool IsUtf8CodePage(int codePage) {
  return codePage == kCodePageNone || codePage == kCodePageOem || codePage == kCodePageUtf8;
}

bool IsContinuation(BYTE b) { return (b & 0xC0) == 0x80; }

// Decodes one UTF-8 character at s (s[0] non-zero); *used gets the bytes it took.
// A zero byte is never part of a sequence, so the terminator is never consumed.
WORD DecodeUtf8(const unsigned char* s, size_t* used) {
  // E2 82 AC gives 0x2, then 0x82, then 0x20AC, with three bytes used.
  const BYTE lead = s[0];
  *used = 1;
  if (lead < 0x80) return lead;
  int extra = 0;
  uint32_t code = 0, minimum = 0;
  // C0 and C1 could only start overlong two-byte forms, so they count as broken, as does a stray
  // continuation byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, code = lead & 0x07, minimum = 0x10000;
  } else {
    return kReplacementChar;
  }
  for (int i = 1; i <= extra; ++i) {
    // *used is still 1 here, so decoding resumes at the very next byte: E2 82 41 yields U+FFFD,
    // U+FFFD and then 'A'.
    if (!IsContinuation(s[i])) return kReplacementChar;  // also stops at the zero
    code = (code << 6) | (s[i] & 0x3F);
  }
  *used = size_t(extra) + 1;
  // Here the whole sequence has been consumed, so an overlong form, a surrogate or a character
  // beyond 16 bits gives one U+FFFD, not one per byte.
  if (code < minimum || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacementChar;
  return WORD(code);
}

}  // namespace

bool IsLeadByteInCodePage(int codePage, BYTE byte) {
  const LeadByteTable* table = FindLeadBytes(codePage);
  if (!table) return false;
  for (int i = 0; i + 1 < 12 && table->ranges[i] != 0; i += 2)
    if (byte >= table->ranges[i] && byte <= table->ranges[i + 1]) return true;
  return false;
}

int CodePageFromCharset(int charset) {
  switch (charset) {
    case 128: return 932;   // Shift-JIS
    case 129: return 949;   // Hangul
    case 130: return 1361;  // Johab
    case 134: return 936;   // GB2312
    case 136: return 950;   // Big5
    case 161: return 1253;  // Greek
    case 162: return 1254;  // Turkish
    case 177: return 1255;  // Hebrew
    case 178: return 1256;  // Arabic
    case 186: return 1257;  // Baltic
    case 204: return 1251;  // Cyrillic
    case 222: return 874;   // Thai
    case 238: return 1250;  // Eastern Europe
    case 255: return 1;     // OEM
    // Charsets without an entry get 0, which the text object reads as UTF-8.
    default: return 0;
  }
}

// ---- CTextString ------------------------------------------------------------------

CTextString::CTextString(const char* text, int codePage)
    : m_kind(kTextMultiByte), m_bytes(reinterpret_cast<const unsigned char*>(text ? text : "")) {
  // Without a code page m_singleByte keeps its initial false, which sends the text down the UTF-8
  // path.
  if (codePage != kCodePageNone) SetCodePage(codePage);
}

CTextString::CTextString(const char16_t* text) : m_kind(kTextWide), m_units(text ? text : u"") {}

WORD CTextString::NextMultiByte() {
  const unsigned char* s = m_bytes + m_cursor;
  if (s[0] == 0) return 0;
  if (m_singleByte) {
    ++m_cursor;
    return s[0];
  }
  if (IsUtf8CodePage(m_codePage)) {
    size_t used = 1;
    const WORD code = DecodeUtf8(s, &used);
    m_cursor += used;
    return code;
  }
  // A lead byte with the terminator behind it stands alone.
  if (IsLeadByteInCodePage(m_codePage, s[0]) && s[1] != 0) {
    // Any non-zero byte is accepted as the trail byte. In code page 932, 82 A0 becomes 0x82A0.
    m_cursor += 2;
    return WORD((s[0] << 8) | s[1]);
  }
  ++m_cursor;
  return s[0];
}

WORD CTextString::NextChar() {
  if (m_kind == kTextMultiByte) return NextMultiByte();
  const char16_t unit = m_units[m_cursor];
  if (unit != 0) ++m_cursor;
  return WORD(unit);
}

int CTextString::GetLength() {
  if (m_length >= 0) return m_length;
  size_t length = 0;
  if (m_kind != kTextMultiByte) {
    while (m_units[length] != 0) ++length;
  } else if (m_singleByte) {
    while (m_bytes[length] != 0) ++length;
  } else {
    // Multi-byte characters can only be counted by decoding them, so the walk borrows the cursor
    // and puts it back. Counting and drawing therefore agree on what one character is.
    const size_t saved = m_cursor;
    m_cursor = 0;
    while (NextChar() != 0) ++length;
    m_cursor = saved;
  }
  m_length = length > size_t(INT32_MAX) ? INT32_MAX : int(length);
  return m_length;
}

// The cursor is left where it is, so a change in the middle of a walk should be followed by
// Rewind; the old position may lie inside a character of the new code page.
int CTextString::SetCodePage(int codePage) {
  const int previous = m_codePage;
  m_codePage = codePage;
  m_singleByte = false;
  if (m_kind == kTextMultiByte) {
    // Code pages without lead bytes walk byte by byte; the platform's own (UTF-8)
    // and the double-byte ones decode.
    m_singleByte = !IsUtf8CodePage(codePage) && !FindLeadBytes(codePage);
    m_length = -1;
  }
  return previous;
}

CFontCodePage::CFontCodePage(CTextString& text, CGlyphFont* font) : m_text(text) {
  // A text that already has a code page keeps it, and m_set stays false so that the destructor
  // leaves it alone too.
  if (font && text.GetCodePage() == kCodePageNone) {
    text.SetCodePage(CodePageFromCharset(font->GetFontInfo().charset));
    m_set = true;
  }
}

CFontCodePage::~CFontCodePage() {
  if (m_set) m_text.SetCodePage(kCodePageNone);
}

// ---- CTextLayout ------------------------------------------------------------------

CTextLayout::CTextLayout(CFlattenSettings* flatten, CTextSettings* settings, const double* matrix)
    : m_pen(settings->penPosition), m_flatten(flatten), m_settings(settings), m_font(settings->font) {
  CopyMatrix(m_matrix, matrix ? matrix : kIdentityMatrix);
  if (m_font) m_font->AddRef();
}

CTextLayout::~CTextLayout() {
  if (m_font) m_font->Release();
}

CTextLayout* CreateTextLayout(CFlattenSettings* flatten, CTextSettings* settings, const double* matrix) {
  if (!flatten || !settings) return nullptr;
  return new (std::nothrow) CTextLayout(flatten, settings, matrix);
}

void SafeDelete(CTextLayoutBase* layout) { delete layout; }

bool CTextLayout::DrawText(CTextString& text) {
  if (!m_renderer) return false;
  if (!m_font) return true;
  // Branches off before the guard below because the guide version sets up its own.
  if (m_settings->guide) return DrawTextOnGuide(text);
  CFontCodePage codePage(text, m_font);
  text.Rewind();
  for (WORD c = text.NextChar(); c != 0; c = text.NextChar())
    if (!DrawGlyph(c, true, nullptr)) return false;
  return true;
}

bool CTextLayout::UseBitmap(WORD character, const double* deviceMatrix) {
  if (!m_renderer->CanPaintCoverage() || !m_font->HasBitmaps()) return false;
  int w = 0, h = 0;
  m_font->GetBitmapSize(&w, &h, character, deviceMatrix);
  const int64_t bits = m_flatten->antialiasLevel == 1 ? 1 : 8;
  // Computed in 64 bits so that a huge glyph cannot overflow the product. A 100 x 100 glyph costs
  // 10000 bytes at 8 bits and 1250 at 1 bit; a size equal to the limit still passes.
  const int64_t bytes = int64_t(w < 0 ? 0 : w) * int64_t(h < 0 ? 0 : h) * bits / 8;
  const int64_t limit = m_flatten->pointLimit == 0 ? kDefaultGlyphBitmapLimit : m_flatten->pointLimit;
  return limit >= bytes;
}

bool CTextLayout::PaintBitmap(WORD character, const double* deviceMatrix) {
  if (m_font->IsBlank(character)) return true;
  CRasterImage coverage;
  double flipped[9];
  // Only the font sees the negated copy; the pen below goes through the unchanged matrix.
  CopyMatrix(flipped, deviceMatrix);
  flipped[1] = -flipped[1];
  flipped[3] = -flipped[3];
  DoublePoint offset{0, 0};
  if (!m_font->RenderBitmap(character, coverage, &offset, m_flatten->antialiasLevel == 1 ? 1 : 8, flipped))
    return false;
  DoublePoint at = m_pen;
  TransformPoint(deviceMatrix, &at);
  // Both terms are device pixels: a pen mapped to (20, 40) with offset (1, -12) puts the top left
  // at (21, 28).
  const double left = offset.x + at.x, top = offset.y + at.y;
  const DoubleRect rect{left, top, left + coverage.GetWidth(), top + coverage.GetHeight()};
  return m_renderer->PaintCoverageImage(coverage, rect);
}

bool CTextLayout::PaintOutline(WORD character, const double* matrix) {
  // Glyph outlines are made to be filled with the nonzero rule.
  const int savedRule = m_flatten->fillRule;
  m_flatten->fillRule = 0;
  CVectorPath* path = nullptr;
  bool ok = m_font->GetOutline(character, &path, 0);
  if (ok && path) {
    CPathSource* iterator = CPathIterator::Create(path);
    ok = iterator && m_renderer->RenderPath(iterator, matrix, kGlyphOutlineTolerance);
    ReleasePathSource(iterator);
  }
  m_flatten->fillRule = savedRule;
  return ok;
}

bool CTextLayout::DrawGlyph(WORD character, bool advance, const double* matrix) {
  if (!m_font) return true;
  double device[9];
  // This product includes m_matrix and serves the bitmap branch; the outline branch hands the
  // renderer the placement alone.
  MultiplyMatrices(device, m_matrix, matrix ? matrix : kIdentityMatrix);
  const bool asBitmap = UseBitmap(character, device);
  const GlyphRecord* record = nullptr;
  // A missing glyph fails here, before anything is painted and before the pen moves.
  if (!m_font->GetGlyph(character, &record) || !record) return false;
  bool ok;
  if (asBitmap) {
    ok = PaintBitmap(character, device);
  } else {
    double placed[9];
    if (advance) {
      SetIdentityMatrix(placed);
      PreTranslateMatrix(placed, m_pen.x, m_pen.y);
    } else {
      CopyMatrix(placed, matrix ? matrix : kIdentityMatrix);
    }
    ok = PaintOutline(character, placed);
  }
  // The pen moves even when painting failed or advance is clear. An advance of 12 at text scale
  // 0.5 moves it by 6.
  m_pen.x += record->advance.x * m_settings->textScale;
  m_pen.y += record->advance.y * m_settings->textScale;
  return ok;
}

bool CTextLayout::DrawTextOnGuide(CTextString& text) {
  if (!m_font) return true;
  CSharedTextGuide* guide = m_settings->guide;
  // Cannot loop: DrawText comes back here only when a guide is set.
  if (!guide) return DrawText(text);
  const bool bending = m_settings->bendMode != 0 || m_settings->bendObject != nullptr;
  // The code page first: it decides how many characters the text has.
  CFontCodePage codePage(text, m_font);
  const int count = text.GetLength();
  if (count <= 0) return true;
  std::unique_ptr<DoublePoint[]> advances(new (std::nothrow) DoublePoint[size_t(count)]);
  if (!advances) return false;
  // Entries the font does not fill in stay zero and add no distance.
  for (int i = 0; i < count; ++i) advances[i] = DoublePoint{0, 0};
  // Rewound before and after, since the font may walk the text to measure it and the loop below
  // must start at the first character.
  text.Rewind();
  m_font->GetAdvances(advances.get(), count, text);
  text.Rewind();

  const DoublePoint pen = m_pen;
  const double y0 = pen.y;
  double x = pen.x;
  bool ok = true;
  for (int i = 0; ok && i < count; ++i) {
    const WORD c = text.NextChar();
    if (c == 0) break;
    const DoublePoint a = advances[i];
    const GlyphRecord* record = nullptr;
    CVectorPath* path = nullptr;
    if (!m_font->GetGlyph(c, &record) || !record || !m_font->GetOutline(c, &path, 0)) {
      ok = false;
      break;
    }
    // The guide is sampled at the middle of the glyph's advance: with x = 100 and a.x = 20 it is
    // read at 110, and the next glyph starts at 120.
    const double centre = x + a.x / 2;
    DoublePoint p{0, 0}, n{0, 0};
    guide->SetArcLength(centre);
    guide->GetPoint(&p);
    guide->GetNormal(&n);
    const double half = m_settings->textScale * record->advance.x / 2;
    if (path && bending) {
      double placing[9];
      SetIdentityMatrix(placing);
      // Centres the glyph on its sample point, in guide coordinates where x is arc length and y
      // the distance from the guide. With half = 5 and centre = 110 an outline from 0 to 10 covers
      // 105 to 115 before bending.
      PreTranslateMatrix(placing, -half, 0);
      PreTranslateMatrix(placing, centre, y0);
      CPathSource* iterator = CPathIterator::Create(path);
      CPathSource* bent = iterator ? CreateGuidedPathSource(iterator, guide, placing, m_settings->bendMode) : nullptr;
      ok = bent && m_renderer->RenderPath(bent, nullptr, kBentGlyphTolerance);
      // The bent source was built on the iterator, so it goes first.
      ReleasePathSource(bent);
      ReleasePathSource(iterator);
    } else if (path) {
      double angle = 0;
      VectorAngle(&angle, &n);
      double placing[9];
      SetIdentityMatrix(placing);
      // Turn first, then shift to the guide point, along the normal by y0, and back by half a
      // width across the normal. For n = (0, 1) the glyph stays practically upright and the last
      // shift is (-half, 0).
      PreRotateMatrix(placing, angle - kGuideGlyphTurn);
      PreTranslateMatrix(placing, p.x, p.y);
      PreTranslateMatrix(placing, n.x * y0, n.y * y0);
      PreTranslateMatrix(placing, -half * n.y, half * n.x);
      // The placing matrix already holds the full position, and PaintBitmap would add the pen on
      // top of it. DrawGlyph also moves the pen, hence the restore afterwards.
      m_pen = DoublePoint{0, 0};
      ok = DrawGlyph(c, false, placing);
      m_pen = pen;
    }
    // Glyphs without an outline, such as a space, still take up their length.
    x += a.x;
  }
  m_pen = pen;
  return ok;
}
