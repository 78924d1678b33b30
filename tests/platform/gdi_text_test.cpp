// Fonts and text: the face mapping, logical fonts, metrics and extents, the text
// calls and DrawText, with rendered samples compared with golden pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/font.h"
#include "platform/gdi/fontface.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/text.h"
#include "tests/support/golden.h"

namespace {

using gk::gdi::Surface;

// A memory context with a white 32-bit top-down bitmap selected, black text.
class Canvas {
 public:
  // The members have no initialisers, so the constructor sets all three; the order matters because
  // the bitmap is created against the context and then displaces the bitmap kept in old.
  Canvas(int width, int height) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes row 0 the top row, so y in Fill, Ink and Pixel32 runs downwards as
    // the text coordinates do.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
    Fill(0xFFFFFF);
  }
  // A bitmap must not be deleted while a context holds it, so the first bitmap is put back before
  // the context and then the bitmap go.
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  Surface Pixels() const { return gk::gdi::GetSurface(dc); }
  // The value goes straight into the pixels as 0xRRGGBB, not as a COLORREF, which keeps red in the
  // low byte. RGB(0, 0, 255) would have to be passed here as 0x0000FF. The top byte becomes 0.
  void Fill(DWORD rgb) {
    Surface s = Pixels();
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) reinterpret_cast<DWORD*>(s.Row(y))[x] = rgb;
  }
  // The box of pixels that are not `background`; empty (left >= right) when none.
  RECT Ink(DWORD background = 0xFFFFFF) const {
    // The top byte of each pixel is masked off in the comparison, so only the colour decides what
    // counts as ink.
    Surface s = Pixels();
    // The box starts inside out, so the first ink pixel sets all four sides through min and max.
    // With no ink it stays inverted, and left is then one past the last column.
    RECT r{s.width, s.height, 0, 0};
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        if ((s.Pixel32(x, y) & 0xFFFFFF) != background) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          // Right and bottom are exclusive, as in other RECTs: a single ink pixel at (3, 4) gives
          // {3, 4, 4, 5}.
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }

  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

// A font selected for the lifetime of the object.
class Selected {
 public:
  // Declare it after the Canvas whose context it uses: locals are destroyed in reverse order, so
  // the font is deselected while the context still exists. Nested objects on one context unwind
  // the same way, each restoring the font it displaced.
  Selected(HDC dc, const LOGFONT& lf) : m_dc(dc), m_font(CreateFontIndirect(&lf)) { m_old = SelectObject(dc, m_font); }
  // The old font goes back first, so the font is no longer selected anywhere when it is deleted.
  ~Selected() {
    SelectObject(m_dc, m_old);
    DeleteObject(m_font);
  }
  HFONT font() const { return m_font; }

 private:
  HDC m_dc;
  HFONT m_font;
  HGDIOBJ m_old;
};

// Decodes the string character by character, with NextUtf8 moving the offset on. U+FFFD is taken
// as the sign of a bad sequence, so text that really contains that character fails too. An empty
// string passes.
bool ValidUtf8(const std::string& s) {
  size_t at = 0;
  while (at < s.size())
    if (gk::gdi::NextUtf8(s.data(), s.size(), &at) == 0xFFFD) return false;
  return true;
}

// Reaches the face behind a font handle without a context, for its kerning and for LayoutDrawText.
// The lookup result is dereferenced unchecked, so the handle must be a live font.
std::shared_ptr<gk::gdi::FaceSize> FaceOf(HFONT font) { return gk::gdi::FontFace(*gk::gdi::LookupFont(font)); }

// ---- The face mapping ----------------------------------------------------------

TEST(FaceMapping, ResolvesEveryNameToAnInstalledFileOfItsFamily) {
  const char* names[] = {"MS Shell Dlg", "MS Sans Serif", "Microsoft Sans Serif", "Tahoma", "Arial", "Verdana",
                         "Courier", "Courier New", "Times New Roman", "Georgia", "serif", "sans-serif",
                         "monospace", "cursive", "fantasy", "swiss", "roman", "modern", "script", "decorative"};
  // This loop only proves that each name has a row in the table, ignoring case. The next loop
  // resolves every row, and the two together cover the names.
  for (const char* name : names) {
    bool listed = false;
    for (const auto& m : gk::gdi::FaceMappingTable()) listed |= strcasecmp(m.name, name) == 0;
    EXPECT_TRUE(listed) << name;
  }
  for (const auto& m : gk::gdi::FaceMappingTable()) {
    // The two low bits of style switch the two style arguments, so 0 to 3 run through plain, each
    // style alone and both together.
    for (int style = 0; style < 4; ++style) {
      gk::gdi::ResolvedFace face;
      // An assertion rather than an expectation, because the checks below read the face that this
      // call fills in.
      ASSERT_TRUE(gk::gdi::ResolveFace(m.name, 0, style & 1, style & 2, &face)) << m.name;
      EXPECT_EQ(face.family, m.family) << m.name;
      EXPECT_TRUE(std::filesystem::is_regular_file(face.file)) << m.name << ": " << face.file;
    }
  }
  // The metric stand-ins have real bold and italic faces.
  gk::gdi::ResolvedFace arial;
  ASSERT_TRUE(gk::gdi::ResolveFace("arial", 0, true, true, &arial));
  EXPECT_EQ(std::filesystem::path(arial.file).filename(), "LiberationSans-BoldItalic.ttf");
  // Both flags must be off, since the file itself already supplies the two styles and applying
  // them again would thicken or slant the glyphs twice.
  EXPECT_FALSE(arial.emboldened || arial.slanted);
}

