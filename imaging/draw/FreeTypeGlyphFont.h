// CFreeTypeGlyphFont: the glyph-font interface of the text layout over the
// platform's installed faces (the same face mapping and FreeType faces the window
// system's text uses). Glyphs come out as outlines only: the layout fills them as
// paths, so text turns, scales and bends with the drawing.
//
// Glyph units are pixels at the font's size (baseline y = 0, y down); advances are
// the unhinted ones, so text laid out at any scale keeps its proportions. Character
// codes are Unicode code points (the platform's texts are UTF-8). A code point no
// installed face has draws as an open box.
#pragma once

#include <map>

#include "imaging/draw/TextLayout.h"
#include "imaging/draw/VectorPath.h"
#include "platform/base/wintypes.h"

namespace gk::gdi {
class FaceSize;
}

class CFreeTypeGlyphFont : public CGlyphFont {
 public:
  // `face` is a face name as logical fonts take it ("Arial", "serif", ...; empty: the
  // default sans family), `pixelSize` the em size in pixels (at most 4096). Null
  // when no face is installed or the size is not positive.
  static CFreeTypeGlyphFont* Create(const char* face, double pixelSize, bool bold = false, bool italic = false,
                                    BYTE charset = 0);

  bool IsBlank(WORD character) override;
  bool HasBitmaps() override { return false; }
  bool GetGlyph(WORD character, const GlyphRecord** record) override;
  bool GetOutline(WORD character, CVectorPath** path, int reserved) override;
  void GetBitmapSize(int* width, int* height, WORD character, const double* matrix) override;
  bool RenderBitmap(WORD character, CRasterImage& image, DoublePoint* offset, int bitsPerPixel,
                    const double* matrix) override;
  void GetAdvances(DoublePoint* advances, int count, CTextString& text) override;
  const GlyphFontInfo& GetFontInfo() override { return m_info; }

  // The family the face mapping chose.
  const char* GetFamily() const;

 private:
  struct Entry {
    GlyphRecord record;
    CVectorPathRef path;  // empty for blank glyphs
    bool blank = true;
  };

  CFreeTypeGlyphFont(std::shared_ptr<gk::gdi::FaceSize> face, double scale, BYTE charset);
  ~CFreeTypeGlyphFont() override = default;
  // The glyph's entry, made on first use; null when memory runs out.
  const Entry* Find(WORD character);

  std::shared_ptr<gk::gdi::FaceSize> m_face;
  double m_scale;  // from the face's whole-pixel size to the font's size
  GlyphFontInfo m_info;
  std::map<WORD, Entry> m_entries;
};
