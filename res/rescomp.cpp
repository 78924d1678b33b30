// rescomp: compiles the resource folder into a C++ source file.
//
//   rescomp <output.cpp> <table symbol> <resource folder>
//
// The folder holds:
//   *.rc (anywhere below it)  the resource script: STRINGTABLE, DIALOG/DIALOGEX, MENU/MENUEX,
//                             ACCELERATORS and file statements (below). UTF-8 text.
//   <TYPE>/<id>.<ext>         binary resources, one file each, named by id (a number) or by
//                             name. TYPE is BITMAP, HTML, RCDATA, ICON, CURSOR (numbered
//                             types) or any other name (named types such as PNGImage).
//                             SVG sources and README files beside them are skipped.
//
// Script summary:
//   // and /* */ comments; #define NAME expression; numbers decimal or 0x hex;
//   expressions of numbers and names with | + - ~ ( ) and NOT in style lists.
//   id STRINGTABLE BEGIN id[,] "text" ... END        (ids unique over all files)
//   id DIALOG[EX] x, y, cx, cy [, helpId]
//     [STYLE s] [EXSTYLE s] [CAPTION "t"] [FONT pt, "face" [, weight, italic, charset]]
//     [CLASS "c"] [MENU id]
//   BEGIN
//     CONTROL "text", id, class, style, x, y, cx, cy [, exstyle [, helpId]]
//     LTEXT|RTEXT|CTEXT|PUSHBUTTON|DEFPUSHBUTTON|CHECKBOX|AUTOCHECKBOX|RADIOBUTTON|
//       AUTORADIOBUTTON|STATE3|AUTO3STATE|GROUPBOX "text", id, x, y, cx, cy [, style [, exstyle]]
//     EDITTEXT|COMBOBOX|LISTBOX|SCROLLBAR id, x, y, cx, cy [, style [, exstyle]]
//     ICON icon, id, x, y [, cx, cy [, style [, exstyle]]]
//   END
//   id MENU BEGIN POPUP "t" [, options] BEGIN ... END | MENUITEM "t", id [, options] |
//     MENUITEM SEPARATOR ... END      options: CHECKED GRAYED INACTIVE MENUBREAK MENUBARBREAK HELP
//   id MENUEX BEGIN POPUP "t" [, id [, type [, state [, helpId]]]] BEGIN ... END |
//     MENUITEM "t" [, id [, type [, state]]] | MENUITEM SEPARATOR ... END
//   id ACCELERATORS BEGIN key, cmd [, VIRTKEY|ASCII] [, NOINVERT] [, SHIFT] [, CONTROL] [, ALT] ... END
//     key: "a" (a character), "^C" (Ctrl+C as a character) or a number such as VK_F1
//   id CURSOR "file.png" [HOTSPOT x, y]     id ICON "file.png"     id BITMAP "file.bmp|.png"
//   id HTML "file"   id RCDATA "file"   id <TypeName> "file"   (paths relative to the script)
// Strings escape \n \t \r \\ \" \0 and "" for a quote. BEGIN/END may be written { }.
// Bitmaps are stored as packed DIBs (a .bmp loses its file header, a .png becomes a 32-bit
// DIB); cursors as the hot spot (two 16-bit words) followed by the PNG; icons as the PNG.
// Any error stops with "file:line: message" and exit status 1.
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/resources/templates.h"

namespace fs = std::filesystem;
using gk::res::DialogItem;
using gk::res::DialogTemplate;
using gk::res::MenuItemTemplate;
using gk::res::MenuTemplate;

namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "rescomp: %s: error: %s\n", where.c_str(), what.c_str());
  std::exit(1);
}