// The hints matter only when the name is not found. Fixed pitch alone is enough for the monospaced
// family, and with neither a name nor a hint the sans family is used.
TEST(FaceMapping, UnknownFacesFallBackByPitchAndFamily) {
  struct Case {
    const char* face;
    BYTE pitchAndFamily;
    const char* family;
  } cases[] = {
      {"No Such Face", FF_ROMAN, "Liberation Serif"},
      {"No Such Face", FF_SWISS, "Liberation Sans"},
      {"No Such Face", FF_MODERN | FIXED_PITCH, "Liberation Mono"},
      {"No Such Face", FIXED_PITCH, "Liberation Mono"},
      {"", FF_DONTCARE, "Liberation Sans"},
      {"DejaVu Sans Mono", FF_ROMAN, "DejaVu Sans Mono"},  // installed: used as it is
  };
  for (const Case& c : cases) EXPECT_EQ(gk::gdi::MappedFamily(c.face, c.pitchAndFamily), c.family) << c.face;
}

// ---- Logical fonts -------------------------------------------------------------

TEST(Fonts, CreateFontKeepsEveryFieldForGetObject) {
  // Height, width, escapement and orientation all get different values, so two fields stored in
  // each other's place would show up below.
  HFONT font = CreateFont(-17, 5, 900, 450, FW_BOLD, TRUE, TRUE, TRUE, RUSSIAN_CHARSET, OUT_TT_PRECIS,
                          CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, VARIABLE_PITCH | FF_ROMAN, "Times New Roman");
  ASSERT_NE(font, nullptr);
  // With a null buffer GetObject copies nothing and returns the size the caller has to provide.
  EXPECT_EQ(GetObject(font, 0, nullptr), static_cast<int>(sizeof(LOGFONT)));
  LOGFONT lf{};
  ASSERT_EQ(GetObject(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -17);
  EXPECT_EQ(lf.lfWidth, 5);
  EXPECT_EQ(lf.lfEscapement, 900);
  EXPECT_EQ(lf.lfOrientation, 450);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfUnderline, 1);
  EXPECT_EQ(lf.lfStrikeOut, 1);
  EXPECT_EQ(lf.lfCharSet, RUSSIAN_CHARSET);
  EXPECT_EQ(lf.lfOutPrecision, OUT_TT_PRECIS);
  EXPECT_EQ(lf.lfQuality, CLEARTYPE_QUALITY);
  EXPECT_EQ(lf.lfPitchAndFamily, VARIABLE_PITCH | FF_ROMAN);
  EXPECT_STREQ(lf.lfFaceName, "Times New Roman");

  // A face name longer than the field is cut before a whole character.
  LOGFONT longName = gk::gdi::MakeLogFont(-12, FW_NORMAL, "Шрифт с очень длинным именем");
  // The name is 24 Cyrillic letters and 4 spaces, 52 bytes in UTF-8, while the field has 32 with
  // the terminator. Hence the strict comparison on the next line.
  EXPECT_TRUE(ValidUtf8(longName.lfFaceName));
  EXPECT_LT(std::strlen(longName.lfFaceName), static_cast<size_t>(LF_FACESIZE));
  EXPECT_EQ(CreateFontIndirect(nullptr), nullptr);
  EXPECT_TRUE(DeleteObject(font));
}

TEST(Fonts, StockFontsSelectAndReportTheirFaces) {
  Canvas canvas(8, 8);
  // A new context already has a font selected, the stock system font, so text calls work before
  // any SelectObject.
  EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
  // The order matters: ANSI_FIXED_FONT comes last and stays selected, and the face name checks
  // after the loop expect its family.
  for (int index : {DEFAULT_GUI_FONT, SYSTEM_FONT, ANSI_VAR_FONT, ANSI_FIXED_FONT}) {
    HGDIOBJ font = GetStockObject(index);
    ASSERT_NE(font, nullptr) << index;
    EXPECT_TRUE(DeleteObject(font));  // stock objects survive deletion
    HGDIOBJ previous = SelectObject(canvas.dc, font);
    EXPECT_NE(previous, nullptr);
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_FONT), font);
  }
  char face[LF_FACESIZE];
  // The result counts the terminator: 15 characters and 1 make 16.
  EXPECT_EQ(GetTextFace(canvas.dc, sizeof face, face), static_cast<int>(std::strlen("Liberation Mono")) + 1);
  EXPECT_STREQ(face, "Liberation Mono");
  // A short buffer gets a cut but terminated name: of 4 bytes, 3 hold "Lib" and the last one the
  // zero, and the return value is 4.
  EXPECT_EQ(GetTextFace(canvas.dc, 4, face), 4);
  EXPECT_STREQ(face, "Lib");
  LOGFONT gui{};
  ASSERT_EQ(GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui), static_cast<int>(sizeof gui));
  // 8 points at 96 dpi are 8 * 96 / 72 = 10.67 pixels, rounded to 11; the minus sign asks for
  // character height, not cell height.
  EXPECT_EQ(gui.lfHeight, -11);
  EXPECT_STREQ(gui.lfFaceName, "MS Shell Dlg");
}

TEST(Fonts, DialogFontMetricsAreFixed) {
  // 8 points at 96 dpi in Liberation Sans with light hinting: the same on every run.
  Canvas canvas(8, 8);
  for (const char* face : {"MS Shell Dlg", "MS Sans Serif"}) {
    Selected font(canvas.dc, gk::gdi::MakeLogFont(-11, FW_NORMAL, face));
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(canvas.dc, &tm));
    EXPECT_EQ(tm.tmHeight, 13) << face;
    EXPECT_EQ(tm.tmAscent, 10) << face;
    EXPECT_EQ(tm.tmDescent, 3) << face;
    // Cell height less internal leading gives back the size asked for: 13 - 2 = 11.
    EXPECT_EQ(tm.tmInternalLeading, 2) << face;
    EXPECT_EQ(tm.tmAveCharWidth, 6) << face;
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_TRUETYPE, TMPF_TRUETYPE);
    SIZE size{};
    // Lengths are in bytes, not characters: these 10 Cyrillic letters take 20.
    ASSERT_TRUE(GetTextExtentPoint32(canvas.dc, "Обработать", 20, &size));
    EXPECT_EQ(size.cy, 13);
  }
  // The base units pack the average width into the low word and the height into the high word, so
  // they must agree with the 6 and 13 measured above.
  EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(6, 13));
}

