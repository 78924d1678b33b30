/*
 * Turns characters into scaled vector paths and keeps them for reuse. Create opens the face at a
 * whole pixel size and stores the factor that brings it to the requested size. The glyph queries
 * all go through Find, which builds an entry on first use and answers from m_entries afterwards.
 * Bitmap calls report nothing, so outlines are the sole source of shapes.
 */
#include "imaging/draw/FreeTypeGlyphFont.h"

#include <cmath>
#include <new>

#include "platform/gdi/fontface.h"

namespace {

constexpr double kMaxPixelSize = 4096;

// An open box the size of a narrow capital: what a missing character shows.
bool AddBox(CVectorPath* path, double em) {
  // At em 32 the box is 16 wide and 22.4 high with walls 2 thick; below em 16 the walls stay 1
  // pixel. The inner ring runs opposite to the outer one, so the middle stays open under the
  // nonzero rule as well as even-odd.
  const double w = em * 0.5, h = em * 0.7, t = std::max(1.0, em / 16);
  const double x0 = em * 0.05, x1 = x0 + w;
  const double* none = nullptr;
  return path->MoveTo({x0, -h}, none) && path->LineTo({x1, -h}, none) && path->LineTo({x1, 0}, none) &&
         path->LineTo({x0, 0}, none) && path->ClosePath(none) &&  // outer ring, clockwise on a y-down surface
         path->MoveTo({x0 + t, -h + t}, none) && path->LineTo({x0 + t, -t}, none) &&
         path->LineTo({x1 - t, -t}, none) && path->LineTo({x1 - t, -h + t}, none) && path->ClosePath(none);
}

}  // namespace

CFreeTypeGlyphFont* CFreeTypeGlyphFont::Create(const char* face, double pixelSize, bool bold, bool italic,
                                               BYTE charset) {
  // Written as a negation so that NaN is refused too.
  if (!(pixelSize > 0) || pixelSize > kMaxPixelSize) return nullptr;
  gk::gdi::ResolvedFace resolved;
  if (!gk::gdi::ResolveFace(face ? face : "", 0, bold, italic, &resolved)) return nullptr;
  // The face opens at whole sizes and the scale makes up the rest: 12.4 opens at 12 with scale
  // 1.033, and 0.3 opens at 1 with scale 0.3.
  const int ppem = std::max(1, static_cast<int>(std::lround(pixelSize)));
  auto size = gk::gdi::OpenFaceSize(resolved, ppem);
  if (!size) return nullptr;
  return new (std::nothrow) CFreeTypeGlyphFont(std::move(size), pixelSize / ppem, charset);
}

CFreeTypeGlyphFont::CFreeTypeGlyphFont(std::shared_ptr<gk::gdi::FaceSize> face, double scale, BYTE charset)
    : m_face(std::move(face)), m_scale(scale) {
  m_info.charset = charset;
}

const char* CFreeTypeGlyphFont::GetFamily() const { return m_face->Face().family.c_str(); }

// Map nodes do not move on insertion, so pointers to earlier entries stay valid as the cache
// grows. A failed build is not stored, and the next call tries again.
const CFreeTypeGlyphFont::Entry* CFreeTypeGlyphFont::Find(WORD character) {
  auto it = m_entries.find(character);
  if (it != m_entries.end()) return &it->second;
  try {
    Entry entry;
    entry.record.glyphIndex = character;
    gk::gdi::GlyphOutline outline;
    const double em = m_face->Metrics().pixelsPerEm * m_scale;
    CVectorPath* path = CreateVectorPath();
    if (!path) return nullptr;
    bool ok = true;
    if (m_face->Outline(character, &outline)) {
      entry.record.advance = DoublePoint{outline.advance * m_scale, 0};
      const double* none = nullptr;
      const double s = m_scale;
      for (const gk::gdi::OutlineCommand& c : outline.commands) {
        switch (c.kind) {
          case gk::gdi::OutlineCommand::kMove: ok = ok && path->MoveTo({c.x[0] * s, c.y[0] * s}, none); break;
          case gk::gdi::OutlineCommand::kLine: ok = ok && path->LineTo({c.x[0] * s, c.y[0] * s}, none); break;
          case gk::gdi::OutlineCommand::kQuad:
            ok = ok && path->QuadTo({c.x[0] * s, c.y[0] * s}, {c.x[1] * s, c.y[1] * s}, none);
            break;
          case gk::gdi::OutlineCommand::kCubic:
            ok = ok && path->CubicTo({c.x[0] * s, c.y[0] * s}, {c.x[1] * s, c.y[1] * s}, {c.x[2] * s, c.y[2] * s},
                                     none);
            break;
          case gk::gdi::OutlineCommand::kClose: ok = ok && path->ClosePath(none); break;
        }
      }
      // A glyph without commands, such as a space, keeps its advance but gets no path.
      entry.blank = outline.commands.empty();
    } else if (character >= 0x20 && character != 0x7F) {
      entry.record.advance = DoublePoint{em * 0.6, 0};
      ok = AddBox(path, em);
      entry.blank = false;
    }
    // The entry holds its own reference before the creating one is dropped below; for a blank or
    // failed glyph that release discards the path.
    if (ok && !entry.blank) entry.path = CVectorPathRef(path);
    path->Release();
    if (!ok) return nullptr;
    return &m_entries.emplace(character, std::move(entry)).first->second;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool CFreeTypeGlyphFont::IsBlank(WORD character) {
  const Entry* e = Find(character);
  return !e || e->blank;
}

bool CFreeTypeGlyphFont::GetGlyph(WORD character, const GlyphRecord** record) {
  const Entry* e = Find(character);
  if (!e) return false;
  *record = &e->record;
  return true;
}

// The path is lent, not handed over: the entry keeps its reference. A blank glyph answers true
// with a null path, so callers must check both.
bool CFreeTypeGlyphFont::GetOutline(WORD character, CVectorPath** path, int) {
  const Entry* e = Find(character);
  if (!e) return false;
  *path = e->path.Get();
  return true;
}

void CFreeTypeGlyphFont::GetBitmapSize(int* width, int* height, WORD, const double*) {
  *width = 0;
  *height = 0;
}

bool CFreeTypeGlyphFont::RenderBitmap(WORD, CRasterImage&, DoublePoint*, int, const double*) { return false; }

// Reads count characters from the text in order; one whose entry cannot be built advances by zero.
void CFreeTypeGlyphFont::GetAdvances(DoublePoint* advances, int count, CTextString& text) {
  for (int i = 0; i < count; ++i) {
    const Entry* e = Find(text.NextChar());
    advances[i] = e ? e->record.advance : DoublePoint{0, 0};
  }
}