std::string ReadFile(const fs::path& p, const std::string& where) {
  std::ifstream in(p, std::ios::binary);
  if (!in) Fail(where, "cannot open " + p.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ParseNumber(const std::string& s, unsigned& out) {
  if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(s.c_str(), &end, 0);
  if (*end != '\0' || v > 0xFFFF) return false;
  out = static_cast<unsigned>(v);
  return true;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// ---- Symbols the scripts may name -------------------------------------------------------

const std::map<std::string, long long>& BuiltinSymbols() {
  static const std::map<std::string, long long> kSymbols = [] {
    std::map<std::string, long long> m = {
        // window styles
        {"WS_OVERLAPPED", 0}, {"WS_TILED", 0}, {"WS_POPUP", 0x80000000LL}, {"WS_CHILD", 0x40000000},
        {"WS_CHILDWINDOW", 0x40000000}, {"WS_MINIMIZE", 0x20000000}, {"WS_ICONIC", 0x20000000},
        {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000}, {"WS_CLIPSIBLINGS", 0x04000000},
        {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000}, {"WS_CAPTION", 0x00C00000},
        {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000},
        {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000},
        {"WS_SIZEBOX", 0x00040000}, {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000},
        {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000},
        {"WS_OVERLAPPEDWINDOW", 0x00CF0000}, {"WS_POPUPWINDOW", 0x80880000LL},
        // extended window styles
        {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_NOPARENTNOTIFY", 0x4}, {"WS_EX_TOPMOST", 0x8},
        {"WS_EX_ACCEPTFILES", 0x10}, {"WS_EX_TRANSPARENT", 0x20}, {"WS_EX_MDICHILD", 0x40},
        {"WS_EX_TOOLWINDOW", 0x80}, {"WS_EX_WINDOWEDGE", 0x100}, {"WS_EX_CLIENTEDGE", 0x200},
        {"WS_EX_CONTEXTHELP", 0x400}, {"WS_EX_RIGHT", 0x1000}, {"WS_EX_LEFT", 0}, {"WS_EX_RTLREADING", 0x2000},
        {"WS_EX_LTRREADING", 0}, {"WS_EX_LEFTSCROLLBAR", 0x4000}, {"WS_EX_RIGHTSCROLLBAR", 0},
        {"WS_EX_CONTROLPARENT", 0x10000}, {"WS_EX_STATICEDGE", 0x20000}, {"WS_EX_APPWINDOW", 0x40000},
        {"WS_EX_OVERLAPPEDWINDOW", 0x300}, {"WS_EX_PALETTEWINDOW", 0x188}, {"WS_EX_LAYERED", 0x80000},
        {"WS_EX_NOINHERITLAYOUT", 0x100000}, {"WS_EX_LAYOUTRTL", 0x400000}, {"WS_EX_COMPOSITED", 0x2000000},
        {"WS_EX_NOACTIVATE", 0x8000000},
        // dialog styles
        {"DS_ABSALIGN", 0x1}, {"DS_SYSMODAL", 0x2}, {"DS_3DLOOK", 0x4}, {"DS_FIXEDSYS", 0x8},
        {"DS_NOFAILCREATE", 0x10}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80},
        {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200}, {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800},
        {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000}, {"DS_SHELLFONT", 0x48},
        // buttons
        {"BS_PUSHBUTTON", 0}, {"BS_DEFPUSHBUTTON", 1}, {"BS_CHECKBOX", 2}, {"BS_AUTOCHECKBOX", 3},
        {"BS_RADIOBUTTON", 4}, {"BS_3STATE", 5}, {"BS_AUTO3STATE", 6}, {"BS_GROUPBOX", 7}, {"BS_USERBUTTON", 8},
        {"BS_AUTORADIOBUTTON", 9}, {"BS_PUSHBOX", 0xA}, {"BS_OWNERDRAW", 0xB}, {"BS_TYPEMASK", 0xF},
        {"BS_LEFTTEXT", 0x20}, {"BS_RIGHTBUTTON", 0x20}, {"BS_TEXT", 0}, {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80},
        {"BS_LEFT", 0x100}, {"BS_RIGHT", 0x200}, {"BS_CENTER", 0x300}, {"BS_TOP", 0x400}, {"BS_BOTTOM", 0x800},
        {"BS_VCENTER", 0xC00}, {"BS_PUSHLIKE", 0x1000}, {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000},
        {"BS_FLAT", 0x8000},
        // edits
        {"ES_LEFT", 0}, {"ES_CENTER", 1}, {"ES_RIGHT", 2}, {"ES_MULTILINE", 4}, {"ES_UPPERCASE", 8},
        {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
        {"ES_NOHIDESEL", 0x100}, {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
        {"ES_NUMBER", 0x2000},
        // statics
        {"SS_LEFT", 0}, {"SS_CENTER", 1}, {"SS_RIGHT", 2}, {"SS_ICON", 3}, {"SS_BLACKRECT", 4}, {"SS_GRAYRECT", 5},
        {"SS_WHITERECT", 6}, {"SS_BLACKFRAME", 7}, {"SS_GRAYFRAME", 8}, {"SS_WHITEFRAME", 9}, {"SS_USERITEM", 0xA},
        {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_OWNERDRAW", 0xD}, {"SS_BITMAP", 0xE},
        {"SS_ENHMETAFILE", 0xF}, {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12},
        {"SS_TYPEMASK", 0x1F}, {"SS_REALSIZECONTROL", 0x40}, {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100},
        {"SS_CENTERIMAGE", 0x200}, {"SS_RIGHTJUST", 0x400}, {"SS_REALSIZEIMAGE", 0x800}, {"SS_SUNKEN", 0x1000},
        {"SS_EDITCONTROL", 0x2000}, {"SS_ENDELLIPSIS", 0x4000}, {"SS_PATHELLIPSIS", 0x8000},
        {"SS_WORDELLIPSIS", 0xC000},
        // combo boxes and list boxes
        {"CBS_SIMPLE", 1}, {"CBS_DROPDOWN", 2}, {"CBS_DROPDOWNLIST", 3}, {"CBS_OWNERDRAWFIXED", 0x10},
        {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40}, {"CBS_OEMCONVERT", 0x80}, {"CBS_SORT", 0x100},
        {"CBS_HASSTRINGS", 0x200}, {"CBS_NOINTEGRALHEIGHT", 0x400}, {"CBS_DISABLENOSCROLL", 0x800},
        {"CBS_UPPERCASE", 0x2000}, {"CBS_LOWERCASE", 0x4000},
        {"LBS_NOTIFY", 1}, {"LBS_SORT", 2}, {"LBS_NOREDRAW", 4}, {"LBS_MULTIPLESEL", 8},
        {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
        {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
        {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
        {"LBS_NODATA", 0x2000}, {"LBS_NOSEL", 0x4000}, {"LBS_COMBOBOX", 0x8000}, {"LBS_STANDARD", 0x00A00003},
        // scroll bars, trackbars, progress bars, up-downs, tabs
        {"SBS_HORZ", 0}, {"SBS_VERT", 1}, {"SBS_TOPALIGN", 2}, {"SBS_LEFTALIGN", 2}, {"SBS_BOTTOMALIGN", 4},
        {"SBS_RIGHTALIGN", 4}, {"SBS_SIZEBOX", 8}, {"SBS_SIZEGRIP", 0x10},
        {"TBS_AUTOTICKS", 1}, {"TBS_VERT", 2}, {"TBS_HORZ", 0}, {"TBS_TOP", 4}, {"TBS_BOTTOM", 0}, {"TBS_LEFT", 4},
        {"TBS_RIGHT", 0}, {"TBS_BOTH", 8}, {"TBS_NOTICKS", 0x10}, {"TBS_ENABLESELRANGE", 0x20},
        {"TBS_FIXEDLENGTH", 0x40}, {"TBS_NOTHUMB", 0x80}, {"TBS_TOOLTIPS", 0x100},
        {"PBS_SMOOTH", 1}, {"PBS_VERTICAL", 4},
        {"UDS_WRAP", 1}, {"UDS_SETBUDDYINT", 2}, {"UDS_ALIGNRIGHT", 4}, {"UDS_ALIGNLEFT", 8},
        {"UDS_AUTOBUDDY", 0x10}, {"UDS_ARROWKEYS", 0x20}, {"UDS_HORZ", 0x40}, {"UDS_NOTHOUSANDS", 0x80},
        {"UDS_HOTTRACK", 0x100},
        {"TCS_TABS", 0}, {"TCS_MULTILINE", 0x200}, {"TCS_FIXEDWIDTH", 0x400}, {"TCS_FOCUSNEVER", 0x8000},
        // menu item types and states
        {"MFT_STRING", MFT_STRING}, {"MFT_MENUBARBREAK", MFT_MENUBARBREAK}, {"MFT_MENUBREAK", MFT_MENUBREAK},
        {"MFT_OWNERDRAW", MFT_OWNERDRAW}, {"MFT_RADIOCHECK", MFT_RADIOCHECK}, {"MFT_SEPARATOR", MFT_SEPARATOR},
        {"MFT_RIGHTORDER", MFT_RIGHTORDER}, {"MFT_RIGHTJUSTIFY", MFT_RIGHTJUSTIFY}, {"MFS_GRAYED", MFS_GRAYED},
        {"MFS_DISABLED", MFS_DISABLED}, {"MFS_CHECKED", MFS_CHECKED}, {"MFS_HILITE", MFS_HILITE},
        {"MFS_DEFAULT", MFS_DEFAULT}, {"MFS_ENABLED", 0}, {"MFS_UNCHECKED", 0}, {"MFS_UNHILITE", 0},
        // command ids
        {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5}, {"IDYES", 6}, {"IDNO", 7},
        {"IDCLOSE", 8}, {"IDHELP", 9}, {"IDC_STATIC", -1},
        // virtual keys
        {"VK_BACK", 0x08}, {"VK_TAB", 0x09}, {"VK_CLEAR", 0x0C}, {"VK_RETURN", 0x0D}, {"VK_SHIFT", 0x10},
        {"VK_CONTROL", 0x11}, {"VK_MENU", 0x12}, {"VK_PAUSE", 0x13}, {"VK_CAPITAL", 0x14}, {"VK_ESCAPE", 0x1B},
        {"VK_SPACE", 0x20}, {"VK_PRIOR", 0x21}, {"VK_NEXT", 0x22}, {"VK_END", 0x23}, {"VK_HOME", 0x24},
        {"VK_LEFT", 0x25}, {"VK_UP", 0x26}, {"VK_RIGHT", 0x27}, {"VK_DOWN", 0x28}, {"VK_SELECT", 0x29},
        {"VK_PRINT", 0x2A}, {"VK_EXECUTE", 0x2B}, {"VK_SNAPSHOT", 0x2C}, {"VK_INSERT", 0x2D}, {"VK_DELETE", 0x2E},
        {"VK_HELP", 0x2F}, {"VK_APPS", 0x5D}, {"VK_MULTIPLY", 0x6A}, {"VK_ADD", 0x6B}, {"VK_SEPARATOR", 0x6C},
        {"VK_SUBTRACT", 0x6D}, {"VK_DECIMAL", 0x6E}, {"VK_DIVIDE", 0x6F}, {"VK_OEM_PLUS", 0xBB},
        {"VK_OEM_COMMA", 0xBC}, {"VK_OEM_MINUS", 0xBD}, {"VK_OEM_PERIOD", 0xBE},
    };
    for (int i = 0; i <= 9; ++i) m["VK_NUMPAD" + std::to_string(i)] = 0x60 + i;
    for (int i = 1; i <= 24; ++i) m["VK_F" + std::to_string(i)] = 0x6F + i;
    return m;
  }();
  return kSymbols;
}

// ---- Tokens -----------------------------------------------------------------------------

enum class Tok { End, Name, Number, String, Punct };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // name, punctuation, or the string's decoded bytes
  long long value = 0;
  int line = 0;
};

class Lexer {
 public:
  Lexer(std::string text, std::string file) : s_(std::move(text)), file_(std::move(file)) {
    if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) i_ = 3;  // a UTF-8 byte-order mark
  }

  std::string Where(int line) const { return file_ + ":" + std::to_string(line); }

  // Reads the next token; lines starting with # are handed to `directive`.
  template <class Directive>
  Token Next(Directive&& directive) {
    for (;;) {
      SkipBlanks();
      if (i_ >= s_.size()) return Token{Tok::End, "", 0, line_};
      if (s_[i_] == '#' && AtLineStart()) {
        size_t end = s_.find('\n', i_);
        if (end == std::string::npos) end = s_.size();
        std::string body = s_.substr(i_ + 1, end - i_ - 1);
        if (!body.empty() && body.back() == '\r') body.pop_back();
        directive(body, line_);
        i_ = end;
        continue;
      }
      break;
    }
    Token t;
    t.line = line_;
    char c = s_[i_];
    if (c == '"') {
      t.kind = Tok::String;
      t.text = ReadString();
      return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t start = i_;
      while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])))) ++i_;
      std::string digits = s_.substr(start, i_ - start);
      while (!digits.empty() && (digits.back() == 'L' || digits.back() == 'l' || digits.back() == 'U' ||
                                 digits.back() == 'u') && digits.size() > 1 && digits.compare(0, 2, "0x") != 0)
        digits.pop_back();
      char* end = nullptr;
      unsigned long long v = std::strtoull(digits.c_str(), &end, 0);
      if (*end != '\0' || v > 0xFFFFFFFFULL) Fail(Where(line_), "bad number '" + s_.substr(start, i_ - start) + "'");
      t.kind = Tok::Number;
      t.value = static_cast<long long>(v);
      t.text = digits;
      return t;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = i_;
      while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
      t.kind = Tok::Name;
      t.text = s_.substr(start, i_ - start);
      return t;
    }
    if (std::strchr(",|+-~(){}", c) != nullptr) {
      ++i_;
      t.kind = Tok::Punct;
      t.text = std::string(1, c);
      return t;
    }
    Fail(Where(line_), std::string("unexpected character '") + c + "'");
  }

 private:
  bool AtLineStart() const {
    for (size_t k = i_; k > 0; --k) {
      char p = s_[k - 1];
      if (p == '\n') return true;
      if (p != ' ' && p != '\t') return false;
    }
    return true;
  }

  void SkipBlanks() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\n') { ++line_; ++i_; }
      else if (c == ' ' || c == '\t' || c == '\r' || c == '\f') ++i_;
      else if (s_.compare(i_, 2, "//") == 0) { while (i_ < s_.size() && s_[i_] != '\n') ++i_; }
      else if (s_.compare(i_, 2, "/*") == 0) {
        int startLine = line_;
        size_t end = s_.find("*/", i_ + 2);
        if (end == std::string::npos) Fail(Where(startLine), "comment without its closing */");
        line_ += static_cast<int>(std::count(s_.begin() + static_cast<long>(i_), s_.begin() + static_cast<long>(end), '\n'));
        i_ = end + 2;
      } else break;
    }
  }

  std::string ReadString() {
    int startLine = line_;
    std::string out;
    ++i_;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\n') break;
      if (c == '"') {
        if (i_ + 1 < s_.size() && s_[i_ + 1] == '"') { out += '"'; i_ += 2; continue; }
        ++i_;
        return out;
      }
      if (c == '\\' && i_ + 1 < s_.size()) {
        char e = s_[i_ + 1];
        switch (e) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case 'r': out += '\r'; break;
          case '\\': out += '\\'; break;
          case '"': out += '"'; break;
          case '0': out += '\0'; break;
          default: Fail(Where(line_), std::string("unknown escape \\") + e + " in a string");
        }
        i_ += 2;
        continue;
      }
      out += c;
      ++i_;
    }
    Fail(Where(startLine), "string without its closing quote");
  }

  std::string s_;
  std::string file_;
  size_t i_ = 0;
  int line_ = 1;
};

