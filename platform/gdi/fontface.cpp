/*
 * Finds font files through fontconfig and draws their glyphs with FreeType. A face name is first
 * mapped to a family, ResolveFace matches that family to a file and notes which styles must be
 * imitated, PixelsPerEmForHeight turns a logical height into an em size, and OpenFaceSize answers
 * a shared face that renders glyph images and outlines at that size. Characters a face lacks are
 * taken from a fallback face, and as a last resort shown as a box. One recursive mutex guards both
 * libraries and the caches of families, faces and glyphs, so public calls may nest. The UTF-8
 * helpers at the end need no lock.
 */
#include "platform/gdi/fontface.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <mutex>
#include <strings.h>
#include <tuple>
#include <unordered_map>

#include "platform/gdi/font.h"

namespace gk::gdi {
namespace {

// Searched in order and without regard to case, before fontconfig is asked about the name. An
// entry therefore wins even when a family of that very name is installed.
const std::vector<FaceMapping> kTable = {
    {"MS Shell Dlg", "Liberation Sans"},
    {"MS Shell Dlg 2", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Microsoft Sans Serif", "Liberation Sans"},
    {"System", "Liberation Sans"},
    {"Tahoma", "Liberation Sans"},
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Verdana", "DejaVu Sans"},
    {"Courier", "Liberation Mono"},
    {"Courier New", "Liberation Mono"},
    {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"Georgia", "DejaVu Serif"},
    // The CSS generic families.
    {"sans-serif", "Liberation Sans"},
    {"serif", "Liberation Serif"},
    {"monospace", "Liberation Mono"},
    {"cursive", "DejaVu Serif"},
    {"fantasy", "DejaVu Sans"},
    // The family letters of the graphics window's font names.
    {"swiss", "Liberation Sans"},
    {"roman", "Liberation Serif"},
    {"modern", "Liberation Mono"},
    {"script", "DejaVu Serif"},
    {"decorative", "DejaVu Sans"},
    {"dontcare", "Liberation Sans"},
};

// Where a face lacks a code point, this family is asked first.
constexpr char kCoverageFamily[] = "DejaVu Sans";

// The family nibble decides first and the pitch bits count only when it names none of these
// families. So 0x01 gives the monospaced face, while 0x21, swiss with fixed pitch, still gives
// Liberation Sans.
const char* FamilyForPitchAndFamily(BYTE pitchAndFamily) {
  switch (pitchAndFamily & 0xF0) {
    case FF_ROMAN: return "Liberation Serif";
    case FF_MODERN: return "Liberation Mono";
    case FF_SCRIPT: return "DejaVu Serif";
    case FF_DECORATIVE: return "DejaVu Sans";
    case FF_SWISS: return "Liberation Sans";
    default: return (pitchAndFamily & 0x03) == FIXED_PITCH ? "Liberation Mono" : "Liberation Sans";
  }
}

// The one lock around fontconfig and FreeType; recursive because a face asks for a
// fallback face while it holds it.
std::recursive_mutex& EngineMutex() {
  // Allocated and not freed, so a face released while the process shuts down can still lock it.
  static auto* m = new std::recursive_mutex;
  return *m;
}

FT_Library Library() {
  // A failed start is remembered as null, and the callers test for that before they open a face.
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return library;
}

bool Config() {
  static bool ready = FcInit() == FcTrue;
  return ready;
}

// A font can carry several family names, for example in different languages, so the whole list is
// compared.
bool PatternHasFamily(FcPattern* pattern, const std::string& family) {
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i)
    if (strcasecmp(reinterpret_cast<const char*>(value), family.c_str()) == 0) return true;
  return false;
}

// fontconfig's best scalable face of the family and style, with its file; the
// pattern may add a code point the face must have (0: none).
bool Match(const std::string& family, bool bold, bool italic, char32_t needs, ResolvedFace* out, bool sameFamily) {
  // fontconfig answers the closest font it has even when nothing really fits, so the result is
  // checked afterwards for a file, scalability, the family and the code point. With sameFamily a
  // substitute counts as a failure, which lets callers choose their own next family. The out
  // parameter is written only on success.
  if (!Config()) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcCharSet* charset = nullptr;
  if (needs != 0) {
    charset = FcCharSetCreate();
    FcCharSetAddChar(charset, needs);
    FcPatternAddCharSet(pattern, FC_CHARSET, charset);
  }
  // Both substitutions have to come before FcFontMatch, which expects a pattern completed by the
  // configuration rules and the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  bool ok = false;
  if (found) {
    FcChar8* file = nullptr;
    FcChar8* foundFamily = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcBool scalable = FcFalse;
    FcCharSet* has = nullptr;
    ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch &&
         FcPatternGetString(found, FC_FAMILY, 0, &foundFamily) == FcResultMatch &&
         FcPatternGetBool(found, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable;
    if (ok && sameFamily && !family.empty()) ok = PatternHasFamily(found, family);
    // The character set in the request is a preference to fontconfig and not a condition, so the
    // found font's own set is consulted.
    if (ok && needs != 0)
      ok = FcPatternGetCharSet(found, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, needs);
    if (ok) {
      FcPatternGetInteger(found, FC_INDEX, 0, &index);
      FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(found, FC_SLANT, 0, &slant);
      // The strings still belong to the found pattern; they are copied here, before it is
      // destroyed.
      out->family = sameFamily && !family.empty() ? family : reinterpret_cast<const char*>(foundFamily);
      out->file = reinterpret_cast<const char*>(file);
      out->index = index;
      // When the best match is lighter than demibold although bold was wanted, the face is marked
      // to be thickened by the renderer; the next line does the same for an upright face where
      // italic was wanted.
      out->emboldened = bold && weight < FC_WEIGHT_DEMIBOLD;
      out->slanted = italic && slant == FC_SLANT_ROMAN;
    }
    FcPatternDestroy(found);
  }
  // The pattern holds its own reference to the set, so the one from FcCharSetCreate is given back
  // separately.
  if (charset) FcCharSetDestroy(charset);
  FcPatternDestroy(pattern);
  return ok;
}

bool FamilyInstalled(const std::string& family) {
  ResolvedFace ignored;
  return Match(family, false, false, 0, &ignored, true);
}

// Rounds 26.6 fixed point, 64 units to the pixel, to the nearest pixel: 90 gives 122 >> 6 = 1 and
// 96 gives 128 >> 6 = 2.
int Round26(FT_Pos v) { return static_cast<int>((v + 32) >> 6); }

int ScaleRound(long units, int ppem, int unitsPerEm) {
  return static_cast<int>(std::lround(static_cast<double>(units) * ppem / unitsPerEm));
}

// The tiny subtraction keeps a product that is whole except for floating-point noise from being
// pushed up a pixel. 1854 units at 11 pixels on a 2048-unit em are 9.96 and give 10.
int ScaleCeil(long units, int ppem, int unitsPerEm) {
  return static_cast<int>(std::ceil(static_cast<double>(units) * ppem / unitsPerEm - 1e-9));
}

// The cell of a face in font units: ascent and descent as the platform measures
// them (the OS/2 "win" values), and the line gap beyond them.
struct CellUnits {
  long ascent, descent, gap;
};

CellUnits CellOf(FT_Face face) {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  // FreeType's descender is negative below the baseline, hence the sign change. These values stand
  // when there is no usable OS/2 table, which FreeType marks with version 0xFFFF.
  CellUnits c{face->ascender, -face->descender, 0};
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    c.ascent = os2->usWinAscent;
    c.descent = os2->usWinDescent;
  }
  if (hhea) {
    const long hheaHeight = hhea->Ascender - hhea->Descender;
    // The part of the line gap that the larger win cell already takes up is removed. With a gap of
    // 150, a cell of 2300 and an hhea height of 2200, 50 units remain; a gap of 80 would leave
    // none.
    c.gap = std::max<long>(0, hhea->Line_Gap - ((c.ascent + c.descent) - hheaHeight));
  }
  return c;
}

// Draws a hollow one-pixel frame standing on the baseline, three fifths of the em in advance and
// seven tenths high. At 16 pixels per em the advance is 50 / 5 = 10, the box 8 wide with a free
// column at each side, and 117 / 10 = 11 high. The minimums keep the width at least 1 at tiny
// sizes.
std::shared_ptr<GlyphImage> ReplacementBox(const FaceMetrics& m) {
  auto g = std::make_shared<GlyphImage>();
  g->fromFace = false;
  g->advance = std::max(3, (m.pixelsPerEm * 3 + 2) / 5);
  g->left = 1;
  g->width = g->advance - 2;
  g->height = std::max(3, (m.pixelsPerEm * 7 + 5) / 10);
  g->top = g->height;
  g->coverage.assign(static_cast<size_t>(g->width) * g->height, 0);
  for (int y = 0; y < g->height; ++y)
    for (int x = 0; x < g->width; ++x)
      if (x == 0 || y == 0 || x == g->width - 1 || y == g->height - 1)
        g->coverage[static_cast<size_t>(y) * g->width + x] = 255;
  return g;
}

class FreeTypeFaceSize;

// Holds what changes the rendered result, imitated styles included, so two requests share a face
// only when they agree in every field.
struct SizeKey {
  std::string file;
  int index, ppem, width;
  bool bold, slant;
  bool operator<(const SizeKey& o) const {
    return std::tie(file, index, ppem, width, bold, slant) <
           std::tie(o.file, o.index, o.ppem, o.width, o.bold, o.slant);
  }
};

// One FreeType face fixed at one size, with its metrics and a bounded cache of rendered glyphs. It
// owns the FT_Face, and because FreeType loads glyphs into a slot that belongs to the face, the
// methods that touch it hold the engine mutex.
class FreeTypeFaceSize : public FaceSize {
 public:
  // Runs under the engine mutex taken by OpenFaceSize. The size must be set before the bold
  // strength is worked out, since that reads the face's current scale.
  FreeTypeFaceSize(FT_Face face, const ResolvedFace& resolved, int ppem, int width)
      : m_face(face), m_resolved(resolved) {
    const int upem = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    int widthPpem = 0;
    // The em width is chosen so that the average character gets the requested width: 8 pixels with
    // an average of 1024 units on a 2048-unit em gives 16. If it stays 0, FreeType uses the height
    // for both directions.
    if (width > 0 && os2 && os2->xAvgCharWidth > 0)
      widthPpem = static_cast<int>(std::clamp<long>(std::lround(double(width) * upem / os2->xAvgCharWidth), 1, 16384));
    FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(widthPpem), static_cast<FT_UInt>(ppem));
    const CellUnits cell = CellOf(face);
    FaceMetrics& m = m_metrics;
    m.pixelsPerEm = ppem;
    // Ascent and descent are rounded up separately and then added, the same arithmetic
    // PixelsPerEmForHeight uses, so the cell it aimed for is the one that results.
    m.ascent = ScaleCeil(cell.ascent, ppem, upem);
    m.descent = ScaleCeil(cell.descent, ppem, upem);
    m.height = m.ascent + m.descent;
    m.internalLeading = std::max(0, m.height - ppem);
    m.externalLeading = ScaleRound(cell.gap, ppem, upem);
    const double xScale = double(widthPpem > 0 ? widthPpem : ppem) / upem;
    m.aveCharWidth = os2 && os2->xAvgCharWidth > 0 ? int(std::lround(os2->xAvgCharWidth * xScale)) : ppem / 2;
    m.maxCharWidth = int(std::lround(face->max_advance_width * xScale));
    m.underlineThickness = std::max(1, ScaleRound(face->underline_thickness, ppem, upem));
    // FreeType gives the centre of the underline, negative below the baseline. Half the thickness
    // is taken off to reach its upper edge, and the minimum of 1 keeps it from touching the
    // baseline.
    m.underlinePosition = std::max(1, ScaleRound(-face->underline_position, ppem, upem) - m.underlineThickness / 2);
    if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
      m.strikeoutThickness = std::max(1, ScaleRound(os2->yStrikeoutSize, ppem, upem));
      m.strikeoutPosition = ScaleRound(os2->yStrikeoutPosition, ppem, upem) + m.strikeoutThickness / 2;
    } else {
      m.strikeoutThickness = m.underlineThickness;
      // Without strikeout values the line goes at three eighths of the ascent, rounded: an ascent
      // of 15 gives 49 / 8 = 6.
      m.strikeoutPosition = (m.ascent * 3 + 4) / 8;
    }
    m.fixedPitch = FT_IS_FIXED_WIDTH(face);
    // Emboldening by a 24th of the em, at least half a pixel (26.6 units).
    const FT_Pos em = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale);
    // At 16 pixels the em is 1024 units and the strength 42, about two thirds of a pixel; at 11
    // pixels 704 / 24 = 29 is raised to 32.
    m_boldStrength = resolved.emboldened ? std::max<FT_Pos>(32, em / 24) : 0;
  }
  ~FreeTypeFaceSize() override {
    // The last owner may let go on any thread, and FT_Done_Face changes the library's shared
    // state.
    std::lock_guard<std::recursive_mutex> lock(EngineMutex());
    FT_Done_Face(m_face);
  }

  const FaceMetrics& Metrics() const override { return m_metrics; }
  const ResolvedFace& Face() const override { return m_resolved; }

  // Answers for this face alone; Glyph may still show the character through a fallback.
  bool HasGlyph(char32_t cp) override {
    std::lock_guard<std::recursive_mutex> lock(EngineMutex());
    return FT_Get_Char_Index(m_face, cp) != 0;
  }

  // Answers the cached image or renders and stores a new one. The result is shared, so an image a
  // caller holds outlives its removal from the cache.
  std::shared_ptr<const GlyphImage> Glyph(char32_t cp) override {
    std::lock_guard<std::recursive_mutex> lock(EngineMutex());
    auto it = m_glyphs.find(cp);
    if (it != m_glyphs.end()) return it->second;
    std::shared_ptr<const GlyphImage> glyph = Make(cp);
    // Repeats until the new image fits both limits. An image larger than the byte limit by itself
    // empties the cache and is stored all the same, because the loop ends when nothing is left to
    // drop.
    while (!m_order.empty() &&
           (m_glyphs.size() >= kGlyphCacheLimit || m_bytes + glyph->coverage.size() > kGlyphCacheBytes)) {
      // Drop the older half.
      const size_t half = std::max<size_t>(1, m_order.size() / 2);
      for (size_t i = 0; i < half; ++i) {
        // m_order and m_glyphs hold the same code points, each once, so the lookup succeeds
        // without a test. Any change to one must be made to the other and to m_bytes.
        auto old = m_glyphs.find(m_order[i]);
        m_bytes -= old->second->coverage.size();
        m_glyphs.erase(old);
      }
      m_order.erase(m_order.begin(), m_order.begin() + static_cast<ptrdiff_t>(half));
    }
    m_glyphs.emplace(cp, glyph);
    // The order is that of insertion; a later hit does not move a glyph back, so a much-used old
    // one can be dropped and rendered again.
    m_order.push_back(cp);
    m_bytes += glyph->coverage.size();
    return glyph;
  }

  int Kerning(char32_t left, char32_t right) override {
    std::lock_guard<std::recursive_mutex> lock(EngineMutex());
    if (!FT_HAS_KERNING(m_face)) return 0;
    const FT_UInt a = FT_Get_Char_Index(m_face, left), b = FT_Get_Char_Index(m_face, right);
    // A missing glyph is drawn from another face or as a box, so this face's pair distances do not
    // apply to it.
    if (a == 0 || b == 0) return 0;
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(m_face, a, b, FT_KERNING_DEFAULT, &delta) != 0) return 0;
    return Round26(delta.x);
  }

  // Delivers the contours in pixels with y growing downwards, the reverse of FreeType's direction,
  // so each y is negated. A character missing here is taken from the fallback at the same em size.
  // A false answer can leave the output partly filled.
  bool Outline(char32_t cp, GlyphOutline* out) override {
    std::lock_guard<std::recursive_mutex> lock(EngineMutex());
    const FT_UInt index = FT_Get_Char_Index(m_face, cp);
    if (index == 0) {
      auto fallback = Fallback(cp);
      return fallback && fallback->Outline(cp, out);
    }
    // Hinting would bend the curves to the pixel grid, so the outline is loaded without it;
    // embedded bitmaps are ruled out because they have no contours.
    if (FT_Load_Glyph(m_face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
    FT_GlyphSlot slot = m_face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    Synthesize(slot);
    out->commands.clear();
    // The linear advance is in 16.16 pixels and the bold strength in 26.6, hence the two divisors.
    out->advance = slot->linearHoriAdvance / 65536.0 + (m_boldStrength > 0 ? m_boldStrength / 64.0 : 0);
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
      auto* o = static_cast<GlyphOutline*>(user);
      // FreeType does not report the end of a contour, so the next move closes the one before it;
      // the last contour is closed after the decomposition.
      if (!o->commands.empty() && o->commands.back().kind != OutlineCommand::kClose)
        o->commands.push_back({OutlineCommand::kClose, {}, {}});
      o->commands.push_back({OutlineCommand::kMove, {to->x / 64.0}, {-to->y / 64.0}});
      return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
      static_cast<GlyphOutline*>(user)->commands.push_back({OutlineCommand::kLine, {to->x / 64.0}, {-to->y / 64.0}});
      return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
      // Control points come first and the end point last, as in the cubic case below.
      static_cast<GlyphOutline*>(user)->commands.push_back(
          {OutlineCommand::kQuad, {c->x / 64.0, to->x / 64.0}, {-c->y / 64.0, -to->y / 64.0}});
      return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
      static_cast<GlyphOutline*>(user)->commands.push_back(
          {OutlineCommand::kCubic,
           {c1->x / 64.0, c2->x / 64.0, to->x / 64.0},
           {-c1->y / 64.0, -c2->y / 64.0, -to->y / 64.0}});
      return 0;
    };
    if (FT_Outline_Decompose(&slot->outline, &funcs, out) != 0) return false;
    if (!out->commands.empty()) out->commands.push_back({OutlineCommand::kClose, {}, {}});
    return true;
  }

 private:
  // Applies the styles the family lacks to the outline in the slot, so it must run after the glyph
  // is loaded and before it is rendered or decomposed.
  void Synthesize(FT_GlyphSlot slot) {
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
    if (m_resolved.slanted) FT_GlyphSlot_Oblique(slot);
    if (m_boldStrength > 0) {
      FT_Outline_Embolden(&slot->outline, m_boldStrength);
      // Emboldening grows the outline to the right and upwards; moving it back by half the
      // strength spreads the added weight evenly about the original shape.
      FT_Outline_Translate(&slot->outline, -m_boldStrength / 2, -m_boldStrength / 2);
    }
  }

  std::shared_ptr<FaceSize> Fallback(char32_t cp) {
    ResolvedFace face;
    const bool bold = false;
    // The coverage family is tried first so that missing characters tend to share one look; after
    // that any family with the code point will do. The request is for a regular upright face,
    // whatever the style of this one.
    if (!Match(kCoverageFamily, bold, false, cp, &face, true) && !Match("", bold, false, cp, &face, false))
      return nullptr;
    // Asking the same face again would lead straight back here, so this ends the recursion.
    if (face.file == m_resolved.file && face.index == m_resolved.index) return nullptr;
    return OpenFaceSize(face, m_metrics.pixelsPerEm);
  }

  std::shared_ptr<const GlyphImage> Make(char32_t cp) {
    if (cp < 0x20 || cp == 0x7F) {  // control characters take no room and show nothing
      auto blank = std::make_shared<GlyphImage>();
      return blank;
    }
    const FT_UInt index = FT_Get_Char_Index(m_face, cp);
    if (index == 0) {
      if (auto fallback = Fallback(cp)) {
        auto theirs = fallback->Glyph(cp);
        // False means that the other face had to make do with a box as well; this face then draws
        // its own.
        if (theirs->fromFace) {
          // The image in the other face's cache is shared and constant, so a copy is marked. The
          // mark matters because the glyph index in it belongs to the other face.
          auto copy = std::make_shared<GlyphImage>(*theirs);
          copy->fromFace = false;
          return copy;
        }
      }
      return ReplacementBox(m_metrics);
    }
    auto g = std::make_shared<GlyphImage>();
    g->glyphIndex = index;
    // The light target fits shapes to the grid vertically and leaves their horizontal proportions
    // largely alone.
    if (FT_Load_Glyph(m_face, index, FT_LOAD_TARGET_LIGHT | FT_LOAD_FORCE_AUTOHINT | FT_LOAD_NO_BITMAP) != 0)
      return ReplacementBox(m_metrics);
    FT_GlyphSlot slot = m_face->glyph;
    Synthesize(slot);
    g->advance = Round26(slot->advance.x + (m_boldStrength > 0 ? m_boldStrength : 0));
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& b = slot->bitmap;
    // A space has an advance but no pixels, so it leaves here with its width and an empty image.
    if (b.pixel_mode != FT_PIXEL_MODE_GRAY || b.width == 0 || b.rows == 0) return g;
    g->left = slot->bitmap_left;
    g->top = slot->bitmap_top;
    g->width = static_cast<int>(b.width);
    g->height = static_cast<int>(b.rows);
    g->coverage.resize(static_cast<size_t>(g->width) * g->height);
    for (int y = 0; y < g->height; ++y) {
      // FreeType's rows may be padded, so pitch steps through them while the copy is packed to
      // exactly the glyph's width.
      const unsigned char* row = b.buffer + static_cast<ptrdiff_t>(b.pitch) * y;
      std::copy(row, row + g->width, g->coverage.begin() + static_cast<ptrdiff_t>(y) * g->width);
    }
    return g;
  }

  FT_Face m_face;
  ResolvedFace m_resolved;
  FaceMetrics m_metrics;
  // In 26.6 units; 0 when the face is not artificially emboldened.
  FT_Pos m_boldStrength = 0;
  std::unordered_map<char32_t, std::shared_ptr<const GlyphImage>> m_glyphs;
  std::vector<char32_t> m_order;  // oldest first
  size_t m_bytes = 0;  // coverage held by m_glyphs
};