// A positive height asks for the whole cell, and a negative one for the cell without its internal
// leading. The same number is tried with both signs.
TEST(Fonts, HeightsAreCharacterOrCellHeights) {
  Canvas canvas(8, 8);
  for (int height : {8, 13, 16, 24, 36}) {
    TEXTMETRIC cell{}, character{};
    {
      Selected font(canvas.dc, gk::gdi::MakeLogFont(height, FW_NORMAL, "Arial"));
      GetTextMetrics(canvas.dc, &cell);
    }
    {
      Selected font(canvas.dc, gk::gdi::MakeLogFont(-height, FW_NORMAL, "Arial"));
      GetTextMetrics(canvas.dc, &character);
    }
    // The cell may come out one pixel short of the request, but not taller. A character height has
    // to be met exactly.
    EXPECT_LE(cell.tmHeight, height);
    EXPECT_GE(cell.tmHeight, height - 1);
    EXPECT_EQ(character.tmHeight - character.tmInternalLeading, height);
  }
  // A width asks for that average character width at the same height.
  LOGFONT narrow = gk::gdi::MakeLogFont(-20, FW_NORMAL, "Arial");
  narrow.lfWidth = 5;
  Selected font(canvas.dc, narrow);
  TEXTMETRIC tm{};
  GetTextMetrics(canvas.dc, &tm);
  EXPECT_EQ(tm.tmAveCharWidth, 5);
  // The requested width must leave the height alone, so the glyphs are narrowed and not scaled
  // down as a whole.
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
}

TEST(Fonts, EnumeratesTheInstalledFamilies) {
  std::vector<std::string> seen;
  // The lambda captures nothing, so it can serve as a plain callback; the vector travels through
  // the LPARAM instead. Returning 1 asks for the next family.
  auto collect = [](const LOGFONT* lf, const TEXTMETRIC* tm, DWORD type, LPARAM param) {
    auto* out = reinterpret_cast<std::vector<std::string>*>(param);
    EXPECT_EQ(type, TRUETYPE_FONTTYPE);
    EXPECT_GT(tm->tmHeight, 0);
    out->push_back(lf->lfFaceName);
    return 1;
  };
  LOGFONT all{};
  all.lfCharSet = DEFAULT_CHARSET;
  // The call returns what the callback returned last, here 1, as the enumeration ran to its end.
  EXPECT_EQ(EnumFontFamiliesEx(nullptr, &all, collect, reinterpret_cast<LPARAM>(&seen), 0), 1);
  for (const char* family : {"Liberation Sans", "Liberation Serif", "Liberation Mono", "DejaVu Sans"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), family), seen.end()) << family;

  seen.clear();
  // A face name limits the enumeration to that family. It matches without regard to case but is
  // reported in its installed spelling, and only once, not once per style.
  LOGFONT one = gk::gdi::MakeLogFont(0, 0, "liberation serif");
  EnumFontFamiliesEx(nullptr, &one, collect, reinterpret_cast<LPARAM>(&seen), 0);
  EXPECT_EQ(seen, std::vector<std::string>{"Liberation Serif"});
  // Returning 0 ends the enumeration, so the counter must stop at 1 and the 0 must come back to
  // the caller.
  auto stop = [](const LOGFONT*, const TEXTMETRIC*, DWORD, LPARAM param) {
    ++*reinterpret_cast<int*>(param);
    return 0;
  };
  int calls = 0;
  EXPECT_EQ(EnumFontFamiliesEx(nullptr, &all, stop, reinterpret_cast<LPARAM>(&calls), 0), 0);
  EXPECT_EQ(calls, 1);
}

// ---- Extents -------------------------------------------------------------------

