// CHtmlDrawManager: what the HTML drawer paints with besides text. It fills rectangles
// with the background effects (solid, gradients, and textures rendered one byte per
// pixel through a 256-entry palette with noise from the process-wide gk_rand
// sequence), draws bitmaps and icons with image styles, a transparent colour and a
// drop shadow, tiles background pictures, and draws the borders of tables and rules.
//
// Everything is drawn into the caller's device context; the manager keeps only its
// palette bitmap between calls. Given handles (pictures, silhouettes, contexts) stay
// the caller's. A call that cannot make what it needs draws nothing.
//
// Sizes: an empty rectangle draws nothing. Effects never divide by a side of the
// rectangle or by a quantity made from one that can be zero: a texture too small for
// a part of its pattern leaves that part out, a side beyond the random range
// (GK_RAND_MAX) scales the random positions instead of dividing by zero, and a
// texture of more than kMaxTexturePixels pixels is filled with the start colour
// instead. Pictures, silhouettes and shadows larger than kMaxPicturePixels are not
// drawn.
//
// Pixel words of 32-bit pictures are 0x00RRGGBB; colours given as COLORREF
// (0x00BBGGRR) are turned into that order before they meet pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/HtmlStyle.h"
#include "controls/PaletteDib.h"
#include "platform/base/wintypes.h"

// Background effect numbers (backEffect of HtmlStyle; -1 and 0 are there).
constexpr int kHtmlEffectHGradient = 1;
constexpr int kHtmlEffectVGradient = 2;
constexpr int kHtmlEffectHCGradient = 3;
constexpr int kHtmlEffectVCGradient = 4;
constexpr int kHtmlEffect3HGradient = 5;
constexpr int kHtmlEffect3VGradient = 6;
constexpr int kHtmlEffectNoise = 7;
constexpr int kHtmlEffectDiagShade = 8;
constexpr int kHtmlEffectHShade = 9;
constexpr int kHtmlEffectVShade = 10;
constexpr int kHtmlEffectHBump = 11;
constexpr int kHtmlEffectVBump = 12;
constexpr int kHtmlEffectSoftBump = 13;
constexpr int kHtmlEffectHardBump = 14;
constexpr int kHtmlEffectMetal = 15;

// The granularity and tint the drawer fills cells with.
constexpr int kHtmlEffectGranularity = 5;
constexpr int kHtmlEffectTint = 0;

class CHtmlDrawManager {
 public:
  static constexpr int64_t kMaxTexturePixels = int64_t{1} << 24;
  static constexpr int64_t kMaxPicturePixels = int64_t{1} << 24;
  // Gradients are drawn as this many solid bands.
  static constexpr int kGradientBands = 64;
  // Borders and rules are drawn at most this many pixels wide.
  static constexpr int kMaxPenWidth = 1000;
  // Granularity (the noise amplitude) is taken between 0 and this.
  static constexpr int kMaxGranularity = 127;

  CHtmlDrawManager() = default;
  CHtmlDrawManager(const CHtmlDrawManager&) = delete;
  CHtmlDrawManager& operator=(const CHtmlDrawManager&) = delete;

  // --- backgrounds ------------------------------------------------------------------
  // Fills `rect` with effect `effect` (-1 draws nothing; 0 and unknown numbers a solid
  // start colour; 1..6 gradients; 7..15 textures copied to the top-left corner).
  void FillEffect(HDC dc, int effect, const RECT& rect, COLORREF startColor, COLORREF midColor,
                  COLORREF endColor, int granularity, int tint);
  // 64 bands from `fromColor` toward `toColor` (the last band one step short of it),
  // left to right when `horizontal`, else top to bottom.
  static void FillGradient(HDC dc, int left, int top, int right, int bottom, COLORREF fromColor, COLORREF toColor,
                           bool horizontal);
  // Renders texture `effect` (7..15) of width x height into the palette bitmap; false
  // (palette bitmap freed) for an empty or too large size or another effect.
  bool FillTextureEffect(int width, int height, int effect, int granularity, int tint, COLORREF startColor,
                         COLORREF midColor, COLORREF endColor);
  CPaletteDib& GetPaletteDib() { return m_dib; }