struct SizeCache {
  std::list<std::pair<SizeKey, std::shared_ptr<FaceSize>>> recent;  // most recent first
};

// Like the mutex, the cache is not destroyed at exit, so its faces are not torn down during static
// destruction.
SizeCache& Sizes() {
  static auto* cache = new SizeCache;
  return *cache;
}

}  // namespace

const std::vector<FaceMapping>& FaceMappingTable() { return kTable; }

// Tries the table, then an installed family of that name, then the pitch and family bits. An empty
// name goes to the bits directly, as the table has no empty entry.
std::string MappedFamily(const std::string& face, BYTE pitchAndFamily) {
  for (const FaceMapping& m : kTable)
    if (strcasecmp(m.name, face.c_str()) == 0) return m.family;
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  // Remembers the answer for each spelling, negative ones included, because a fontconfig match is
  // costly. A family installed while the process runs is not noticed once its name has been looked
  // up.
  static auto* known = new std::map<std::string, bool>;
  if (!face.empty()) {
    auto it = known->find(face);
    if (it == known->end()) it = known->emplace(face, FamilyInstalled(face)).first;
    if (it->second) return face;
  }
  return FamilyForPitchAndFamily(pitchAndFamily);
}

// Falls back from the mapped family to the coverage family and then to any scalable face, so it
// fails only when none of these matches.
bool ResolveFace(const std::string& face, BYTE pitchAndFamily, bool bold, bool italic, ResolvedFace* out) {
  const std::string family = MappedFamily(face, pitchAndFamily);
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  static auto* cache = new std::map<std::tuple<std::string, bool, bool>, ResolvedFace>;
  // The key holds the mapped family, so "Arial" and "Tahoma" in bold share one entry. A substitute
  // is stored under the family asked for, while a failure is not stored and will be tried again.
  const auto key = std::make_tuple(family, bold, italic);
  auto it = cache->find(key);
  if (it != cache->end()) {
    *out = it->second;
    return true;
  }
  ResolvedFace found;
  if (!Match(family, bold, italic, 0, &found, true) && !Match(kCoverageFamily, bold, italic, 0, &found, true) &&
      !Match("", bold, italic, 0, &found, false))
    return false;
  cache->emplace(key, found);
  *out = found;
  return true;
}