TEST(TextExtents, AgreeWithCharWidthsSpacingAndFits) {
  Canvas canvas(8, 8);
  Selected font(canvas.dc, gk::gdi::MakeLogFont(-16, FW_NORMAL, "Arial"));
  const std::string text = "Привет, W";  // two-byte characters, then ASCII
  int widths[3];
  ASSERT_TRUE(GetCharWidth32(canvas.dc, U'П', U'П', widths));
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32(canvas.dc, text.c_str(), static_cast<int>(text.size()), &size));
  std::vector<int> extents(text.size());
  int fit = -1;
  SIZE exSize{};
  // The limit is half the text's width, so the fit falls strictly inside the string. The limit
  // affects only the fit: the extents array and the size still cover the whole text.
  ASSERT_TRUE(GetTextExtentExPoint(canvas.dc, text.c_str(), static_cast<int>(text.size()), size.cx / 2, &fit,
                                   extents.data(), &exSize));
  EXPECT_EQ(exSize.cx, size.cx);
  EXPECT_EQ(extents[0], widths[0]);
  EXPECT_EQ(extents[1], widths[0]);  // both bytes of "П" end where "П" ends
  EXPECT_EQ(extents.back(), size.cx);
  EXPECT_TRUE(ValidUtf8(text.substr(0, static_cast<size_t>(fit))));
  // The fit is a count of bytes: entry fit - 1 ends the last character within the limit, and entry
  // fit belongs to the first one past it. Both indexes need a fit above 0 and below the text's
  // size.
  EXPECT_LE(extents[static_cast<size_t>(fit) - 1], size.cx / 2);
  EXPECT_GT(extents[static_cast<size_t>(fit)], size.cx / 2);

  // Extra spacing goes after every character.
  SetTextCharacterExtra(canvas.dc, 3);
  SIZE spaced{};
  GetTextExtentPoint32(canvas.dc, text.c_str(), static_cast<int>(text.size()), &spaced);
  // The text has 9 characters in 15 bytes, so the extra is 3 * 9 = 27 pixels; counting bytes would
  // give 45.
  EXPECT_EQ(spaced.cx, size.cx + 3 * 9);
  // The setter returns the previous value. Going back to 0 is needed here, or the extra would
  // distort the kerning sum below.
  EXPECT_EQ(SetTextCharacterExtra(canvas.dc, 0), 3);

  // Kerning pulls "AV" closer than its two advances.
  ASSERT_TRUE(GetCharWidth32(canvas.dc, 'A', 'A', widths));
  ASSERT_TRUE(GetCharWidth32(canvas.dc, 'V', 'V', widths + 1));
  SIZE av{};
  GetTextExtentPoint32(canvas.dc, "AV", 2, &av);
  // The kerning is read from the face of the selected font, so it is in pixels at the same size as
  // the two advances.
  const int kerning = FaceOf(font.font())->Kerning('A', 'V');
  EXPECT_LT(kerning, 0);
  EXPECT_EQ(av.cx, widths[0] + widths[1] + kerning);
}

