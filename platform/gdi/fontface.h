// The font engine behind logical fonts and the image library's glyph fonts: face
// names mapped to installed families, families matched to face files through
// fontconfig, and FreeType faces at one pixel size with a bounded glyph cache.
//
// Face names the program asks for map to families chosen for their metrics
// (Liberation Sans, Serif and Mono stand in for Arial, Times New Roman and Courier
// New) and DejaVu where Liberation has no match; a name outside the table that names
// an installed family is used as it is; anything else falls back by pitch and family.
// A family without a bold or italic face is made bold or slanted by the engine.
//
// Glyphs are hinted lightly by the auto-hinter (vertical only) and rendered as 8-bit
// grey coverage, with advances rounded to whole pixels: the same metrics on every
// run on one installation. A code point the face lacks is taken from the installed
// face fontconfig names for it; when no face has it, a replacement box stands in.
//
// Every FreeType call runs under one engine lock; glyphs handed out are immutable
// and may be used after the lock is released.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace gk::gdi {

// One line of the face mapping: a face name (compared without regard to case) and
// the family it stands for.
struct FaceMapping {
  const char* name;
  const char* family;
};
const std::vector<FaceMapping>& FaceMappingTable();

// The family a face name maps to (the table, an installed family of that name, or
// the fallback of the pitch and family byte).
std::string MappedFamily(const std::string& face, BYTE pitchAndFamily);

struct ResolvedFace {
  std::string family;  // the family of the file
  std::string file;
  int index = 0;  // face index inside the file
  bool emboldened = false;  // bold asked for, the file is not bold
  bool slanted = false;     // italic asked for, the file is upright
};
// The face file for a face name and style; false only when fontconfig finds no
// scalable face at all.
bool ResolveFace(const std::string& face, BYTE pitchAndFamily, bool bold, bool italic, ResolvedFace* out);

// Families of the installed scalable faces, sorted, each once.
std::vector<std::string> InstalledFamilies();

struct FaceMetrics {
  int pixelsPerEm = 0;
  int ascent = 0;   // above the baseline
  int descent = 0;  // below it
  int height = 0;   // ascent + descent
  int internalLeading = 0;
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
  int underlinePosition = 0;  // pixels below the baseline to the line's top
  int underlineThickness = 1;
  int strikeoutPosition = 0;  // pixels above the baseline to the line's top
  int strikeoutThickness = 1;
  bool fixedPitch = false;
};

// A rendered glyph: coverage rows (width bytes each, 0 = none, 255 = full), placed
// with its top left at (pen x + left, baseline - top).
struct GlyphImage {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int advance = 0;  // whole pixels
  std::vector<BYTE> coverage;
  bool fromFace = true;  // false for glyphs of a fallback face or the replacement box
  UINT glyphIndex = 0;
};

// A glyph outline in pixels at the face's size: baseline y = 0, y down.
struct OutlineCommand {
  enum Kind { kMove, kLine, kQuad, kCubic, kClose } kind;
  double x[3];
  double y[3];
};
struct GlyphOutline {
  std::vector<OutlineCommand> commands;
  double advance = 0;  // unhinted, in pixels
};

// Glyphs kept per face size before the oldest are dropped.
constexpr size_t kGlyphCacheLimit = 1024;
// Coverage bytes kept per face size before the oldest glyphs are dropped.
constexpr size_t kGlyphCacheBytes = size_t{4} << 20;
// Face sizes kept open before the least recently used is closed.
constexpr size_t kFaceSizeCacheLimit = 48;

class FaceSize {
 public:
  virtual ~FaceSize() = default;
  virtual const FaceMetrics& Metrics() const = 0;
  virtual const ResolvedFace& Face() const = 0;
  // Never null: the face's glyph, a fallback face's, a blank for control
  // characters, or the replacement box.
  virtual std::shared_ptr<const GlyphImage> Glyph(char32_t codePoint) = 0;
  // Pixels to add between the two characters of this face (0 when either comes
  // from elsewhere or the face has no kerning).
  virtual int Kerning(char32_t left, char32_t right) = 0;
  // The unhinted outline; false when no installed face has the code point.
  virtual bool Outline(char32_t codePoint, GlyphOutline* out) = 0;
  virtual bool HasGlyph(char32_t codePoint) = 0;
};

// The face at `pixelsPerEm` (width 0: the face's own proportions, else the average
// character width in pixels); shared while in use, cached while recent.
std::shared_ptr<FaceSize> OpenFaceSize(const ResolvedFace& face, int pixelsPerEm, int averageWidth = 0);

// The em size for a logical height: negative heights are em sizes, positive ones
// cell heights (ascent + descent), 0 a 16-pixel cell.
int PixelsPerEmForHeight(const ResolvedFace& face, LONG height);

// Decodes one UTF-8 character at text[*at] (advancing *at); a broken sequence
// yields U+FFFD for its first byte.
char32_t NextUtf8(const char* text, size_t length, size_t* at);
// The most bytes, at most `limit`, of the `length` bytes of text that end between
// two characters.
size_t WholeCharacterBytes(const char* text, size_t length, size_t limit);

}  // namespace gk::gdi