  // --- pictures ------------------------------------------------------------------------
  // Draws `bitmap` stretched to width x height at (x, y) with the image style bits of
  // HtmlImageAttributes.h; with `useMask` its pixels of `maskColor` show the
  // background. With `shadowRoom` (the normal or the hot style has a shadow): a style
  // with a shadow bit draws the shadow at the offset under the picture, a style without
  // one draws the picture itself at the offset.
  static void DrawBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, bool useMask,
                         COLORREF maskColor, int style, bool shadowRoom, int shadowX, int shadowY, int blurX,
                         int blurY, COLORREF shadowColor);
  // The same for an icon (its own mask gives the transparent pixels); a monochrome icon
  // is drawn as it is, without style or shadow.
  static void DrawIcon(HDC dc, int x, int y, int width, int height, HICON icon, int style, bool shadowRoom,
                       int shadowX, int shadowY, int blurX, int blurY, COLORREF shadowColor);
  // Darkens width x height of `dc` at (x, y) by the first byte of the silhouette's
  // pixels (255 leaves the background, 0 makes it black); `soft` blurs the silhouette
  // over a blurX x blurY window first (even sizes grow by one).
  static void DrawShadow(HDC dc, int x, int y, int width, int height, HBITMAP silhouette, bool soft, int blurX,
                         int blurY);
  // A new 32-bit DIB section of width x height holding the bitmap's top-left corner with
  // the style applied: masked pixels 0, else grey, darker (0.75), lighter (0.25) and
  // filled with `fillColor` as the bits say; then 0x8000 inverts every pixel. Null when
  // it cannot be made.
  static HBITMAP CreateStyledBitmap(HBITMAP bitmap, int width, int height, int style, bool useMask,
                                    COLORREF maskColor, COLORREF fillColor);
  // A new icon of width x height stretched from `icon`; null when it cannot be made.
  static HICON StretchIcon(HICON icon, int width, int height);
  // The icon's size (0 x 0 when it cannot be read) and the bitmap's (0 x 0 for an empty
  // handle or one that is not a bitmap).
  static SIZE GetIconSize(HICON icon);
  static SIZE GetBitmapSize(HBITMAP bitmap);
  // Covers width x height at (x, y) with copies of the tile at (sourceX, sourceY) of
  // `sourceDc`, the last row and column cut at the area's edges. Only the tiles that
  // reach the context's clip box are drawn.
  static void TileBitmap(HDC dc, int x, int y, int width, int height, HDC sourceDc, int sourceX, int sourceY,
                         int tileWidth, int tileHeight);

  // --- borders ---------------------------------------------------------------------------
  // Border styles of HtmlStyle.h (0 none, 2 dashed, 3 dotted, 4 dash-dot, 5 dash-dot-dot,
  // 6 double, any other solid). The light colour draws the left and top edges, the dark
  // one the right and bottom; pens are centred on the rectangle shrunk by half the width.
  // Widths above kMaxPenWidth are taken as kMaxPenWidth.
  static void DrawRectangle(HDC dc, const RECT& rect, COLORREF lightColor, COLORREF darkColor, int style,
                            int penWidth);
  static void DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF color, int style, int penWidth);

  // --- single pixels (0x00RRGGBB words) ---------------------------------------------------------
  static DWORD GrayColor(DWORD pixel);
  // Each channel times factor, for 0 <= factor < 1; otherwise the pixel unchanged.
  static DWORD DarkenColor(DWORD pixel, double factor);
  // Each channel times (1 + factor), at most 255, for 0 < factor <= 1; otherwise unchanged.
  static DWORD LightenColor(DWORD pixel, double factor);
  static DWORD InvertColor(DWORD pixel);
  // A COLORREF as a pixel word.
  static DWORD ColorToPixel(COLORREF color);

  // The average of `values` (width x height bytes, rows top-down) over the
  // windowX x windowY window centred on each byte (both sizes odd and at least 1),
  // bytes outside counting as 255; running sums over rows, then over columns.
  static std::vector<BYTE> BlurMask(const std::vector<BYTE>& values, int width, int height, int windowX,
                                    int windowY);

 private:
  CPaletteDib m_dib;
};