// ---- What the script compiles to --------------------------------------------------------

struct Binary {
  unsigned typeId;
  std::string typeName;
  unsigned id;
  std::string name;
  std::string data;
  std::string where;  // file:line (or file) that made it
};

struct Output {
  std::map<unsigned, std::pair<std::string, std::string>> strings;  // id -> (text, where)
  std::vector<Binary> binaries;
  std::set<fs::path> namedFiles;  // files a script statement took, skipped by the folder scan

  void Add(Binary b) {
    for (const Binary& o : binaries)
      if (o.typeId == b.typeId && Upper(o.typeName) == Upper(b.typeName) && o.id == b.id && o.name == b.name)
        Fail(b.where, "duplicate resource " + (b.name.empty() ? std::to_string(b.id) : b.name) + " of type " +
                          (b.typeName.empty() ? std::to_string(b.typeId) : b.typeName) + " (first at " + o.where +
                          ")");
    binaries.push_back(std::move(b));
  }
};

constexpr unsigned kCursor = 1, kBitmap = 2, kIcon = 3, kMenu = 4, kDialog = 5, kAccelerator = 9, kRcData = 10,
                   kHtml = 23;

unsigned TypeNumber(const std::string& type) {
  static const std::map<std::string, unsigned> kNumbered = {
      {"CURSOR", kCursor}, {"BITMAP", kBitmap}, {"ICON", kIcon}, {"MENU", kMenu}, {"DIALOG", kDialog},
      {"ACCELERATORS", kAccelerator}, {"RCDATA", kRcData}, {"HTML", kHtml}};
  auto it = kNumbered.find(Upper(type));
  return it == kNumbered.end() ? 0 : it->second;
}

