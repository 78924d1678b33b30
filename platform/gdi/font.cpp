/*
 * Turns LOGFONT descriptions into font handles and, on demand, into sized faces. The creation
 * calls and the stock fonts end in Register, which puts a Font in the handle table; LookupFont
 * gets it back from a handle, and FontFace resolves and opens the face behind it at the first
 * request, under the font's own mutex, and keeps it in the object. Enumeration and the dialog base
 * units measure real faces through the same face mapping, so they depend on the families that
 * fontconfig finds.
 */
#include "platform/gdi/font.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>

#include "platform/base/winerror.h"
#include "platform/gdi/fontface.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/textrun.h"

namespace gk::gdi {

// The description is filled in before the object is registered and not changed here afterwards, so
// it is read without the mutex; the lazily opened face needs it.
class Font : public GdiObject {
 public:
  LOGFONT logFont{};
  std::mutex mutex;  // guards face
  std::shared_ptr<FaceSize> face;
};

namespace {

// Clearing the whole array first leaves the name zero-terminated whatever is copied, and a null
// name becomes an empty one. When a two-byte character occupies bytes 30 and 31 of a long name, 31
// bytes would split it, so 30 are copied.
void CopyFace(char (&to)[LF_FACESIZE], const char* from) {
  std::memset(to, 0, sizeof to);
  if (!from) return;
  // Whole UTF-8 characters within LF_FACESIZE - 1 bytes.
  const size_t n = WholeCharacterBytes(from, strnlen(from, LF_FACESIZE), LF_FACESIZE - 1);
  std::memcpy(to, from, n);
}

HFONT Register(const LOGFONT& lf, bool stock) {
  auto font = std::make_shared<Font>();
  font->logFont = lf;
  // A caller's LOGFONT may fill the name array to its last byte; the forced terminator lets later
  // code read the name as a C string.
  font->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
  font->stock = stock;
  return static_cast<HFONT>(RegisterObject(font));
}

HFONT MakeStock(LONG height, LONG weight, const char* face, BYTE pitchAndFamily) {
  LOGFONT lf = MakeLogFont(height, weight, face);
  lf.lfPitchAndFamily = pitchAndFamily;
  return Register(lf, true);
}

}  // namespace

LOGFONT MakeLogFont(LONG height, LONG weight, const char* face) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  CopyFace(lf.lfFaceName, face);
  return lf;
}

std::shared_ptr<Font> LookupFont(HGDIOBJ handle) { return LookupAs<Font>(handle); }

std::shared_ptr<Font> AsFont(const std::shared_ptr<GdiObject>& object) { return std::dynamic_pointer_cast<Font>(object); }

const LOGFONT& FontLogFont(const Font& font) { return font.logFont; }

// The lock covers both the check and the opening, so two threads drawing with one font share a
// single face. A failure leaves face null, and the next call tries again.
std::shared_ptr<FaceSize> FontFace(Font& font) {
  std::lock_guard<std::mutex> lock(font.mutex);
  if (!font.face) {
    const LOGFONT& lf = font.logFont;
    ResolvedFace resolved;
    if (!ResolveFace(lf.lfFaceName, lf.lfPitchAndFamily, lf.lfWeight >= FW_SEMIBOLD, lf.lfItalic != 0, &resolved))
      return nullptr;
    // The height is converted for the resolved face, since cell heights depend on that face's own
    // metrics. A width of zero or less passes 0, which keeps the natural proportions.
    font.face = OpenFaceSize(resolved, PixelsPerEmForHeight(resolved, lf.lfHeight),
                             lf.lfWidth > 0 ? static_cast<int>(std::min<LONG>(lf.lfWidth, 4096)) : 0);
  }
  return font.face;
}

int GetFontObject(HGDIOBJ handle, int size, LPVOID buffer) {
  auto font = LookupFont(handle);
  if (!font) return 0;
  if (buffer == nullptr) return static_cast<int>(sizeof(LOGFONT));
  // A negative size becomes 0 and copies nothing; a size beyond the structure is cut to it, so no
  // bytes past logFont are read.
  const int n = std::clamp(size, 0, static_cast<int>(sizeof(LOGFONT)));
  std::memcpy(buffer, &font->logFont, static_cast<size_t>(n));
  return n;
}

HFONT StockFont(int index) {
  // The four handles are made together on the first call, whatever index it asks for, and later
  // calls answer the same ones.
  static const HFONT gui = MakeStock(kDialogFontHeight, FW_NORMAL, kDialogFontFace, VARIABLE_PITCH | FF_SWISS);
  static const HFONT system = MakeStock(kDialogFontHeight, FW_NORMAL, "System", VARIABLE_PITCH | FF_SWISS);
  static const HFONT ansiVar = MakeStock(kDialogFontHeight, FW_NORMAL, "MS Sans Serif", VARIABLE_PITCH | FF_SWISS);
  static const HFONT fixed = MakeStock(-13, FW_NORMAL, "Courier New", FIXED_PITCH | FF_MODERN);
  switch (index) {
    case DEFAULT_GUI_FONT: return gui;
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: return system;
    case ANSI_VAR_FONT: return ansiVar;
    case ANSI_FIXED_FONT:
    case OEM_FIXED_FONT:
    case SYSTEM_FIXED_FONT: return fixed;
    default: return nullptr;
  }
}

