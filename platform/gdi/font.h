// Logical fonts: LOGFONT, CreateFont / CreateFontIndirect, the stock fonts, the
// families installed (EnumFontFamiliesEx) and the dialog font with its base units.
//
// A logical font is only a description; the face it draws with is found through the
// face mapping (fontface.h) when it is first used. Heights follow the usual rules: a
// negative lfHeight is the character height (the em size) in pixels, a positive one
// the cell height (ascent + descent), 0 a default cell height of 16 pixels. A weight
// of FW_SEMIBOLD or more picks the bold face (made bolder by the engine when the
// family has none), lfItalic the italic face (slanted by the engine when there is
// none). Escapement and orientation are kept but text is always drawn level.
//
// The dialog font is "MS Shell Dlg" at 8 points (lfHeight -11 at 96 dpi); it is also
// DEFAULT_GUI_FONT. Its average character width and cell height are the dialog base
// units. SYSTEM_FONT (what a new device context has selected) and ANSI_VAR_FONT are
// the same size in the same sans family; the fixed stock fonts are Courier New at
// 13 pixels.
#pragma once

#include <memory>

#include "platform/base/wintypes.h"
#include "platform/gdi/drawdefs.h"

constexpr int LF_FACESIZE = 32;
constexpr int LF_FULLFACESIZE = 64;

struct LOGFONT {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];  // UTF-8, zero-terminated
};

struct TEXTMETRIC {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;  // TMPF_ bits in the low nibble, the family in the high one
  BYTE tmCharSet;
};

// What EnumFontFamiliesEx hands its callback as the logical font.
struct ENUMLOGFONTEX {
  LOGFONT elfLogFont;
  BYTE elfFullName[LF_FULLFACESIZE];
  BYTE elfStyle[LF_FACESIZE];
  BYTE elfScript[LF_FACESIZE];
};

// Weights.
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_EXTRALIGHT = 200;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_EXTRABOLD = 800;
constexpr int FW_HEAVY = 900;

// Character sets.
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE RUSSIAN_CHARSET = 204;
constexpr BYTE EASTEUROPE_CHARSET = 238;
constexpr BYTE OEM_CHARSET = 255;

// Precisions and qualities: kept in the font, not otherwise used.
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE CLEARTYPE_QUALITY = 5;

// Pitch (low bits) and family (high nibble).
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;

// tmPitchAndFamily bits (set: the font is NOT of fixed pitch, as the platform has it).
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;

// Font types for EnumFontFamiliesEx.
constexpr DWORD RASTER_FONTTYPE = 0x0001;
constexpr DWORD DEVICE_FONTTYPE = 0x0002;
constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;

// The stock font indices and OBJ_FONT are in drawdefs.h.

namespace gk::gdi {

constexpr int kDialogFontHeight = -11;  // 8 points at 96 dpi
constexpr char kDialogFontFace[] = "MS Shell Dlg";

class FaceSize;

// A logical font in the handle table. The sized face is found on first use and kept.
class Font;
std::shared_ptr<Font> LookupFont(HGDIOBJ handle);
// The object as a font (null when it is another kind), e.g. a context's selected one.
class GdiObject;
std::shared_ptr<Font> AsFont(const std::shared_ptr<GdiObject>& object);
const LOGFONT& FontLogFont(const Font& font);
// The sized face a font draws with; null only when no scalable face is installed.
std::shared_ptr<FaceSize> FontFace(Font& font);
// GetObject for a font handle: copies up to `size` bytes of the LOGFONT (all of it
// when buffer is null, answering the size); 0 for other handles.
int GetFontObject(HGDIOBJ handle, int size, LPVOID buffer);
// The stock font of a GetStockObject index; null for other indices.
HFONT StockFont(int index);
// The font a new device context starts with (SYSTEM_FONT).
HFONT DefaultFont();

// A LOGFONT of the height, weight and face with everything else at its default.
LOGFONT MakeLogFont(LONG height, LONG weight, const char* face);

}  // namespace gk::gdi

HFONT CreateFontIndirect(const LOGFONT* logFont);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR face);

// Called once per installed family (lfFaceName empty) or once for the named family
// (compared without regard to case), with an ENUMLOGFONTEX and the TEXTMETRIC of the
// family at 16-pixel cells; the callback answers 0 to stop. Answers the callback's
// last answer, 1 when nothing was enumerated (an unknown family).
using FONTENUMPROC = int (*)(const LOGFONT* logFont, const TEXTMETRIC* metrics, DWORD fontType, LPARAM param);
int EnumFontFamiliesEx(HDC dc, LOGFONT* logFont, FONTENUMPROC proc, LPARAM param, DWORD flags);

// LOWORD: the average character width, HIWORD: the cell height of the dialog font.
LONG GetDialogBaseUnits();