// ---- Pictures ---------------------------------------------------------------------------

void PutU16(std::string& s, unsigned v) { s += static_cast<char>(v & 0xFF); s += static_cast<char>((v >> 8) & 0xFF); }
void PutU32(std::string& s, uint32_t v) { PutU16(s, v & 0xFFFF); PutU16(s, v >> 16); }

bool IsPng(const std::string& d) { return d.size() >= 24 && d.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

void PngSize(const std::string& d, unsigned& w, unsigned& h) {
  auto be = [&](size_t o) {
    return (static_cast<unsigned>(static_cast<unsigned char>(d[o])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>(d[o + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>(d[o + 2])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>(d[o + 3]));
  };
  w = be(16);
  h = be(20);
}

// A .bmp file without its file header, or a PNG as a 32-bit bottom-up packed DIB.
std::string BitmapData(const std::string& d, const std::string& where) {
  if (d.size() >= 14 + 40 && d[0] == 'B' && d[1] == 'M') return d.substr(14);
  if (!IsPng(d)) Fail(where, "a bitmap must be a BMP or PNG file");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, d.data(), d.size())) Fail(where, "unreadable PNG picture");
  image.format = PNG_FORMAT_BGRA;
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384)
    Fail(where, "PNG picture too large for a bitmap");
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) Fail(where, "unreadable PNG picture");
  std::string out;
  PutU32(out, 40);
  PutU32(out, image.width);
  PutU32(out, image.height);
  PutU16(out, 1);
  PutU16(out, 32);
  PutU32(out, 0);  // BI_RGB
  PutU32(out, image.width * image.height * 4);
  PutU32(out, 0); PutU32(out, 0); PutU32(out, 0); PutU32(out, 0);
  const size_t row = static_cast<size_t>(image.width) * 4;
  for (size_t y = image.height; y-- > 0;) out.append(reinterpret_cast<const char*>(pixels.data() + y * row), row);
  return out;
}

std::string CursorData(const std::string& d, unsigned hx, unsigned hy, const std::string& where) {
  if (!IsPng(d)) Fail(where, "a cursor must be a PNG picture");
  unsigned w, h;
  PngSize(d, w, h);
  if (hx >= w || hy >= h) Fail(where, "the hot spot lies outside the cursor picture");
  std::string out;
  PutU16(out, hx);
  PutU16(out, hy);
  return out + d;
}

// The stored form of one file of a type.
std::string FileData(unsigned typeId, const std::string& d, const std::string& where) {
  if (typeId == kBitmap) return BitmapData(d, where);
  if (typeId == kCursor) return CursorData(d, 0, 0, where);
  if (typeId == kIcon && !IsPng(d)) Fail(where, "an icon must be a PNG picture");
  return d;
}

// ---- The parser -------------------------------------------------------------------------

class Parser {
 public:
  Parser(const fs::path& file, Output& out, std::map<std::string, long long>& defines)
      : file_(file), lex_(ReadFile(file, file.string()), file.string()), out_(out), defines_(defines) {
    Advance();
  }

  void Run() {
    while (tok_.kind != Tok::End) Statement();
  }

 private:
  std::string Where() const { return lex_.Where(tok_.line); }
  std::string Where(int line) const { return lex_.Where(line); }

  static std::string Show(const Token& t) {
    switch (t.kind) {
      case Tok::End: return "the end of the file";
      case Tok::String: return "a string";
      default: return "'" + t.text + "'";
    }
  }

  void Advance() {
    tok_ = lex_.Next([this](const std::string& body, int line) { Directive(body, line); });
  }

  void Directive(const std::string& body, int line) {
    std::istringstream in(body);
    std::string word, name;
    in >> word;
    if (word == "pragma") return;
    if (word != "define") Fail(Where(line), "unknown directive #" + word);
    in >> name;
    std::string rest;
    std::getline(in, rest);
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
      Fail(Where(line), "#define needs a name");
    Lexer sub(rest, file_.string());
    std::vector<Token> toks;
    for (Token t = sub.Next([&](const std::string&, int) { Fail(Where(line), "nested directive"); });
         t.kind != Tok::End; t = sub.Next([&](const std::string&, int) {})) {
      t.line = line;
      toks.push_back(t);
    }
    if (toks.empty()) Fail(Where(line), "#define " + name + " needs a value");
    // Evaluate with a throw-away parser state over the tokens.
    Token saved = tok_;
    pending_ = toks;
    pendingAt_ = 0;
    tok_ = NextPending();
    long long v = Expression();
    if (tok_.kind != Tok::End) Fail(Where(line), "unexpected " + Show(tok_) + " in #define " + name);
    pending_.clear();
    tok_ = saved;
    defines_[name] = v;
  }

