// The drawing layer as the rest of the program sees it.
//
// CImageCanvas owns one CImageDrawable, attaches an existing picture as its surface
// and forwards colours, brushes, a pen width, rounded rectangles, paths, rectangle
// fills and picture drawing to it. CBrushHolder holds one reference to a fill brush
// that the caller fills with a solid colour or a picture pattern and hands to the
// canvas; the drawable keeps a reference of its own, so the holder may go first.
//
// Calling order: construct; AttachImage; set brushes, opacity and pen; draw;
// DetachImage. Brushes, opacity and pen width survive DetachImage.
//
// Colours are 0xAABBGGRR (red in the low byte, alpha on top, 255 opaque).
#pragma once

#include "imaging/core/RasterImage.h"
#include "imaging/core/RowOperation.h"
#include "imaging/draw/FillBrush.h"
#include "imaging/draw/ImageDrawable.h"
#include "imaging/filters/Geometry.h"
#include "imaging/draw/VectorPath.h"

class CBrushHolder {
 public:
  CBrushHolder() = default;
  ~CBrushHolder() { Release(); }
  CBrushHolder(const CBrushHolder&) = delete;
  CBrushHolder& operator=(const CBrushHolder&) = delete;

  void Release();
  // Releases the old brush, then holds the new one with a reference of its own.
  bool Attach(CFillBrush* brush);
  bool SetSolidColor(DWORD color);
  // Pattern brush; `copy` keeps a copy of the pattern instead of sharing its pixels.
  bool SetImageBrush(const CRasterImage& pattern, bool copy, const double* matrix, int interpolation, int edgeMode,
                     DWORD background);
  CFillBrush* Get() const { return m_brush; }

 private:
  // Attaches a brush fresh from a factory and drops the factory's reference.
  bool AttachCreated(CFillBrush* brush);

  CFillBrush* m_brush = nullptr;
};

class CImageCanvas {
 public:
  explicit CImageCanvas(int pixelFormat);
  ~CImageCanvas();
  CImageCanvas(const CImageCanvas&) = delete;
  CImageCanvas& operator=(const CImageCanvas&) = delete;

  // False when the drawable could not be made; every operation then fails or does
  // nothing.
  bool IsReady() const { return m_drawable != nullptr; }
  CImageDrawable* GetDrawable() const { return m_drawable; }

  // 0, or 101 when the picture cannot be shared / nothing is attached.
  int AttachImage(CRasterImage& image);
  int DetachImage();
  // colour 0x00BBGGRR; the alpha byte is forced to 255.
  bool SetStrokeColor(DWORD color);
  bool SetFillBrush(const CBrushHolder& holder);
  bool SetFillOpacity(BYTE opacity);
  double SetPenWidth(double width, bool devicePixels);
  void FillRect(const RECT* rect);
  void FillAll() { FillRect(nullptr); }
  bool FillPath(const CVectorPathRef& path);
  bool StrokePath(const CVectorPathRef& path);
  // Fills, then (only when the fill succeeded) strokes, a rounded rectangle.
  bool DrawRoundRect(double left, double top, double right, double bottom, double rx, double ry);
  // The whole source mapped onto the destination: 0, 102, or the code of a failed
  // resize or picture creation.
  int DrawImage(CRasterImage& source, const DoubleRect& destination, int resampling, int edgeMode,
                CRowOperation* operation);

 private:
  template <typename Draw>
  bool WithPath(const CVectorPathRef& path, Draw draw);

  CImageDrawable* m_drawable;
};
