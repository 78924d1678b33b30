/*
 * Ties drawing-object handles to C++ objects through a per-thread handle map. Each creating method
 * passes the new handle from the global function of the same purpose to Attach, which records the
 * object as the handle's permanent one. FromHandle finds that object again or makes a temporary
 * that only borrows the handle. Destruction runs DeleteObject, which unbinds the handle through
 * Detach before deleting it; temporaries have their handle cleared first, so destroying them
 * leaves the drawing object alive.
 */
#include "platform/afx/gdiobj.h"

#include "platform/afx/dc.h"
#include "platform/afx/handlemap.h"
#include "platform/resources/resources.h"
#include "platform/user/resimages.h"

// Only the base class is DYNCREATE, so it alone can be created through its runtime class; the
// kinds carry type information only.
IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

namespace {

// A temporary object of the handle's own kind.
CGdiObject* MakeTemporary(HGDIOBJ handle) {
  // The class chosen here decides which typed FromHandle calls succeed for the handle. One that
  // matches no kind still gets a plain CGdiObject, so the result is not null.
  CGdiObject* object;
  if (gk::gdi::LookupAs<gk::gdi::Bitmap>(handle)) {
    object = new CBitmap;
  } else if (gk::gdi::LookupAs<gk::gdi::Palette>(handle)) {
    object = new CPalette;
  } else if (gk::gdi::LookupFont(handle)) {
    object = new CFont;
  } else if (gk::gdi::LookupAs<gk::gdi::Pen>(handle)) {
    object = new CPen;
  } else if (gk::gdi::LookupAs<gk::gdi::Brush>(handle)) {
    object = new CBrush;
  } else if (gk::gdi::LookupAs<gk::gdi::RegionObject>(handle)) {
    object = new CRgn;
  } else {
    object = new CGdiObject;
  }
  // Set directly instead of through Attach, which would enter the temporary in the map as the
  // handle's permanent owner.
  object->m_hObject = handle;
  return object;
}

void ReleaseTemporary(CGdiObject* object) {
  // Without this the destructor would call DeleteObject on a handle the temporary does not own.
  object->m_hObject = nullptr;
  delete object;
}

// The two functions are stored when the thread's map is first made; later calls return that same
// map.
gk::afx::HandleMap<CGdiObject, HGDIOBJ>& Map() {
  return gk::afx::ThreadHandleMap<CGdiObject, HGDIOBJ>(MakeTemporary, ReleaseTemporary);
}

template <class T>
T* FromHandleAs(HGDIOBJ handle) {
  // Null when the object is of another class: CPen::FromHandle on a brush's handle gives null, as
  // it does for a pen attached to a plain CGdiObject.
  return dynamic_cast<T*>(CGdiObject::FromHandle(handle));
}

}  // namespace

namespace gk::afx {

size_t TemporaryGdiObjectCount() { return Map().TemporaryCount(); }

}  // namespace gk::afx

// For a static object destroyed after its thread's map, Detach meets the inert map, which still
// hands back the handle, so it is deleted all the same.
CGdiObject::~CGdiObject() { DeleteObject(); }

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) { return Map().FromHandle(object); }
CGdiObject* CGdiObject::FromHandlePermanent(HGDIOBJ object) { return Map().LookupPermanent(object); }
// Affects the calling thread only; pointers that FromHandle gave out for unattached handles are
// invalid afterwards.
void CGdiObject::DeleteTempMap() { Map().DeleteTemporaries(); }

// Bind refuses a null handle, so a failed global create call comes out as FALSE without a check in
// each creating method. It also refuses when m_hObject is set: call DeleteObject or Detach before
// reusing an object.
BOOL CGdiObject::Attach(HGDIOBJ object) { return Map().Bind(m_hObject, object, this); }
// The caller owns the returned handle from here on; null when there was none.
HGDIOBJ CGdiObject::Detach() { return Map().Unbind(m_hObject, this); }

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  // Detaching first clears m_hObject and the map entry, so neither refers to the handle once it is
  // gone.
  return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int size, LPVOID buffer) const { return ::GetObject(m_hObject, size, buffer); }

// Refused when this thread has already attached the same stock handle to another object.
BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)); }