std::vector<std::string> InstalledFamilies() {
  std::vector<std::string> families;
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  if (!Config()) return families;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
        families.emplace_back(reinterpret_cast<const char*>(family));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  // Fonts of one family differ in style and list the same name repeatedly; sorting brings the
  // duplicates together, which std::unique needs.
  std::sort(families.begin(), families.end());
  families.erase(std::unique(families.begin(), families.end()), families.end());
  return families;
}

int PixelsPerEmForHeight(const ResolvedFace& face, LONG height) {
  // A negative height is already the em size: -11 gives 11. The comparison is made in 64 bits so
  // that the most negative value is cut to 4096 without being negated as a LONG.
  if (height < 0) return std::clamp<int>(-static_cast<int64_t>(height) > 4096 ? 4096 : -height, 1, 4096);
  const int cellHeight = height == 0 ? 16 : static_cast<int>(std::min<LONG>(height, 4096));
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  FT_Face f = nullptr;
  // If the file cannot be opened, the cell height itself serves as the em size.
  if (!Library() || FT_New_Face(Library(), face.file.c_str(), face.index, &f) != 0) return cellHeight;
  const CellUnits cell = CellOf(f);
  const int upem = f->units_per_EM > 0 ? f->units_per_EM : 2048;
  FT_Done_Face(f);
  // With 1854 units of ascent and 434 of descent on a 2048-unit em, a cell of 17 first gives 15
  // pixels. Rounded up separately, the parts are 14 + 4 = 18, too tall, so the loop steps down to
  // 14, where they are 13 + 3 = 16.
  const long units = cell.ascent + cell.descent;
  if (units <= 0) return cellHeight;
  // The largest em size whose cell is no taller than asked for.
  int ppem = std::max(1, static_cast<int>(std::floor(double(cellHeight) * upem / units + 1e-9)));
  while (ppem > 1 && ScaleCeil(cell.ascent, ppem, upem) + ScaleCeil(cell.descent, ppem, upem) > cellHeight) --ppem;
  return ppem;
}

