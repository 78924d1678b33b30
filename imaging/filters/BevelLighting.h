// Bevel lighting: gives a picture a raised, lit look. An 8-bit height map describes
// the relief; a light from a given direction shades each pixel by the slope of the
// relief under it, and a glossy highlight is added on top.
//
// Two lighting models, chosen by the picture's format:
//   grey (formats 0 and 1)   lights the grey value with the luminance of the light's
//                            colour, scaled by `depth`; the light's height is its own
//                            elevation.
//   colour (formats 2 and 3) lights blue, green and red with the matching bytes of the
//                            light's colour; the light's vertical component is fixed
//                            at 256 and `scale` multiplies the relief's slopes.
// Pixels whose alpha is 0 (formats 1 and 3) are not lit and alpha is never written.
//
// The height map is grey and is one pixel larger than the picture on every side: the
// picture's pixel (x, y) sits at (x + 1, y + 1) of the map, and its slope is taken from
// the 3 x 3 map pixels around that point (the bottom row repeats the map's last row).
//
// Not here: building the height map (the frame renderers do that) and the blending of
// the lit picture into a frame.
#pragma once

#include <cstdint>

#include "platform/afx/errorresult.h"
#include "platform/base/wintypes.h"

class CProgressTracker;
class CRasterImage;

// Light and relief settings; the constructor sets the defaults.
struct CBevelParameters {
  CBevelParameters();

  int32_t azimuth;          // light direction in the picture plane, degrees (315)
  int32_t elevation;        // light height above the plane, degrees (30)
  COLORREF highlightColor;  // colour of the light, 0x00BBGGRR (white)
  int32_t depth;            // strength of the grey model (50)
  int32_t brightness;       // percent change of the picture's own values before lighting (0)
  int32_t softness;         // flattens the relief: the normal's height is 1530 / softness (20)
  int32_t gloss;            // sharpness of the highlight, 0..100, clamped (0)
  int32_t reserved;         // unused (0)
  double scale;             // multiplies the relief's slopes in the colour model (1.0)
};

// The highlight curve of a gloss: 256 entries, i -> round(pow(i / 256, 0.8 gloss) x 255.9),
// every entry 256 for gloss 0. The gloss is clamped to 0..100. Each gloss has its own
// table, made once for the process and never changed, so lightings with different
// glosses may run on several threads at once.
const int* GetGlossTable(int gloss);

// Lights the pixels of `rect` (the whole picture when null; clipped to the picture)
// from `picture` into `destination`, which must have the picture's presented format
// and size; pixels not lit keep the destination's values. Pixels less than `border`
// from the picture's edge are lit as flat. `mask` (8 bits per pixel, covering the
// rectangle, or null) blends the lit value with the picture's own: 0 leaves the
// destination pixel alone, 255 writes the lit value.
//
// The height map must be grey (format 0), at least rect.right + 2 pixels wide and
// rect.bottom + 1 high (the frame command's maps are two larger than the picture).
//
// Results: 0; 101 for a picture not of format 0..3, a height map that is not grey or
// too small, a mask that is not 8-bit or too small, a destination of another format
// or size, or softness 0; 100 when the tracker cancels (the rows before are lit, and
// every row taken is handed back). The tracker may be null.
CErrorResult ApplyBevel(CProgressTracker* tracker, const CBevelParameters& parameters, CRasterImage& picture,
                        CRasterImage& heightMap, CRasterImage* mask, CRasterImage& destination, int border,
                        const RECT* rect);
