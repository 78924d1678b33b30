// One-pixel scan conversion: the thin region modes walk each segment pixel by pixel
// instead of sampling it.
//
//   mode 3 (hairline): every walked pixel becomes a lone-pixel crossing (code 2),
//     each pixel once, painted with full coverage by FillHairline;
//   mode 2 (thin area): the outline's left and right pixels in each row are kept
//     with the vertical direction the outline runs there, so the aliased fill paints
//     the area with its outline pixels included.
//
// A segment's pixels are (rint(x - 0.49999), rint(y - 0.49999)); the longer axis is
// stepped one pixel at a time. Segments reaching far outside the table are clipped
// first, so the walk costs no more than the table's size.
#pragma once

#include <vector>

#include "imaging/draw/CoverageRegion.h"
#include "imaging/filters/Geometry.h"

// Walks the figures (points in the table's sample units, each figure a polyline) into
// a table whose mode is 2 or 3.
void WalkThinFigures(CEdgeTable* table, const std::vector<std::vector<DoublePoint>>& figures);

// Paints a mode-3 table: each lone-pixel crossing inside the table is one pixel; any
// other crossings pair up by winding into spans with both end pixels. Coverage 255.
void FillHairline(const CEdgeTable& table, CSpanSink& sink);