// Answers the cached face for the same file, size and imitated styles, or opens a new one.
// Clamping comes before the key is built, so requests beyond the limits share the entry of the
// limit.
std::shared_ptr<FaceSize> OpenFaceSize(const ResolvedFace& face, int pixelsPerEm, int averageWidth) {
  pixelsPerEm = std::clamp(pixelsPerEm, 1, 4096);
  averageWidth = std::clamp(averageWidth, 0, 4096);
  const SizeKey key{face.file, face.index, pixelsPerEm, averageWidth, face.emboldened, face.slanted};
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  SizeCache& cache = Sizes();
  for (auto it = cache.recent.begin(); it != cache.recent.end(); ++it) {
    if (!(it->first < key) && !(key < it->first)) {
      // Splicing moves the node to the front without copying it, and the iterator stays valid for
      // the return. Order of use then decides which face the limit drops.
      cache.recent.splice(cache.recent.begin(), cache.recent, it);
      return it->second;
    }
  }
  FT_Face f = nullptr;
  if (!Library() || FT_New_Face(Library(), face.file.c_str(), face.index, &f) != 0) return nullptr;
  // The new object takes over the FreeType face and closes it in its destructor.
  auto size = std::make_shared<FreeTypeFaceSize>(f, face, pixelsPerEm, averageWidth);
  cache.recent.emplace_front(key, size);
  while (cache.recent.size() > kFaceSizeCacheLimit) cache.recent.pop_back();  // users keep theirs alive
  return size;
}