  Token NextPending() {
    if (pendingAt_ < pending_.size()) return pending_[pendingAt_++];
    return Token{Tok::End, "", 0, pending_.empty() ? 0 : pending_.back().line};
  }

  void Step() {
    if (!pending_.empty()) tok_ = NextPending();
    else Advance();
  }

  bool IsWord(const char* w) const { return tok_.kind == Tok::Name && Upper(tok_.text) == w; }
  bool IsPunct(char c) const { return tok_.kind == Tok::Punct && tok_.text[0] == c; }

  void Expect(char c, const std::string& what) {
    if (!IsPunct(c)) Fail(Where(), std::string("expected '") + c + "' " + what + ", found " + Show(tok_));
    Step();
  }
  bool Accept(char c) {
    if (!IsPunct(c)) return false;
    Step();
    return true;
  }
  void Comma(const std::string& what) { Expect(',', what); }

  void Begin(const std::string& what) {
    if (IsWord("BEGIN") || IsPunct('{')) { Step(); return; }
    Fail(Where(), "expected BEGIN " + what + ", found " + Show(tok_));
  }
  bool AtEndWord() const { return IsWord("END") || IsPunct('}'); }

  std::string String(const std::string& what) {
    if (tok_.kind != Tok::String) Fail(Where(), "expected a string " + what + ", found " + Show(tok_));
    std::string s = tok_.text;
    Step();
    return s;
  }

  long long Symbol(const Token& t) {
    auto d = defines_.find(t.text);
    if (d != defines_.end()) return d->second;
    const auto& b = BuiltinSymbols();
    auto it = b.find(t.text);
    if (it == b.end()) Fail(Where(t.line), "unknown name '" + t.text + "'");
    return it->second;
  }

  long long Primary() {
    if (tok_.kind == Tok::Number) { long long v = tok_.value; Step(); return v; }
    if (tok_.kind == Tok::Name && !IsWord("NOT")) { Token t = tok_; Step(); return Symbol(t); }
    if (Accept('-')) return -Primary();
    if (Accept('~')) return ~Primary();
    if (Accept('(')) {
      long long v = Expression();
      Expect(')', "to close the expression");
      return v;
    }
    Fail(Where(), "expected a number, found " + Show(tok_));
  }

  long long Sum() {
    long long v = Primary();
    for (;;) {
      if (Accept('+')) v += Primary();
      else if (Accept('-')) v -= Primary();
      else return v;
    }
  }

  long long Expression() {
    long long v = Sum();
    while (Accept('|')) v |= Sum();
    return v;
  }

  // A style list: terms joined by |, where NOT term clears the bits from what the
  // defaults and the terms before it set.
  uint32_t Style(uint32_t initial) {
    long long v = initial;
    do {
      if (IsWord("NOT")) {
        Step();
        v &= ~Sum();
      } else {
        v |= Sum();
      }
    } while (Accept('|'));
    return static_cast<uint32_t>(v);
  }

  int16_t Coord(const std::string& what) {
    int line = tok_.line;
    long long v = Expression();
    if (v < -32768 || v > 32767) Fail(Where(line), what + " out of range");
    return static_cast<int16_t>(v);
  }

  unsigned Id16(const std::string& what) {
    int line = tok_.line;
    long long v = Expression();
    if (v == -1) return 0xFFFF;
    if (v < 0 || v > 0xFFFF) Fail(Where(line), what + " must lie between 0 and 65535");
    return static_cast<unsigned>(v);
  }

  // ---- statements ----

  void Statement() {
    int line = tok_.line;
    if (IsWord("STRINGTABLE")) { Step(); StringTable(); return; }
    if (IsWord("LANGUAGE")) { Step(); Expression(); Comma("between the language and sub-language"); Expression(); return; }
    // id TYPE ...
    unsigned id = 0;
    std::string name;
    if (tok_.kind == Tok::Number) {
      id = Id16("a resource id");
      if (id == 0) Fail(Where(line), "resource id 0 is not allowed");
    } else if (tok_.kind == Tok::Name) {
      auto d = defines_.find(tok_.text);
      if (d != defines_.end()) {
        if (d->second <= 0 || d->second > 0xFFFF) Fail(Where(line), "resource id out of range");
        id = static_cast<unsigned>(d->second);
      } else {
        name = Upper(tok_.text);
      }
      Step();
    } else {
      Fail(Where(), "expected a resource id or STRINGTABLE, found " + Show(tok_));
    }
    if (tok_.kind != Tok::Name) Fail(Where(), "expected a resource type after the id, found " + Show(tok_));
    std::string type = Upper(tok_.text);
    Step();
    Binary b{0, "", id, name, "", Where(line)};
    if (type == "DIALOG" || type == "DIALOGEX") {
      b.typeId = kDialog;
      b.data = gk::res::WriteDialogTemplate(Dialog(type == "DIALOGEX"));
    } else if (type == "MENU" || type == "MENUEX") {
      b.typeId = kMenu;
      MenuTemplate m;
      m.extended = type == "MENUEX";
      Begin("to open the menu");
      MenuItems(m.items, m.extended);
      b.data = gk::res::WriteMenuTemplate(m);
    } else if (type == "ACCELERATORS") {
      b.typeId = kAccelerator;
      b.data = gk::res::WriteAcceleratorTable(Accelerators());
    } else {
      b.typeId = TypeNumber(type);
      if (b.typeId == 0) {
        // A named type: keep the script's spelling for the type name.
        b.typeName = type;
      }
      std::string rel = String("naming the resource file");
      fs::path path = (file_.parent_path() / rel).lexically_normal();
      std::string data = ReadFile(path, Where(line));
      out_.namedFiles.insert(path);
      if (b.typeId == kCursor) {
        unsigned hx = 0, hy = 0;
        if (IsWord("HOTSPOT")) {
          Step();
          hx = Id16("the hot spot");
          Accept(',');
          hy = Id16("the hot spot");
        }
        b.data = CursorData(data, hx, hy, Where(line));
      } else {
        b.data = FileData(b.typeId, data, Where(line));
      }
    }
    out_.Add(std::move(b));
  }