CPen* CPen::FromHandle(HPEN pen) { return FromHandleAs<CPen>(pen); }
CBrush* CBrush::FromHandle(HBRUSH brush) { return FromHandleAs<CBrush>(brush); }
CFont* CFont::FromHandle(HFONT font) { return FromHandleAs<CFont>(font); }
CBitmap* CBitmap::FromHandle(HBITMAP bitmap) { return FromHandleAs<CBitmap>(bitmap); }
CPalette* CPalette::FromHandle(HPALETTE palette) { return FromHandleAs<CPalette>(palette); }
CRgn* CRgn::FromHandle(HRGN region) { return FromHandleAs<CRgn>(region); }

BOOL CFont::CreateFontIndirect(const LOGFONT* logFont) { return Attach(::CreateFontIndirect(logFont)); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCTSTR faceName) {
  return Attach(::CreateFont(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                             outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
}

int CFont::GetLogFont(LOGFONT* logFont) const { return GetObject(sizeof(LOGFONT), logFont); }

// MAKEINTRESOURCE carries the number in the pointer argument, so both overloads end in the same
// global function and search the same module.
BOOL CBitmap::LoadBitmap(UINT id) { return Attach(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id))); }
BOOL CBitmap::LoadBitmap(LPCTSTR name) { return Attach(::LoadBitmap(AfxGetResourceHandle(), name)); }

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  // A null `dc` is passed on as a null context handle instead of being dereferenced.
  return Attach(::CreateCompatibleBitmap(dc != nullptr ? dc->m_hDC : nullptr, width, height));
}

int CBitmap::GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }

BOOL CPalette::CreatePalette(const LOGPALETTE* logPalette) { return Attach(::CreatePalette(logPalette)); }

BOOL CPen::CreatePen(int style, int width, COLORREF colour) { return Attach(::CreatePen(style, width, colour)); }
BOOL CPen::CreatePenIndirect(const LOGPEN* logPen) { return Attach(::CreatePenIndirect(logPen)); }
int CPen::GetLogPen(LOGPEN* logPen) const { return GetObject(sizeof(LOGPEN), logPen); }

BOOL CBrush::CreateSolidBrush(COLORREF colour) { return Attach(::CreateSolidBrush(colour)); }
BOOL CBrush::CreateHatchBrush(int hatch, COLORREF colour) { return Attach(::CreateHatchBrush(hatch, colour)); }
BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
  // The bitmap object keeps its own handle; only the new brush is attached here.
  return Attach(::CreatePatternBrush(bitmap != nullptr ? static_cast<HBITMAP>(bitmap->m_hObject) : nullptr));
}
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* logBrush) { return Attach(::CreateBrushIndirect(logBrush)); }
BOOL CBrush::CreateSysColorBrush(int index) { return Attach(::GetSysColorBrush(index)); }
int CBrush::GetLogBrush(LOGBRUSH* logBrush) const { return GetObject(sizeof(LOGBRUSH), logBrush); }

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
  return Attach(::CreateRectRgn(left, top, right, bottom));
}
BOOL CRgn::CreateRectRgnIndirect(LPCRECT rect) { return Attach(::CreateRectRgnIndirect(rect)); }
BOOL CRgn::CreateRoundRectRgn(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
  return Attach(::CreateRoundRectRgn(left, top, right, bottom, cornerWidth, cornerHeight));
}
BOOL CRgn::CreateEllipticRgn(int left, int top, int right, int bottom) {
  return Attach(::CreateEllipticRgn(left, top, right, bottom));
}
BOOL CRgn::CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  return Attach(::CreatePolygonRgn(points, count, fillMode));
}
BOOL CRgn::SetRectRgn(int left, int top, int right, int bottom) {
  // Changes the region already held and attaches nothing, so a creating method must have succeeded
  // before.
  return ::SetRectRgn(*this, left, top, right, bottom);
}
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
  // The result goes into this object's existing region, which must have been created first. A null
  // source is allowed through because RGN_COPY uses only `a`.
  return ::CombineRgn(*this, a != nullptr ? static_cast<HRGN>(*a) : nullptr, b != nullptr ? static_cast<HRGN>(*b) : nullptr,
                      mode);
}
int CRgn::OffsetRgn(int dx, int dy) { return ::OffsetRgn(*this, dx, dy); }
int CRgn::GetRgnBox(LPRECT box) const { return ::GetRgnBox(*this, box); }
BOOL CRgn::PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
BOOL CRgn::RectInRegion(LPCRECT rect) const { return ::RectInRegion(*this, rect); }
