// Text for the drawables: the text object, the font and guide interfaces, and the
// layout stage that places glyphs on a straight baseline or along a guide.
//
// CTextString walks a zero-terminated text one character at a time, as 16-bit codes:
//   - multi-byte text (kTextMultiByte) in a code page: one byte per character in a
//     single-byte code page; a lead byte and its trail byte as (lead << 8) | trail in
//     the double-byte code pages 932, 936, 949, 950 and 1361; UTF-8 sequences decoded
//     to their code in the platform code pages (0 none set, 1, 65001), whose narrow
//     strings are UTF-8 (characters beyond 16 bits, and broken sequences, come out as
//     U+FFFD);
//   - 16-bit text (any other kind): the units.
//   A lead byte right before the terminating zero is a character of its own; the
//   zero always ends the text and the cursor never passes it.
//
// CGlyphFont is what a caller supplies to draw text: glyph records, outlines, coverage
// bitmaps and advances. The library has no font of its own.
//
// CTextLayout draws a text through a CPathRenderer (the drawable): each glyph either
// as a coverage bitmap (when the renderer and font can, and the bitmap fits the
// point limit) or as its outline. Along a guide, glyphs are either bent onto it
// (CGuidedPathSource) or placed rigidly, turned to the guide's direction.
//
// Not here: font files, shaping, kerning, line breaking.
#pragma once

#include <cstddef>

#include "imaging/core/RasterImage.h"
#include "imaging/draw/PathBend.h"
#include "imaging/draw/FlattenSettings.h"
#include "imaging/filters/Geometry.h"
#include "imaging/draw/VectorPath.h"
#include "platform/base/wintypes.h"

class CPathRenderer;

// ---- Text strings ---------------------------------------------------------------

constexpr int kTextMultiByte = 1;
constexpr int kTextWide = 2;

// Code pages with a meaning of their own here.
constexpr int kCodePageNone = 0;     // the platform's: UTF-8
constexpr int kCodePageOem = 1;      // the platform's: UTF-8
constexpr int kCodePageUtf8 = 65001;

// What a character code stands for when bytes cannot be decoded.
constexpr WORD kReplacementChar = 0xFFFD;

class CTextString {
 public:
  // Multi-byte text; null reads as empty. The text is not copied: it must outlive
  // the object.
  explicit CTextString(const char* text, int codePage = kCodePageNone);
  // 16-bit text; null reads as empty.
  explicit CTextString(const char16_t* text);

  int GetKind() const { return m_kind; }
  // The next character; 0 at the terminating zero, where the cursor stays.
  WORD NextChar();
  void Rewind() { m_cursor = 0; }
  // Characters in the text (cached); the cursor is kept.
  int GetLength();
  // Answers the previous code page. For multi-byte text, decides whether the code
  // page has lead bytes (and forgets a length counted under the old one).
  int SetCodePage(int codePage);
  int GetCodePage() const { return m_codePage; }
  bool IsSingleByte() const { return m_singleByte; }

 private:
  WORD NextMultiByte();

  int m_kind;
  const unsigned char* m_bytes = nullptr;
  const char16_t* m_units = nullptr;
  size_t m_cursor = 0;  // index of the next byte or unit
  int m_length = -1;
  int m_codePage = kCodePageNone;
  bool m_singleByte = false;
};

// The code page of a Windows character set; 0 for sets without one.
int CodePageFromCharset(int charset);

// Whether the byte starts a two-byte character in the double-byte code page.
bool IsLeadByteInCodePage(int codePage, BYTE byte);

// ---- Fonts and guides ---------------------------------------------------------

// What a font hands out per glyph. The advance moves the pen; the index is the
// font's own number for the glyph.
struct GlyphRecord {
  DoublePoint advance{0, 0};
  UINT glyphIndex = 0;
};

struct GlyphFontInfo {
  BYTE charset = 0;  // Windows character set
};

// A font: reference counted; the last Release deletes it.
class CGlyphFont {
 public:
  void AddRef() { ++m_refCount; }
  void Release() {
    if (--m_refCount == 0) delete this;
  }

  // A blank glyph gets no coverage bitmap.
  virtual bool IsBlank(WORD character) = 0;
  // Whether glyphs can be painted as coverage bitmaps.
  virtual bool HasBitmaps() = 0;
  // The glyph's record, kept by the font; false when the font has no glyph.
  virtual bool GetGlyph(WORD character, const GlyphRecord** record) = 0;
  // The glyph's outline in glyph units (baseline y = 0, y down), kept by the font:
  // the caller takes no reference. A null path (with true) draws nothing.
  virtual bool GetOutline(WORD character, CVectorPath** path, int reserved) = 0;
  // The size of the glyph's bitmap under the matrix (device pixels).
  virtual void GetBitmapSize(int* width, int* height, WORD character, const double* matrix) = 0;
  // Fills image as an 8-bit grey coverage picture (bitsPerPixel 1: two levels only)
  // and writes the offset of its top left from the pen position, in device pixels.
  // The matrix is the glyph-to-device matrix with its shear elements negated (the
  // rotation sense of y-up glyph bitmaps).
  virtual bool RenderBitmap(WORD character, CRasterImage& image, DoublePoint* offset, int bitsPerPixel,
                            const double* matrix) = 0;
  // One advance per character of the text, count of them.
  virtual void GetAdvances(DoublePoint* advances, int count, CTextString& text) = 0;
  virtual const GlyphFontInfo& GetFontInfo() = 0;