  // LANGUAGE, CHARACTERISTICS and VERSION lines before a block are read and ignored.
  void SkipOptions() {
    while (IsWord("LANGUAGE") || IsWord("CHARACTERISTICS") || IsWord("VERSION")) {
      bool language = IsWord("LANGUAGE");
      Step();
      Expression();
      if (language) { Comma("after the language"); Expression(); }
    }
  }

  void StringTable() {
    SkipOptions();
    Begin("to open the string table");
    while (!AtEndWord()) {
      if (tok_.kind == Tok::End) Fail(Where(), "string table without END");
      int line = tok_.line;
      unsigned id = Id16("a string id");
      Accept(',');
      std::string text = String("after the string id");
      auto it = out_.strings.find(id);
      if (it != out_.strings.end())
        Fail(Where(line), "duplicate string id " + std::to_string(id) + " (first at " + it->second.second + ")");
      out_.strings[id] = {text, Where(line)};
    }
    Step();
  }

  DialogTemplate Dialog(bool extended) {
    DialogTemplate d;
    d.extended = extended;
    d.x = Coord("the dialog's x");
    Comma("after the dialog's x");
    d.y = Coord("the dialog's y");
    Comma("after the dialog's y");
    d.cx = Coord("the dialog's width");
    Comma("after the dialog's width");
    d.cy = Coord("the dialog's height");
    if (extended && Accept(',')) d.helpId = static_cast<uint32_t>(Expression());
    bool styleGiven = false, captionGiven = false, fontGiven = false;
    for (;;) {
      if (IsWord("STYLE")) { Step(); d.style = Style(0); styleGiven = true; }
      else if (IsWord("EXSTYLE")) { Step(); d.exStyle = Style(0); }
      else if (IsWord("CAPTION")) { Step(); d.caption = String("for the caption"); captionGiven = true; }
      else if (IsWord("CLASS")) { Step(); d.className = String("naming the class"); }
      else if (IsWord("MENU")) {
        Step();
        if (tok_.kind == Tok::Name && defines_.count(tok_.text) == 0) { d.menu.name = Upper(tok_.text); Step(); }
        else if (tok_.kind == Tok::String) d.menu.name = Upper(String("naming the menu"));
        else d.menu.id = Id16("the menu id");
      } else if (IsWord("FONT")) {
        Step();
        int line = tok_.line;
        long long pt = Expression();
        if (pt <= 0 || pt > 0xFFFF) Fail(Where(line), "bad font size");
        d.pointSize = static_cast<uint16_t>(pt);
        Comma("after the font size");
        d.faceName = String("naming the font");
        fontGiven = true;
        if (Accept(',')) {
          d.weight = static_cast<uint16_t>(Expression());
          if (Accept(',')) {
            d.italic = Expression() != 0;
            if (Accept(',')) d.charset = static_cast<uint8_t>(Expression());
          }
        }
      } else if (IsWord("LANGUAGE")) { Step(); Expression(); Comma("after the language"); Expression(); }
      else if (IsWord("CHARACTERISTICS") || IsWord("VERSION")) { Step(); Expression(); }
      else break;
    }
    if (!styleGiven) d.style = 0x80000000u | 0x00800000u | 0x00080000u;  // WS_POPUP | WS_BORDER | WS_SYSMENU
    if (captionGiven) d.style |= 0x00C00000u;                             // WS_CAPTION
    if (fontGiven) d.style |= 0x40u;                                      // DS_SETFONT
    Begin("to open the dialog's controls");
    while (!AtEndWord()) {
      if (tok_.kind == Tok::End) Fail(Where(), "dialog without END");
      d.items.push_back(Control(extended));
      if (d.items.size() > gk::res::kMaxDialogItems) Fail(Where(), "too many controls");
    }
    Step();
    return d;
  }

  struct ShortForm {
    const char* className;
    uint32_t style;
    bool hasText;
  };

  static const std::map<std::string, ShortForm>& ShortForms() {
    constexpr uint32_t kGroup = 0x00020000, kTab = 0x00010000, kBorder = 0x00800000;
    static const std::map<std::string, ShortForm> k = {
        {"LTEXT", {"Static", 0x0 | kGroup, true}},
        {"RTEXT", {"Static", 0x2 | kGroup, true}},
        {"CTEXT", {"Static", 0x1 | kGroup, true}},
        {"PUSHBUTTON", {"Button", 0x0 | kTab, true}},
        {"DEFPUSHBUTTON", {"Button", 0x1 | kTab, true}},
        {"CHECKBOX", {"Button", 0x2 | kTab, true}},
        {"AUTOCHECKBOX", {"Button", 0x3 | kTab, true}},
        {"RADIOBUTTON", {"Button", 0x4, true}},
        {"AUTORADIOBUTTON", {"Button", 0x9, true}},
        {"STATE3", {"Button", 0x5 | kTab, true}},
        {"AUTO3STATE", {"Button", 0x6 | kTab, true}},
        {"GROUPBOX", {"Button", 0x7, true}},
        {"EDITTEXT", {"Edit", 0x0 | kBorder | kTab, false}},
        {"COMBOBOX", {"ComboBox", 0x1 | kTab, false}},
        {"LISTBOX", {"ListBox", 0x1 | kBorder, false}},
        {"SCROLLBAR", {"ScrollBar", 0x0, false}},
    };
    return k;
  }

  void ItemText(DialogItem& item) {
    if (tok_.kind == Tok::String) { item.text = String(""); return; }
    int line = tok_.line;
    long long v = Expression();
    if (v <= 0 || v > 0xFFFF) Fail(Where(line), "a control's text must be a string or a resource number");
    item.textResource = static_cast<unsigned>(v);
  }

  void ItemId(DialogItem& item) {
    int line = tok_.line;
    long long v = Expression();
    if (v < -1 || v > 0xFFFF) Fail(Where(line), "control id out of range");
    item.id = static_cast<int>(v == 0xFFFF ? -1 : v);
  }

