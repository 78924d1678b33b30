// What a picture tag (icon, bmp, png, ilst) says about its picture: the source, the
// cell of a strip, the drawn size, the image styles and the transparent colour.
#pragma once

#include <cstdint>
#include <string>

#include "controls/HtmlTagTable.h"
#include "platform/base/wintypes.h"

// Image style bits (ParseImageStyle): drawn by the draw manager.
constexpr int kHtmlImageGrey = 0x1;
constexpr int kHtmlImageDarker = 0x2;
constexpr int kHtmlImageLighter = 0x4;
constexpr int kHtmlImageFill = 0x8;
constexpr int kHtmlImageHardShadow = 0x100;
constexpr int kHtmlImageSoftShadow = 0x200;
constexpr int kHtmlImageInvert = 0x8000;

constexpr COLORREF kHtmlDefaultMaskColor = 0xFF00FF;

struct HtmlImageAttributes {
  int index = 0;             // "index": cell of a strip or image-list entry
  int resourceId = 0;        // "idres": resource of the program
  int moduleResourceId = 0;  // "iddll": resource of the module named by srcdll
  uint64_t handle = 0;       // "handle": a live icon or bitmap handle, drawn and not freed
  int cellWidth = 0;         // "cx", "cy": cell size of a strip
  int cellHeight = 0;
  int width = 0;             // "width", "height": drawn size, or a percentage
  int height = 0;
  bool widthIsPercent = false;
  bool heightIsPercent = false;
  int normalStyle = 0;       // "style" (both), "hotstyle" (hot only)
  int hotStyle = 0;
  bool useMask = false;      // set by "mask"
  COLORREF maskColor = kHtmlDefaultMaskColor;
  std::string file;          // "file", as written
  std::string module;        // "srcdll"

  // The defaults of a picture tag: icon the system icon size; bmp and png 100 %; ilst
  // entry 0 with a system-icon-sized cell drawn at 100 %.
  static HtmlImageAttributes Defaults(HtmlTagKind kind);
  bool HasShadow() const { return ((normalStyle | hotStyle) & (kHtmlImageHardShadow | kHtmlImageSoftShadow)) != 0; }
};

// What an hr tag says: its width (a percentage of the layout width, or pixels), its
// thickness and its colour.
struct HtmlRuleAttributes {
  int width = 100;
  bool widthIsPercent = true;
  int size = 1;
  COLORREF color = 0;
};