TEST(TextExtents, MissingCodePointsGetAReplacementBox) {
  Canvas canvas(40, 30);
  Selected font(canvas.dc, gk::gdi::MakeLogFont(-20, FW_NORMAL, "Arial"));
  const char* missing = "\xF4\x8F\xBF\xBD";  // U+10FFFD, a private-use code point no face has
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32(canvas.dc, missing, 4, &size));
  EXPECT_GT(size.cx, 5);
  SetBkMode(canvas.dc, TRANSPARENT);
  ASSERT_TRUE(TextOut(canvas.dc, 5, 2, missing, 4));
  const RECT ink = canvas.Ink();
  // Stop here if nothing was drawn: Ink would then return left = 40, and the samples below would
  // read outside the bitmap.
  ASSERT_LT(ink.left, ink.right);
  // An outline: the middle of the box stays white.
  const Surface s = canvas.Pixels();
  EXPECT_EQ(s.Pixel32((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(s.Pixel32(ink.left, (ink.top + ink.bottom) / 2) & 0xFFFFFF, 0u);
}

// ---- The text calls ------------------------------------------------------------

TEST(TextOut, AlignsToTheReferencePointAndMovesTheCurrentPosition) {
  Canvas canvas(200, 60);
  Selected font(canvas.dc, gk::gdi::MakeLogFont(-20, FW_NORMAL, "Arial"));
  SetBkMode(canvas.dc, TRANSPARENT);
  TEXTMETRIC tm{};
  GetTextMetrics(canvas.dc, &tm);
  SIZE size{};
  GetTextExtentPoint32(canvas.dc, "HH", 2, &size);
  struct Case {
    UINT align;
    int left, top;  // where the cell must start for the reference point (100, 40)
  } cases[] = {
      {TA_LEFT | TA_TOP, 100, 40},
      {TA_RIGHT | TA_TOP, 100 - size.cx, 40},
      {TA_CENTER | TA_BASELINE, 100 - size.cx / 2, 40 - tm.tmAscent},
      {TA_LEFT | TA_BOTTOM, 100, 40 - tm.tmHeight},
  };
  for (const Case& c : cases) {
    // Ink takes in everything on the canvas, so the previous case has to be wiped before the next
    // is measured.
    canvas.Fill(0xFFFFFF);
    SetTextAlign(canvas.dc, c.align);
    // An opaque blue background colours the whole text cell, so Ink returns the cell's box. With
    // bare glyphs it would start at the first stem, a side bearing further in.
    SetBkMode(canvas.dc, OPAQUE);
    SetBkColor(canvas.dc, RGB(0, 0, 255));
    ASSERT_TRUE(TextOut(canvas.dc, 100, 40, "HH", 2));
    const RECT cell = canvas.Ink();
    EXPECT_EQ(cell.left, std::max(0, c.left)) << c.align;
    EXPECT_EQ(cell.top, std::max(0, c.top)) << c.align;
    EXPECT_EQ(cell.right - cell.left, size.cx - std::max(0, -c.left)) << c.align;
  }

  // TA_UPDATECP: drawn at the current position, which moves past the text.
  canvas.Fill(0xFFFFFF);
  SetBkMode(canvas.dc, TRANSPARENT);
  // TA_LEFT and TA_TOP are zero bits, so this value alone also means left and top alignment. The
  // current position of the new context is still (0, 0).
  SetTextAlign(canvas.dc, TA_UPDATECP);
  EXPECT_EQ(GetTextAlign(canvas.dc), TA_UPDATECP);
  TextOut(canvas.dc, 150, 30, "HH", 2);  // the coordinates are ignored
  TextOut(canvas.dc, 150, 30, "HH", 2);
  const RECT both = canvas.Ink();
  GetTextExtentPoint32(canvas.dc, "HHHH", 4, &size);
  // Ink this close to the corner shows that the 150 and 30 passed to TextOut had no effect.
  EXPECT_LT(both.left, 4);
  EXPECT_LT(both.top, tm.tmAscent);
  // Two calls of "HH" must end about where one "HHHH" would. The comparison is loose because Ink
  // stops at the last stem, while the extent includes the bearing after it.
  EXPECT_NEAR(both.right, size.cx, 3);
}

TEST(TextOut, BlendsInLinearLightInTheTextColour) {
  // White on black and black on white cover the same pixels: in linear light the two
  // results add up to full intensity wherever the glyph is partly covered.
  Canvas light(60, 30), dark(60, 30);
  dark.Fill(0x000000);
  Selected a(light.dc, gk::gdi::MakeLogFont(-18, FW_NORMAL, "Times New Roman"));
  Selected b(dark.dc, gk::gdi::MakeLogFont(-18, FW_NORMAL, "Times New Roman"));
  SetBkMode(light.dc, TRANSPARENT);
  SetBkMode(dark.dc, TRANSPARENT);
  SetTextColor(light.dc, RGB(0, 0, 0));
  EXPECT_EQ(SetTextColor(dark.dc, RGB(255, 255, 255)), RGB(0, 0, 0));
  TextOut(light.dc, 2, 2, "ago", 3);
  TextOut(dark.dc, 2, 2, "ago", 3);
  // Decodes an sRGB byte to linear light. A half-covered pixel should be about 188 on both
  // canvases: linear(188) is 0.50 and the two add up to 1. Blending the bytes directly would give
  // 128, or 0.22 each, and fail.
  auto linear = [](int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  int partial = 0;
  const Surface l = light.Pixels(), d = dark.Pixels();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      // The text and both backgrounds are shades of grey, so one channel stands for all three.
      const int lv = l.Pixel32(x, y) & 0xFF, dv = d.Pixel32(x, y) & 0xFF;
      EXPECT_NEAR(linear(lv) + linear(dv), 1.0, 0.02) << x << "," << y;
      partial += lv > 0 && lv < 255;
    }
  // Without this count the sum check would also pass for text drawn in pure black and white, where
  // every pair is 0 and 1.
  EXPECT_GT(partial, 20);  // anti-aliased, not two-level
}

TEST(TextOut, ExtTextOutFillsClipsAndSpaces) {
  Canvas canvas(120, 40);
  Selected font(canvas.dc, gk::gdi::MakeLogFont(-20, FW_NORMAL, "Arial"));
  SetBkColor(canvas.dc, RGB(0, 255, 0));
  SetBkMode(canvas.dc, TRANSPARENT);
  // ETO_OPAQUE fills the rectangle whatever the background mode; ETO_CLIPPED cuts the text.
  RECT box{10, 5, 30, 35};
  ASSERT_TRUE(ExtTextOut(canvas.dc, 12, 8, ETO_OPAQUE | ETO_CLIPPED, &box, "WWWW", 4, nullptr));
  // The text starts at 12, so ink at 10 comes from the fill; on the right, the four wide letters
  // run past 30 and must be cut there.
  EXPECT_EQ(canvas.Ink().left, 10);
  EXPECT_EQ(canvas.Ink().right, 30);
  EXPECT_EQ(canvas.Pixels().Pixel32(10, 5) & 0xFFFFFF, 0x00FF00u);
  // The last pixel inside the rectangle, as its right and bottom edges are exclusive: 30 - 1 and
  // 35 - 1.
  EXPECT_EQ(canvas.Pixels().Pixel32(29, 34) & 0xFFFFFF, 0x00FF00u);

  // The spacing array places every character: one entry per byte.
  canvas.Fill(0xFFFFFF);
  const INT dx[4] = {30, 30, 30, 30};
  ASSERT_TRUE(ExtTextOut(canvas.dc, 0, 5, 0, nullptr, "IIII", 4, dx));
  const Surface s = canvas.Pixels();
  std::vector<int> starts;  // columns where ink begins
  // A letter begins at a column that has dark pixels when the column to its left has none. "I" is
  // a single stem, so each letter gives one start. Pixels of 128 and above are ignored, which
  // keeps faint edges out.
  for (int x = 0; x < 120; ++x) {
    bool ink = false, before = false;
    for (int y = 0; y < 40; ++y) {
      ink |= (s.Pixel32(x, y) & 0xFF) < 128;
      before |= x > 0 && (s.Pixel32(x - 1, y) & 0xFF) < 128;
    }
    if (ink && !before) starts.push_back(x);
  }
  // The indexes below need all four starts, so a wrong count ends the test here.
  ASSERT_EQ(starts.size(), 4u);
  EXPECT_EQ(starts[1] - starts[0], 30);
  EXPECT_EQ(starts[3] - starts[2], 30);
}

TEST(TextOut, ExtremeCoordinatesAndSpacingStayInRange) {
  Canvas canvas(40, 20);
  Selected font(canvas.dc, gk::gdi::MakeLogFont(-12, FW_NORMAL, "Arial"));
  // Adding the first two entries already overflows an int, so the pen position cannot be kept by
  // plain int addition.
  const INT dx[3] = {INT_MAX, INT_MAX, INT_MIN};
  EXPECT_TRUE(TextOut(canvas.dc, INT_MAX, INT_MIN, "abc", 3));
  EXPECT_TRUE(ExtTextOut(canvas.dc, INT_MIN, INT_MAX, 0, nullptr, "abc", 3, dx));
  // The width of this rectangle, INT_MAX - INT_MIN, does not fit in an int either.
  RECT huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  EXPECT_TRUE(ExtTextOut(canvas.dc, 0, 0, ETO_OPAQUE | ETO_CLIPPED, &huge, "abc", 3, nullptr));
  SetTextCharacterExtra(canvas.dc, INT_MAX);
  SIZE size{};
  EXPECT_TRUE(GetTextExtentPoint32(canvas.dc, "abc", 3, &size));
  // Three characters with INT_MAX extra each go far past the range of an int; a wrapped sum could
  // come out negative, while the result has to stay positive.
  EXPECT_GT(size.cx, 0);
  SetTextCharacterExtra(canvas.dc, 0);
  DRAWTEXTPARAMS params{sizeof(DRAWTEXTPARAMS), 0, INT_MIN, INT_MAX, 0};
  // Keep DT_MODIFYSTRING out of these flags: it makes the call write to its buffer, and here that
  // is a string literal behind a cast. The margins in params are the two int extremes.
  EXPECT_GT(DrawTextEx(canvas.dc, const_cast<char*>("a\nb"), -1, &huge, DT_WORDBREAK, &params), 0);
  // The length drawn counts the line break too: "a", the newline and "b".
  EXPECT_EQ(params.uiLengthDrawn, 3u);
  // Out-of-range sizes are held to the largest the engine draws.
  LOGFONT giant = gk::gdi::MakeLogFont(INT_MIN, FW_HEAVY, "Arial");
  giant.lfWidth = INT_MAX;
  Selected big(canvas.dc, giant);
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(canvas.dc, &tm));
  // The character height is held at 4096, although the negated request would not even fit in an
  // int.
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 4096);
  EXPECT_TRUE(GetTextExtentPoint32(canvas.dc, "a", 1, &size));
  EXPECT_EQ(TextOut(nullptr, 0, 0, "a", 1), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(TextOut, ThreadsMeasureAndDrawAtOnce) {
  // Each thread its own context and font sizes, the face cache and engine shared.
  auto work = [](int seed, long* total) {
    Canvas canvas(200, 40);
    *total = 0;
    for (int i = 0; i < 40; ++i) {
      // Heights run from 8 to 37 and then start again: with seed 0, i = 30 gives 8 again and,
      // being even, the same face. The last ten rounds thus ask for fonts used before.
      Selected font(canvas.dc, gk::gdi::MakeLogFont(-(8 + (seed + i) % 30), FW_NORMAL, i % 2 ? "Arial" : "Georgia"));
      SIZE size{};
      // The 17 letters take two bytes each and the 3 spaces one: 37 bytes.
      GetTextExtentPoint32(canvas.dc, "Съешь ещё этих булок", 37, &size);
      TextOut(canvas.dc, 0, 0, "Съешь ещё этих булок", 37);
      *total += size.cx;
    }
  };
  long once = 0;
  // A run on one thread gives the reference. The threads use the same seed, so each total must
  // equal it exactly.
  work(0, &once);
  // The vector has its final size before a thread takes a pointer into it; growing it later would
  // leave those pointers dangling.
  std::vector<long> totals(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < totals.size(); ++t) threads.emplace_back(work, 0, &totals[t]);
  // All threads must be joined before the totals are read.
  for (std::thread& t : threads) t.join();
  for (long total : totals) EXPECT_EQ(total, once);
}

// ---- DrawText ------------------------------------------------------------------

TEST(DrawText, WordBreakWrapsAtWordsAndNeverSplitsACharacter) {
  Canvas canvas(8, 8);
  Selected font(canvas.dc, gk::gdi::MakeLogFont(-11, FW_NORMAL, "MS Shell Dlg"));
  const std::string longWord = "Сверхдлинноеслововкотороммногобукв";
  const std::string paragraph =
      "Создание эскизов изображений для веб-галереи занимает некоторое время, a long English tail follows " +
      longWord + " end";
  auto extent = [&](const std::string& s) {
    SIZE size{};
    GetTextExtentPoint32(canvas.dc, s.c_str(), static_cast<int>(s.size()), &size);
    return static_cast<int>(size.cx);
  };
  const int width = 90;
  // The word is wider than two lines, so it has to be split into at least three pieces.
  ASSERT_GT(extent(longWord), 2 * width);
  RECT rect{10, 20, 10 + width, 20};
  // DT_CALCRECT only measures and draws nothing, so the 8 by 8 canvas is large enough here.
  const int height = DrawText(canvas.dc, paragraph.c_str(), -1, &rect, DT_CALCRECT | DT_WORDBREAK);
  // The same text, flags and width go straight to the layout, which exposes the lines that
  // DrawText reports only as a height and a rectangle.
  auto lines =
      gk::gdi::LayoutDrawText(*FaceOf(font.font()), 0, paragraph.data(), paragraph.size(), DT_WORDBREAK, width);
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(height, 13 * static_cast<int>(lines.size()));
  EXPECT_EQ(rect.bottom, 20 + height);

  auto words = [](const std::string& s) {
    std::vector<std::string> out;
    for (size_t at = 0; at < s.size();) {
      // When no space is left, find returns npos; min turns that into the end of the string and
      // the loop finishes after the last word. Runs of spaces add no empty words.
      size_t end = std::min(s.find(' ', at), s.size());
      if (end > at) out.push_back(s.substr(at, end - at));
      at = end + 1;
    }
    return out;
  };
  const std::vector<std::string> all = words(paragraph);
  auto whole = [&](const std::string& w) { return std::find(all.begin(), all.end(), w) != all.end(); };
  int widest = 0;
  std::vector<std::string> shown;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& text = lines[i].text;
    EXPECT_TRUE(ValidUtf8(text)) << text;
    EXPECT_EQ(lines[i].width, extent(text));
    EXPECT_LE(lines[i].width, width) << text;
    widest = std::max(widest, lines[i].width);
    for (const std::string& w : words(text)) {
      // Whole words, but for the pieces of the one word wider than the line.
      EXPECT_TRUE(whole(w) || longWord.find(w) != std::string::npos) << w;
      shown.push_back(w);
    }
    // A line ends where the next line's first word would not have fitted.
    const std::string next = i + 1 < lines.size() ? words(lines[i + 1].text).front() : "";
    if (whole(next)) {
      EXPECT_GT(extent(text + " " + next), width) << text;
    }
  }
  std::string joined, expected;
  for (const std::string& w : shown) joined += w;
  for (const std::string& w : all) expected += w;
  EXPECT_EQ(joined, expected);  // nothing lost but the spaces at breaks
  // At least two shown pieces are not words of the paragraph, which proves that the long word was
  // split.
  EXPECT_GT(std::count_if(shown.begin(), shown.end(), [&](const std::string& w) { return !whole(w); }), 1);
  // DT_CALCRECT pulls the right edge in to the widest line, not to the 90 pixels allowed.
  EXPECT_EQ(rect.right, 10 + widest);

  // Line breaks in the text end lines; a single line ignores them.
  RECT two{0, 0, 500, 0};
  // "\r\n" counts as one break, so there are three lines of 13 pixels, not four.
  EXPECT_EQ(DrawText(canvas.dc, "one\r\ntwo\nthree", -1, &two, DT_CALCRECT), 3 * 13);
  RECT one{0, 0, 500, 0};
  EXPECT_EQ(DrawText(canvas.dc, "one\r\ntwo", -1, &one, DT_CALCRECT | DT_SINGLELINE), 13);
}

TEST(DrawText, PrefixesAndEllipsesGiveTheExpectedStrings) {
  Canvas canvas(8, 8);
  Selected font(canvas.dc, gk::gdi::MakeLogFont(-11, FW_NORMAL, "MS Shell Dlg"));
  auto face = FaceOf(font.font());
  // Cases use this to set a limit exactly as wide as the expected text, so it must just fit.
  auto width = [&](const std::string& s) {
    SIZE size{};
    GetTextExtentPoint32(canvas.dc, s.c_str(), static_cast<int>(s.size()), &size);
    return static_cast<int>(size.cx);
  };
  struct Case {
    std::string text;
    UINT format;
    int width;
    std::string shown;
    // The byte offset in the shown text of the character to underline, or -1 for none. "Save &&
    // E&xit" becomes "Save & Exit" with the x at 8, and three Cyrillic letters before the mark
    // give 6. With several marks the first one counts.
    int prefix;
  } cases[] = {
      {"&Open", DT_SINGLELINE, 500, "Open", 0},
      {"Save && E&xit", DT_SINGLELINE, 500, "Save & Exit", 8},
      {"&Файл", DT_SINGLELINE, 500, "Файл", 0},
      {"Пра&вка", DT_SINGLELINE, 500, "Правка", 6},
      {"&One &Two", DT_SINGLELINE, 500, "One Two", 0},
      {"trailing&", DT_SINGLELINE, 500, "trailing", -1},
      {"&Open", DT_SINGLELINE | DT_HIDEPREFIX, 500, "Open", -1},
      {"A&&B&c", DT_SINGLELINE | DT_NOPREFIX, 500, "A&&B&c", -1},
      {"Hello wonderful world", DT_SINGLELINE | DT_END_ELLIPSIS, width("Hello wo..."), "Hello wo...", -1},
      {"Hello wonderful world", DT_SINGLELINE | DT_END_ELLIPSIS, width("Hello ..."), "Hello...", -1},
      {"Привет всем", DT_SINGLELINE | DT_END_ELLIPSIS, width("Прив..."), "Прив...", -1},
      {"&Exit now please", DT_SINGLELINE | DT_END_ELLIPSIS, width("Exit..."), "Exit...", 0},
      {"/home/user/pictures/beach.jpg", DT_SINGLELINE | DT_PATH_ELLIPSIS, width("/home/us.../beach.jpg"),
       "/home/us.../beach.jpg", -1},
      {"C:\\Фото\\Отпуск\\море.jpg", DT_SINGLELINE | DT_PATH_ELLIPSIS, width("C:\\Фо...\\море.jpg"),
       "C:\\Фо...\\море.jpg", -1},
      {"short", DT_SINGLELINE | DT_END_ELLIPSIS, width("short"), "short", -1},
  };
  for (const Case& c : cases) {
    // The layout is called directly because DrawText does not report the shown text or the prefix
    // position.
    auto lines = gk::gdi::LayoutDrawText(*face, 0, c.text.data(), c.text.size(), c.format, c.width);
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(lines[0].text, c.shown) << c.text;
    EXPECT_EQ(lines[0].prefix, c.prefix) << c.text;
    EXPECT_LE(lines[0].width, c.width) << c.text;
  }

  // DT_MODIFYSTRING writes the shortened text back.
  char buffer[64] = "Hello wonderful world";
  // The rectangle is just wide enough for the shortened text, and that text is shorter than the
  // original, so it fits the buffer.
  RECT rect{0, 0, width("Hello wo..."), 20};
  DrawTextEx(canvas.dc, buffer, -1, &rect, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING, nullptr);
  EXPECT_STREQ(buffer, "Hello wo...");
}

TEST(DrawText, PlacesLinesAndClipsToTheRectangle) {
  Canvas canvas(100, 40);
  Selected font(canvas.dc, gk::gdi::MakeLogFont(-11, FW_NORMAL, "MS Shell Dlg"));
  // With an opaque background Ink measures the text cell, so the edges below can be compared
  // exactly, without side bearings.
  SetBkMode(canvas.dc, OPAQUE);
  SetBkColor(canvas.dc, RGB(255, 0, 0));
  SIZE size{};
  GetTextExtentPoint32(canvas.dc, "OK", 2, &size);
  RECT rect{10, 5, 90, 35};
  const int bottom = DrawText(canvas.dc, "OK", 2, &rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  RECT ink = canvas.Ink();
  EXPECT_EQ(ink.left, 10 + (80 - size.cx) / 2);
  // The 17 spare rows are halved and rounded down: (30 - 13) / 2 = 8, so the cell starts at 13.
  EXPECT_EQ(ink.top, 5 + (30 - 13) / 2);
  // The return value is measured from the top of the rectangle, not of the canvas: 8 + 13 = 21.
  EXPECT_EQ(bottom, (30 - 13) / 2 + 13);

  canvas.Fill(0xFFFFFF);
  RECT right{10, 5, 90, 35};
  DrawText(canvas.dc, "OK", 2, &right, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
  ink = canvas.Ink();
  EXPECT_EQ(ink.right, 90);
  EXPECT_EQ(ink.bottom, 35);

  // Cut to the rectangle, unless DT_NOCLIP.
  canvas.Fill(0xFFFFFF);
  RECT narrow{10, 5, 20, 35};
  DrawText(canvas.dc, "Wide text", -1, &narrow, DT_SINGLELINE);
  EXPECT_EQ(canvas.Ink().right, 20);
  canvas.Fill(0xFFFFFF);
  DrawText(canvas.dc, "Wide text", -1, &narrow, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(canvas.Ink().right, 30);
}

// ---- Rendered samples ----------------------------------------------------------

TEST(TextPictures, SamplesMatchGolden) {
  Canvas canvas(420, 400);
  SetBkMode(canvas.dc, TRANSPARENT);
  int y = 4;
  for (int size : {8, 9, 10, 11, 12, 14, 16, 20, 24, 28, 36}) {
    const std::string sample = size < 16 ? "Glimmerkit — Съешь ещё этих мягких булок"
                               : size < 28 ? "Glimmerkit — Съешь ещё"
                                           : "Glimmerkit Ёж";
    // Points to pixels at 96 dpi, rounded to the nearest by adding half the divisor: 14 points
    // give (1344 + 36) / 72 = 19, where plain division would give 18.
    const int pixels = (size * 96 + 36) / 72;
    Selected font(canvas.dc, gk::gdi::MakeLogFont(-pixels, FW_NORMAL, size % 2 ? "Times New Roman" : "Arial"));
    TextOut(canvas.dc, 4, y, sample.c_str(), static_cast<int>(sample.size()));
    TEXTMETRIC tm{};
    GetTextMetrics(canvas.dc, &tm);
    // Each row starts where the cell of the one above ends, so a change in one font's height moves
    // all the rows below it in the picture.
    y += tm.tmHeight;
  }
  struct Style {
    LONG weight;
    BYTE italic, underline, strike;
    const char* face;
    COLORREF colour;
  } styles[] = {
      {FW_BOLD, 0, 0, 0, "Arial", RGB(0, 0, 0)},
      {FW_NORMAL, 1, 0, 0, "Times New Roman", RGB(160, 0, 0)},
      {FW_BOLD, 1, 1, 0, "Arial", RGB(0, 90, 160)},
      {FW_NORMAL, 0, 0, 1, "Courier New", RGB(0, 120, 0)},
  };
  for (const Style& st : styles) {
    LOGFONT lf = gk::gdi::MakeLogFont(-16, st.weight, st.face);
    lf.lfItalic = st.italic;
    lf.lfUnderline = st.underline;
    lf.lfStrikeOut = st.strike;
    Selected font(canvas.dc, lf);
    SetTextColor(canvas.dc, st.colour);
    const char* line = "Жирный, курсив — Bold, italic 0123";
    TextOut(canvas.dc, 4, y, line, static_cast<int>(std::strlen(line)));
    // The styled rows use a fixed step, unlike the ones above, but start at the y left by the
    // first loop.
    y += 20;
  }
  EXPECT_TRUE(gk::test::MatchesGolden(canvas.Pixels(), "golden/text/samples.png"));
}

TEST(TextPictures, DrawTextMatchesGolden) {
  Canvas canvas(240, 130);
  Selected font(canvas.dc, gk::gdi::MakeLogFont(-11, FW_NORMAL, "MS Shell Dlg"));
  SetBkMode(canvas.dc, TRANSPARENT);
  RECT para{6, 4, 120, 126};
  DrawText(canvas.dc, "Создание эскизов изображений для веб-галереи занимает некоторое время.", -1, &para,
            DT_WORDBREAK);
  // The four boxes on the right share one column with 8 empty rows between them, so each sample
  // stays apart from its neighbours.
  RECT menu{130, 4, 234, 20};
  DrawText(canvas.dc, "&Файл  Пр&авка", -1, &menu, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  // The coloured background shows in the picture where the cells of the next two samples begin and
  // end; it is switched off again for the tab sample.
  SetBkMode(canvas.dc, OPAQUE);
  SetBkColor(canvas.dc, RGB(255, 240, 160));
  RECT path{130, 28, 234, 44};
  DrawText(canvas.dc, "/home/user/Фото/Отпуск/море.jpg", -1, &path, DT_SINGLELINE | DT_PATH_ELLIPSIS);
  RECT end{130, 52, 234, 68};
  DrawText(canvas.dc, "Выберете каталог для сохранения", -1, &end, DT_SINGLELINE | DT_END_ELLIPSIS | DT_RIGHT);
  SetBkMode(canvas.dc, TRANSPARENT);
  // Without DT_SINGLELINE the newline starts a second row, so the picture shows tab stops after
  // both a short and a long first word.
  RECT tabs{130, 76, 234, 126};
  DrawText(canvas.dc, "a\tb\tc\nдлинный\tx", -1, &tabs, DT_EXPANDTABS);
  EXPECT_TRUE(gk::test::MatchesGolden(canvas.Pixels(), "golden/text/drawtext.png"));
}

}  // namespace