  void ItemRect(DialogItem& item) {
    item.x = Coord("the control's x");
    Comma("after the control's x");
    item.y = Coord("the control's y");
    Comma("after the control's y");
    item.cx = Coord("the control's width");
    Comma("after the control's width");
    item.cy = Coord("the control's height");
  }

  void ItemTail(DialogItem& item, bool extended) {
    if (Accept(',')) {
      if (item.className == "ComboBox") {
        // The kind of combo box (simple, drop-down, drop-down list) is one two-bit
        // value: a kind written in the style takes the place of the default one.
        const uint32_t defaultKind = item.style & 0x3;
        item.style = Style(item.style & ~0x3u);
        if ((item.style & 0x3) == 0) item.style |= defaultKind;
      } else {
        item.style = Style(item.style);
      }
      if (Accept(',')) {
        item.exStyle = Style(0);
        if (extended && Accept(',')) item.helpId = static_cast<uint32_t>(Expression());
      }
    }
  }

  DialogItem Control(bool extended) {
    constexpr uint32_t kChildVisible = 0x40000000u | 0x10000000u;
    if (tok_.kind != Tok::Name) Fail(Where(), "expected a control, found " + Show(tok_));
    std::string kind = Upper(tok_.text);
    int line = tok_.line;
    Step();
    DialogItem item;
    if (kind == "CONTROL") {
      ItemText(item);
      Comma("after the control's text");
      ItemId(item);
      Comma("after the control id");
      if (tok_.kind == Tok::String) item.className = String("");
      else if (tok_.kind == Tok::Name) { item.className = tok_.text; Step(); }
      else Fail(Where(), "expected the control's class, found " + Show(tok_));
      Comma("after the control's class");
      item.style = Style(kChildVisible);
      Comma("after the control's style");
      ItemRect(item);
      if (Accept(',')) {
        item.exStyle = Style(0);
        if (extended && Accept(',')) item.helpId = static_cast<uint32_t>(Expression());
      }
      return item;
    }
    if (kind == "ICON") {
      item.className = "Static";
      item.style = kChildVisible | 0x3;  // SS_ICON
      ItemText(item);
      Comma("after the icon");
      ItemId(item);
      Comma("after the control id");
      item.x = Coord("the control's x");
      Comma("after the control's x");
      item.y = Coord("the control's y");
      if (Accept(',')) {
        item.cx = Coord("the control's width");
        Comma("after the control's width");
        item.cy = Coord("the control's height");
        ItemTail(item, extended);
      }
      return item;
    }
    auto it = ShortForms().find(kind);
    if (it == ShortForms().end()) Fail(Where(line), "unknown control '" + kind + "'");
    item.className = it->second.className;
    item.style = kChildVisible | it->second.style;
    if (it->second.hasText) {
      ItemText(item);
      Comma("after the control's text");
    }
    ItemId(item);
    Comma("after the control id");
    ItemRect(item);
    ItemTail(item, extended);
    return item;
  }

  void MenuItems(std::vector<MenuItemTemplate>& items, bool extended) {
    while (!AtEndWord()) {
      if (tok_.kind == Tok::End) Fail(Where(), "menu without END");
      if (items.size() >= gk::res::kMaxMenuItems) Fail(Where(), "too many menu items");
      bool popup = IsWord("POPUP");
      if (!popup && !IsWord("MENUITEM")) Fail(Where(), "expected MENUITEM or POPUP, found " + Show(tok_));
      Step();
      MenuItemTemplate item;
      item.popup = popup;
      if (!popup && IsWord("SEPARATOR")) {
        Step();
        item.type = MFT_SEPARATOR;
        items.push_back(item);
        continue;
      }
      item.text = String("for the menu item");
      if (extended) {
        if (Accept(',')) {
          if (!IsPunct(',')) item.id = Id16("the menu item id");
          if (Accept(',')) {
            if (!IsPunct(',')) item.type = static_cast<unsigned>(Expression());
            if (Accept(',')) {
              if (!IsPunct(',')) item.state = static_cast<unsigned>(Expression());
              if (popup && Accept(',')) item.helpId = static_cast<uint32_t>(Expression());
            }
          }
        }
      } else {
        if (!popup) {
          Comma("after the menu item's text");
          item.id = Id16("the menu item id");
        }
        for (;;) {
          Accept(',');
          if (IsWord("CHECKED")) item.state |= MFS_CHECKED;
          else if (IsWord("GRAYED")) item.state |= MFS_GRAYED;
          else if (IsWord("INACTIVE")) item.state |= MFS_DISABLED;
          else if (IsWord("MENUBREAK")) item.type |= MFT_MENUBREAK;
          else if (IsWord("MENUBARBREAK")) item.type |= MFT_MENUBARBREAK;
          else if (IsWord("HELP")) item.type |= MFT_RIGHTJUSTIFY;
          else break;
          Step();
        }
      }
      if (popup) {
        if (++depth_ > gk::res::kMaxMenuDepth) Fail(Where(), "menus nested too deeply");
        Begin("to open the popup's items");
        MenuItems(item.items, extended);
        --depth_;
      }
      items.push_back(std::move(item));
    }
    Step();
  }

