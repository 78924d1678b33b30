/*
 * Forwards drawing calls to one heap-allocated drawable and keeps the reference counts of brushes,
 * paths and path iterators balanced around those calls. Every canvas operation tests the drawable
 * first, so a canvas that could not make one answers false, an error code or zero, or does
 * nothing. Path drawing goes through WithPath, which makes an iterator for a single draw and
 * releases it afterwards.
 */
#include "imaging/draw/DrawingFacade.h"

#include "platform/afx/errorresult.h"
#include "imaging/draw/PathSource.h"

void CBrushHolder::Release() {
  if (m_brush) m_brush->Release();
  // Cleared so that a later Release, such as the destructor's, does not drop the same reference
  // twice.
  m_brush = nullptr;
}

bool CBrushHolder::Attach(CFillBrush* brush) {
  Release();
  m_brush = brush;
  if (m_brush) m_brush->AddRef();
  return m_brush != nullptr;
}

bool CBrushHolder::AttachCreated(CFillBrush* brush) {
  // A factory brush arrives with a count of 1; Attach raises it to 2 and the release below brings
  // it back to 1, held by this holder alone. A null brush still drops the old one and answers
  // false.
  const bool held = Attach(brush);
  if (brush) brush->Release();
  return held;
}

bool CBrushHolder::SetSolidColor(DWORD color) { return AttachCreated(CFillBrush::CreateSolid(color)); }

bool CBrushHolder::SetImageBrush(const CRasterImage& pattern, bool copy, const double* matrix, int interpolation,
                                 int edgeMode, DWORD background) {
  const SamplingOptions options{interpolation, edgeMode, background, 0};
  return AttachCreated(CFillBrush::CreateFromImage(pattern, copy, matrix, &options));
}

CImageCanvas::CImageCanvas(int pixelFormat) : m_drawable(CImageDrawable::Create(pixelFormat)) {}

CImageCanvas::~CImageCanvas() { delete m_drawable; }

int CImageCanvas::AttachImage(CRasterImage& image) {
  return m_drawable ? m_drawable->AttachImage(image) : ME_BAD_ARGUMENT;
}

int CImageCanvas::DetachImage() { return m_drawable ? m_drawable->DetachImage() : ME_BAD_ARGUMENT; }

bool CImageCanvas::SetStrokeColor(DWORD color) {
  if (!m_drawable) return false;
  // The OR makes every colour opaque: 0x000000FF becomes 0xFF0000FF, solid red.
  CFillBrush* brush = CFillBrush::CreateSolid(color | 0xFF000000u);
  if (!brush) {
    m_drawable->SetStrokeBrush(nullptr);
    return true;
  }
  m_drawable->SetStrokeBrush(brush);
  // Drops the creator's reference; the drawable goes on painting with its own.
  brush->Release();
  return true;
}

bool CImageCanvas::SetFillBrush(const CBrushHolder& holder) {
  return m_drawable && m_drawable->SetFillBrush(holder.Get());
}

bool CImageCanvas::SetFillOpacity(BYTE opacity) { return m_drawable && m_drawable->SetFillOpacity(opacity); }

double CImageCanvas::SetPenWidth(double width, bool devicePixels) {
  return m_drawable ? m_drawable->SetPenWidth(width, devicePixels ? 1 : 0) : 0.0;
}

void CImageCanvas::FillRect(const RECT* rect) {
  if (m_drawable) m_drawable->FillRect(rect);
}

template <typename Draw>
bool CImageCanvas::WithPath(const CVectorPathRef& path, Draw draw) {
  if (!m_drawable) return false;
  CPathSource* iterator = CPathIterator::Create(path.Get());
  if (!iterator) return false;
  const bool ok = draw(iterator);
  // Released whether or not the draw succeeded, so draw must not keep the pointer.
  ReleasePathSource(iterator);
  return ok;
}

bool CImageCanvas::FillPath(const CVectorPathRef& path) {
  return WithPath(path, [this](CPathSource* source) { return m_drawable->FillPath(source, nullptr); });
}

bool CImageCanvas::StrokePath(const CVectorPathRef& path) {
  return WithPath(path, [this](CPathSource* source) { return m_drawable->StrokePath(source, nullptr); });
}

bool CImageCanvas::DrawRoundRect(double left, double top, double right, double bottom, double rx, double ry) {
  CVectorPath* created = CreateRoundRectPath(left, top, right, bottom, rx, ry);
  if (!created) return false;
  const CVectorPathRef path(created);
  // path keeps the outline alive from here on, so the creator's reference can go before either
  // draw.
  created->Release();
  return FillPath(path) && StrokePath(path);
}

int CImageCanvas::DrawImage(CRasterImage& source, const DoubleRect& destination, int resampling, int edgeMode,
                            CRowOperation* operation) {
  return m_drawable ? m_drawable->DrawImage(source, destination, resampling, edgeMode, operation) : ME_BAD_ARGUMENT;
}