// Cuts text to at most limit bytes without splitting a UTF-8 character. A byte of the form
// 10xxxxxx just after the cut shows that it falls inside a character, so the cut moves back to the
// lead byte: with three bytes, "a" and a two-byte letter, a limit of 2 gives 1. Text that fits is
// kept whole and the byte after it is not read.
size_t WholeCharacterBytes(const char* text, size_t length, size_t limit) {
  size_t n = std::min(length, limit);
  while (n > 0 && n < length && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

// Decodes the character at *at, which must be below length, and moves *at past it. Malformed input
// gives U+FFFD and moves on by one byte, so a loop over any text ends and picks up again at the
// next valid lead byte.
char32_t NextUtf8(const char* text, size_t length, size_t* at) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = *at;
  const unsigned char lead = s[i];
  int extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    *at = i + 1;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    *at = i + 1;
    return 0xFFFD;
  }
  // The last byte needed is at i + extra, so a sequence cut off by the end of the text is refused
  // before its missing bytes are read.
  if (i + extra >= length) {
    *at = i + 1;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char c = s[i + k];
    if ((c & 0xC0) != 0x80) {
      *at = i + 1;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 130 and ends as 8364,
    // which is U+20AC.
    cp = (cp << 6) | (c & 0x3F);
  }
  // The smallest value that needs this many bytes. E0 80 80 decodes to 0, below 0x800, and is
  // refused as an overlong form; ED A0 80 gives the surrogate D800 and is refused by the range
  // test.
  const char32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    *at = i + 1;
    return 0xFFFD;
  }
  *at = i + 1 + extra;
  return cp;
}

}  // namespace gk::gdi

// fontconfig loses a small block while it reads its configuration files, once per
// process; the leak checker of the sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