  std::vector<ACCEL> Accelerators() {
    SkipOptions();
    Begin("to open the accelerator table");
    std::vector<ACCEL> table;
    while (!AtEndWord()) {
      if (tok_.kind == Tok::End) Fail(Where(), "accelerator table without END");
      if (table.size() >= gk::res::kMaxAccelerators) Fail(Where(), "too many accelerators");
      int line = tok_.line;
      bool isString = tok_.kind == Tok::String;
      std::string keyText;
      long long keyValue = 0;
      if (isString) {
        keyText = String("");
        if (keyText.size() == 2 && keyText[0] == '^' && std::isalpha(static_cast<unsigned char>(keyText[1])))
          keyValue = std::toupper(static_cast<unsigned char>(keyText[1])) - '@';
        else if (keyText.size() == 1)
          keyValue = static_cast<unsigned char>(keyText[0]);
        else
          Fail(Where(line), "an accelerator key is one character or ^ and a letter");
      } else {
        keyValue = Expression();
      }
      Comma("after the accelerator key");
      ACCEL a{0, 0, 0};
      long long cmd = Expression();
      if (cmd < 0 || cmd > 0xFFFF) Fail(Where(line), "command id out of range");
      a.cmd = static_cast<unsigned short>(cmd);
      bool ascii = false;
      while (Accept(',')) {
        if (IsWord("VIRTKEY")) a.fVirt |= FVIRTKEY;
        else if (IsWord("ASCII")) ascii = true;
        else if (IsWord("NOINVERT")) a.fVirt |= FNOINVERT;
        else if (IsWord("SHIFT")) a.fVirt |= FSHIFT;
        else if (IsWord("CONTROL")) a.fVirt |= FCONTROL;
        else if (IsWord("ALT")) a.fVirt |= FALT;
        else Fail(Where(), "expected VIRTKEY, ASCII, NOINVERT, SHIFT, CONTROL or ALT, found " + Show(tok_));
        Step();
      }
      bool virt = (a.fVirt & FVIRTKEY) != 0;
      if (virt && ascii) Fail(Where(line), "an accelerator is either VIRTKEY or ASCII");
      if (!virt && (a.fVirt & (FSHIFT | FCONTROL)) != 0) Fail(Where(line), "SHIFT and CONTROL need VIRTKEY");
      if (isString && keyText[0] == '^' && keyText.size() == 2 && virt)
        Fail(Where(line), "a ^ key is a character, not a VIRTKEY");
      if (virt && isString) keyValue = std::toupper(static_cast<int>(keyValue));
      if (keyValue <= 0 || keyValue > 0xFFFF) Fail(Where(line), "accelerator key out of range");
      a.key = static_cast<unsigned short>(keyValue);
      table.push_back(a);
    }
    Step();
    return table;
  }

  fs::path file_;
  Lexer lex_;
  Output& out_;
  std::map<std::string, long long>& defines_;
  Token tok_;
  std::vector<Token> pending_;
  size_t pendingAt_ = 0;
  size_t depth_ = 0;
};

std::string CString(const std::string& s) {
  std::string out = "\"";
  char buf[8];
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') { out += '\\'; out += static_cast<char>(c); }
    else if (c >= 0x20 && c < 0x7F && c != '?') out += static_cast<char>(c);
    else { std::snprintf(buf, sizeof buf, "\\%03o", c); out += buf; }
  }
  return out + "\"";
}

bool Skipped(const fs::path& p) {
  std::string name = p.filename().string();
  std::string ext = Upper(p.extension().string());
  return name.empty() || name[0] == '.' || ext == ".RC" || ext == ".SVG" || Upper(name).rfind("README", 0) == 0 ||
         name == "CMakeLists.txt";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: rescomp <output.cpp> <symbol> <resource folder>\n");
    return 2;
  }
  fs::path outPath = argv[1];
  std::string symbol = argv[2];
  fs::path dir = fs::path(argv[3]).lexically_normal();
  if (!fs::is_directory(dir)) Fail(dir.string(), "not a folder");

  Output out;
  // Every script below the folder, in a fixed order, one define table for all.
  std::vector<fs::path> scripts;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && Upper(e.path().extension().string()) == ".RC") scripts.push_back(e.path());
  std::sort(scripts.begin(), scripts.end());
  std::map<std::string, long long> defines;
  for (const fs::path& s : scripts) Parser(s.lexically_normal(), out, defines).Run();

  // Folders of files: each sub-folder of the top folder is a type, except art/, which
  // holds the SVG sources of the pictures and the cursors, icons and bitmaps made from
  // them (scripts name those files one by one).
  std::vector<fs::path> typeDirs;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_directory() && e.path().filename() != "art") typeDirs.push_back(e.path());
  std::sort(typeDirs.begin(), typeDirs.end());
  for (const auto& td : typeDirs) {
    std::string type = td.filename().string();
    unsigned typeId = TypeNumber(type);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(td))
      if (e.is_regular_file() && !Skipped(e.path()) && out.namedFiles.count(e.path().lexically_normal()) == 0)
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::string where = f.string();
      Binary b{typeId, typeId ? "" : type, 0, "", FileData(typeId, ReadFile(f, where), where), where};
      std::string stem = f.stem().string();
      if (!ParseNumber(stem, b.id) || b.id == 0) {
        b.id = 0;
        b.name = Upper(stem);
      }
      out.Add(std::move(b));
    }
  }

  std::ostringstream o;
  o << "// Generated by rescomp from " << dir.filename().string() << "/. Do not edit.\n"
    << "#include \"platform/resources/restable.h\"\n\nnamespace {\n";
  o << "const gk::res::StringEntry kStrings[] = {\n";
  for (const auto& [id, entry] : out.strings)
    o << "  {" << id << "u, " << CString(entry.first) << ", " << entry.first.size() << "u},\n";
  if (out.strings.empty()) o << "  {0u, \"\", 0u},\n";
  o << "};\n";
  const std::vector<Binary>& binaries = out.binaries;
  for (size_t i = 0; i < binaries.size(); ++i) {
    o << "const unsigned char kData" << i << "[] = {";
    const std::string& d = binaries[i].data;
    for (size_t k = 0; k < d.size(); ++k) {
      if (k % 24 == 0) o << "\n ";
      o << static_cast<unsigned>(static_cast<unsigned char>(d[k])) << ',';
    }
    if (d.empty()) o << "0";
    o << "};\n";
  }
  o << "const gk::res::BinaryEntry kBinaries[] = {\n";
  for (size_t i = 0; i < binaries.size(); ++i) {
    const Binary& b = binaries[i];
    o << "  {" << b.typeId << "u, " << (b.typeName.empty() ? "nullptr" : CString(b.typeName)) << ", " << b.id
      << "u, " << (b.name.empty() ? "nullptr" : CString(b.name)) << ", kData" << i << ", " << b.data.size() << "u},\n";
  }
  if (binaries.empty()) o << "  {0u, nullptr, 0u, nullptr, nullptr, 0u},\n";
  o << "};\n}  // namespace\n\n"
    << "namespace gk::res {\nextern const ModuleTable " << symbol << ";\n"
    << "const ModuleTable " << symbol << " = {kStrings, " << out.strings.size() << "u, kBinaries, "
    << binaries.size() << "u};\n}  // namespace gk::res\n";

  std::string text = o.str();
  // Leave the output untouched when nothing changed, so dependants do not rebuild.
  std::error_code ec;
  if (fs::exists(outPath, ec)) {
    std::ifstream in(outPath, std::ios::binary);
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (old == text) return 0;
  }
  std::ofstream f(outPath, std::ios::binary | std::ios::trunc);
  f << text;
  if (!f) Fail(outPath.string(), "cannot write");
  return 0;
}
