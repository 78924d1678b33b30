// Whole-image conversions: to grey, from an all-grey palette to a grey format, and
// from premultiplied back to straight colour.
#pragma once

#include "platform/afx/errorresult.h"

class CProgressTracker;
class CRasterImage;

// The destination becomes a grey picture of the source: grey sources are copied;
// colour pixels become (30 red + 59 green + 11 blue) / 100 as grey 8 bits, or grey
// with alpha when the source has alpha; indexed sources take the grey of their
// palette entries (1- and 4-bit indices widened to 8 bits). 101 for a source without
// pixels, 102 when memory runs out, 100 when cancelled through a tracker nested on
// `parent` (may be null); on failure the destination is empty.
CErrorResult ConvertImageToGrey(CProgressTracker* parent, const CRasterImage& source, CRasterImage* destination);

// An 8-bit indexed image (with or without alpha) whose palette holds only greys
// becomes grey 8 bits (or grey with alpha): the indices are replaced by the greys
// they stood for. False, with nothing changed, for a palette with any colour, other
// formats and images without pixels; grey images answer true as they are.
bool NormaliseGreyPalette(CRasterImage* image);

// Divides the colour of every stored pixel of a grey-alpha or ARGB image by its alpha,
// in place. False for other formats and images without pixels.
bool UnpremultiplyImage(CRasterImage* image);