HFONT DefaultFont() { return StockFont(SYSTEM_FONT); }

}  // namespace gk::gdi

using namespace gk::gdi;

HFONT CreateFontIndirect(const LOGFONT* logFont) {
  if (logFont == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Register(*logFont, false);
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR face) {
  LOGFONT lf = MakeLogFont(height, weight, face);
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfUnderline = underline ? 1 : 0;
  lf.lfStrikeOut = strikeOut ? 1 : 0;
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  return CreateFontIndirect(&lf);
}

int EnumFontFamiliesEx(HDC /*dc*/, LOGFONT* logFont, FONTENUMPROC proc, LPARAM param, DWORD /*flags*/) {
  if (logFont == nullptr || proc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<std::string> families = InstalledFamilies();
  // The search runs over the installed names and not the mapping table, so an alias such as "MS
  // Shell Dlg" is found only when a family of that name is installed.
  const std::string wanted(logFont->lfFaceName, strnlen(logFont->lfFaceName, LF_FACESIZE));
  if (!wanted.empty()) {
    auto it = std::find_if(families.begin(), families.end(),
                           [&](const std::string& f) { return strcasecmp(f.c_str(), wanted.c_str()) == 0; });
    if (it == families.end()) return 1;  // nothing enumerated
    families = {*it};
  }
  int answer = 1;
  for (const std::string& family : families) {
    ENUMLOGFONTEX e{};
    e.elfLogFont = MakeLogFont(16, FW_NORMAL, family.c_str());
    if (std::strlen(family.c_str()) >= LF_FACESIZE) continue;  // a name that does not fit cannot be asked for
    e.elfLogFont.lfCharSet = logFont->lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : logFont->lfCharSet;
    e.elfLogFont.lfOutPrecision = OUT_TT_PRECIS;
    // The structure was zeroed, so stopping one byte short of the array keeps the full name
    // terminated.
    std::memcpy(e.elfFullName, family.data(), std::min<size_t>(family.size(), LF_FULLFACESIZE - 1));
    std::memcpy(e.elfStyle, "Regular", 8);
    TEXTMETRIC tm{};
    ResolvedFace resolved;
    // When no face can be resolved or opened, the metrics stay zero but the callback still hears
    // of the family.
    if (ResolveFace(family, 0, false, false, &resolved)) {
      if (auto size = OpenFaceSize(resolved, PixelsPerEmForHeight(resolved, 16))) {
        const FaceMetrics& m = size->Metrics();
        tm.tmHeight = m.height;
        tm.tmAscent = m.ascent;
        tm.tmDescent = m.descent;
        tm.tmInternalLeading = m.internalLeading;
        tm.tmExternalLeading = m.externalLeading;
        tm.tmAveCharWidth = m.aveCharWidth;
        tm.tmMaxCharWidth = m.maxCharWidth;
        tm.tmPitchAndFamily = static_cast<BYTE>(TMPF_VECTOR | TMPF_TRUETYPE | (m.fixedPitch ? 0 : TMPF_FIXED_PITCH));
        e.elfLogFont.lfPitchAndFamily = m.fixedPitch ? (FIXED_PITCH | FF_MODERN) : VARIABLE_PITCH;
      }
    }
    tm.tmWeight = FW_NORMAL;
    tm.tmCharSet = e.elfLogFont.lfCharSet;
    // The LOGFONT is the first member of ENUMLOGFONTEX, so the callback can cast the pointer back
    // to reach the full name and the style.
    answer = proc(&e.elfLogFont, &tm, TRUETYPE_FONTTYPE, param);
    if (answer == 0) break;
  }
  return answer;
}

LONG GetDialogBaseUnits() {
  // Measured once per process; the fallback of 6 by 13 is kept too when no face is available at
  // that first call.
  static const LONG units = [] {
    auto font = LookupFont(StockFont(DEFAULT_GUI_FONT));
    auto face = font ? FontFace(*font) : nullptr;
    if (!face) return MAKELONG(6, 13);
    // The average width of the Latin letters, rounded the usual way.
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const TextRun run = LayoutRun(*face, kLetters, sizeof kLetters - 1);
    // The string has 52 letters, so dividing by 26 gives twice the average, and adding 1 before
    // halving rounds it. A run of 312 pixels gives 12, then 13 / 2 = 6; one of 338 gives 13, then
    // 7.
    const int width = (run.width / 26 + 1) / 2;
    return MAKELONG(static_cast<WORD>(width), static_cast<WORD>(face->Metrics().height));
  }();
  return units;
}