 protected:
  CGlyphFont() = default;
  virtual ~CGlyphFont() = default;

 private:
  int m_refCount = 1;
};

// A reference-counted object a drawable holds for its text; the last Release
// deletes it.
class CTextObject {
 public:
  void AddRef() { ++m_refCount; }
  void Release() {
    if (--m_refCount == 0) delete this;
  }

 protected:
  CTextObject() = default;
  virtual ~CTextObject() = default;

 private:
  int m_refCount = 1;
};

// A guide that a drawable can hold.
class CSharedTextGuide : public CTextGuide, public CTextObject {
 protected:
  ~CSharedTextGuide() override = default;
};

// The drawable's text fields that the layout reads. The drawable owns one reference
// on the font, the guide and the bend object.
struct CTextSettings {
  CGlyphFont* font = nullptr;
  DoublePoint penPosition{0, 0};
  CSharedTextGuide* guide = nullptr;
  int bendMode = 0;
  CTextObject* bendObject = nullptr;  // its presence also turns bending on
  double textScale = 1.0;
};

// ---- Layout -------------------------------------------------------------------

// The rotation of upright glyphs against the guide's normal (a little under a
// quarter turn).
constexpr double kGuideGlyphTurn = 1.570795;
// A point limit of 0 lets glyph bitmaps of up to this many bytes through.
constexpr int kDefaultGlyphBitmapLimit = 1048576;
constexpr double kGlyphOutlineTolerance = 0.05;
constexpr double kBentGlyphTolerance = 1e-6;

class CTextLayoutBase {
 public:
  virtual ~CTextLayoutBase() = default;
  virtual bool DrawText(CTextString& text) = 0;
  virtual void SetRenderer(CPathRenderer* renderer) = 0;
  virtual CPathRenderer* GetRenderer() = 0;
  virtual void SetPosition(const DoublePoint& point) = 0;
  virtual void GetPosition(DoublePoint* point) = 0;
};

class CTextLayout : public CTextLayoutBase {
 public:
  ~CTextLayout() override;
  CTextLayout(const CTextLayout&) = delete;
  CTextLayout& operator=(const CTextLayout&) = delete;

  // False without a renderer; true without a font. Stops at the first glyph the
  // font or the renderer fails; the pen position is left where it got to.
  bool DrawText(CTextString& text) override;
  void SetRenderer(CPathRenderer* renderer) override { m_renderer = renderer; }
  CPathRenderer* GetRenderer() override { return m_renderer; }
  void SetPosition(const DoublePoint& point) override { m_pen = point; }
  void GetPosition(DoublePoint* point) override {
    if (point) *point = m_pen;
  }

  // One glyph at the pen position (advance set: the glyph is translated there) or
  // under matrix (advance clear); the pen then moves by the advance x text scale.
  bool DrawGlyph(WORD character, bool advance, const double* matrix);
  // The text along the guide, starting at the pen's x as arc length and offset by its
  // y along the normal. The pen position does not move.
  bool DrawTextOnGuide(CTextString& text);

 private:
  friend CTextLayout* CreateTextLayout(CFlattenSettings*, CTextSettings*, const double*);
  CTextLayout(CFlattenSettings* flatten, CTextSettings* settings, const double* matrix);

  // Whether the glyph goes out as a coverage bitmap under the glyph-to-device matrix.
  bool UseBitmap(WORD character, const double* deviceMatrix);
  bool PaintBitmap(WORD character, const double* deviceMatrix);
  bool PaintOutline(WORD character, const double* matrix);

  DoublePoint m_pen{0, 0};
  CPathRenderer* m_renderer = nullptr;
  double m_matrix[9];
  CFlattenSettings* m_flatten;
  CTextSettings* m_settings;
  CGlyphFont* m_font;
};

// A layout on the drawable's settings and device matrix (null: identity), with the
// pen at the settings' position and no renderer; null when memory is exhausted.
// The settings must outlive the layout.
CTextLayout* CreateTextLayout(CFlattenSettings* flatten, CTextSettings* settings, const double* matrix);
void SafeDelete(CTextLayoutBase* layout);

// Gives a text without a code page the one of the font's character set while it
// lives, and takes it away again.
class CFontCodePage {
 public:
  CFontCodePage(CTextString& text, CGlyphFont* font);
  ~CFontCodePage();
  CFontCodePage(const CFontCodePage&) = delete;
  CFontCodePage& operator=(const CFontCodePage&) = delete;

 private:
  CTextString& m_text;
  bool m_set = false;
};
