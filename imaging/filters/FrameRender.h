// Frame rendering: the pixel work behind the frame command.
//
// Two shape renderers compute, for a rectangle with rounded corners and a band of
// width B along its edge, the antialiased coverage of the band and a relief height
// per pixel:
//   RenderArtisticFrame  a band lying outside the picture: band coverage, a ridge
//                        (0 at both edges, 255 on the middle line) and the inner alpha
//                        (255 on the picture's side of the middle line, else 0)
//   RenderBevelFrame     the rounded outline's coverage and a slope that is 255 inside
//                        the inner rectangle and falls to 0 at the outer edge
// The three pictures must present 8-bit grey (a grey picture or a one-byte channel
// view) and have the first one's size; anything else answers 101. A band wider than
// half the smaller side is narrowed to it, and a negative roundness counts as 0.
//
// The colour work: TintTexture gives a texture the frame colour's hue while keeping
// its own light and dark (in YIQ); ApplyTextureOpacity presses a texture's light and
// dark into a relief. (Tiling a texture over a picture is FillWithTexture, which
// paints through the drawing library: imaging/draw/TextureFill.h.)
//
// Colours are COLORREF 0x00BBGGRR. Everything runs on the caller's thread.
#pragma once

#include "platform/afx/errorresult.h"
#include "platform/base/wintypes.h"

class CProgressTracker;
class CRasterImage;

// Y = (77 r + 151 g + 28 b) >> 8, I = (154 r - 69 g - 84 b) >> 8,
// Q = (54 r - 133 g + 79 b) >> 8; only the low byte of each argument is used.
void RgbToYiq(int red, int green, int blue, int* y, int* i, int* q);
// The inverse, each channel clamped to 0..255.
void YiqToRgb(int y, int i, int q, BYTE* red, BYTE* green, BYTE* blue);

// The coverage of a pixel whose centre lies x and y past the edges of a shape
// (negative: inside). 255 deep inside, 0 outside, one antialiased pixel between.
BYTE PixelCoverage255(double x, double y);
// The same on a scale of 128: on a straight edge the outermost pixel of a shape gets
// at most 128 and the pixel inside it 255.
BYTE PixelCoverage128(double x, double y);

// 0, 100 when the tracker cancels (rows already done stay written), 101 for pictures
// that are not grey or not all of one size. Row access failures are raised.
CErrorResult RenderArtisticFrame(CProgressTracker* parent, CRasterImage& frameAlpha, CRasterImage& heights,
                                 CRasterImage& innerAlpha, int bandWidth, int roundness);
// Both outline pictures receive the same values.
CErrorResult RenderBevelFrame(CProgressTracker* parent, CRasterImage& outline, CRasterImage& heights,
                              CRasterImage& secondOutline, int bandWidth, int roundness);

// With `keepColour` the destination becomes the texture as RGB 24 or ARGB (shared or
// converted; other formats leave it as it was). Otherwise the destination is a new
// RGB 24 picture (ARGB with the texture's alpha when the texture has alpha) whose
// pixels have the colour's hue and the colour's brightness varied as the texture's
// brightness varies around its mean. Failures of the picture calls are raised; a
// texture without pixels is raised as 101.
void TintTexture(CRasterImage& destination, CRasterImage& texture, COLORREF color, bool keepColour);

// Raises or sinks every height by the source's brightness around its mean, in
// proportion to the height and to `strength` (clamped to 0..1). Grey, grey-alpha,
// RGB, ARGB and indexed sources; others change nothing. Only the area both pictures
// cover is changed. 0, or 101 when the heights are not presented as 8-bit grey.
CErrorResult ApplyTextureOpacity(CRasterImage& heights, CRasterImage& source, double strength);
