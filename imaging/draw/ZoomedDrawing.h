// Pictures drawn for the screen at a zoom factor, and a picture laid over a bitmap.
//
//   DrawZoomedImage           nearest-neighbour scaling of the visible part of a
//                             picture without alpha, in fixed point (zoom x 10000)
//   DrawZoomedImageOnChecker  the same for ARGB and grey-plus-alpha pictures, composed
//                             over a checkerboard into RGB
//   DrawImageBlended          blends a picture with an opacity and a blend mode onto
//                             the bitmap selected in a device context and draws the
//                             result into that context
//
// The zoomed functions work in zoomed coordinates: the source rectangle is in picture
// pixels, the visible area and the output offset in zoomed pixels. The output picture
// covers only the visible part of the zoomed source; the offset says where it goes.
#pragma once

#include "imaging/core/RasterImage.h"
#include "platform/base/wintypes.h"

// Checkerboard of the zoom view: cells of 10 pixels in white and this colour.
constexpr int kZoomCheckerCell = 10;
constexpr COLORREF kZoomCheckerColor = 0x00C3CDD0;  // RGB(208, 205, 195)

// False when the zoomed source misses the visible area, the zoom is not positive, or
// the picture has no pixels or cannot be read.
bool DrawZoomedImage(CRasterImage& image, const RECT& source, const RECT& visible, double zoom,
                     CRasterImage* output, POINT* offset);
// Also false for a picture that is neither ARGB (format 3) nor grey plus alpha.
// A cell whose column plus row number is even shows colour2, an odd one colour1
// (colours 0x00BBGGRR).
bool DrawZoomedImageOnChecker(CRasterImage& image, const RECT& source, const RECT& visible, double zoom,
                              CRasterImage* output, POINT* offset, int cellSize, COLORREF color1,
                              COLORREF color2);
// The bitmap selected in `dc` becomes a picture; `image` is blended onto its part at
// (x, y) with `opacity` (0..255) in `blendMode`, and the whole bitmap is drawn into
// `dc` at (destinationX, destinationY). 0, or the code of the failing step (101 for a
// missing picture or a rectangle outside the bitmap).
int DrawImageBlended(HDC dc, HBITMAP bitmap, CRasterImage& image, int opacity, int blendMode, int x, int y,
                     int destinationX, int destinationY);
