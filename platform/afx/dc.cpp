/*
 * Wraps a device context in CDC and forwards nearly every member to the GDI call of the same name
 * on m_hDC, turning wrapper pointers into raw handles on the way in and old handles into wrapper
 * objects on the way out. A handle map ties HDCs to their objects: Attach binds, Detach unbinds,
 * and FromHandle answers through it, with temporary objects that own nothing. A plain CDC deletes
 * its context when destroyed. The window and paint classes acquire theirs in the constructor and
 * must detach it in their own destructor, before the CDC destructor runs, because such contexts
 * are released rather than deleted.
 */
#include "platform/afx/dc.h"

#include "platform/afx/handlemap.h"
#include "platform/afx/wnd.h"

// Only CDC can be created through its runtime class; the derived classes take a window in their
// constructors, so they get type information alone.
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

namespace {

// Sets the handles directly instead of calling Attach, so making a temporary does not itself bind
// the object as the owner of the handle.
CDC* MakeTemporary(HDC dc) {
  auto* object = new CDC;
  object->m_hDC = object->m_hAttribDC = dc;
  return object;
}

// Both handles are cleared before the delete because ~CDC deletes any context still held, and a
// temporary only borrows one that belongs to somebody else.
void ReleaseTemporary(CDC* object) {
  object->m_hDC = object->m_hAttribDC = nullptr;
  delete object;
}

// Every map access in this code comes through here, so temporaries are always made and released by
// the pair above.
gk::afx::HandleMap<CDC, HDC>& Map() {
  return gk::afx::ThreadHandleMap<CDC, HDC>(MakeTemporary, ReleaseTemporary);
}

// A null wrapper becomes a null handle, which lets callers pass nullptr where GDI accepts no
// object, such as the source of a BitBlt whose raster operation reads none.
HDC HandleOf(const CDC* dc) { return dc != nullptr ? dc->m_hDC : nullptr; }
HGDIOBJ HandleOf(const CGdiObject* object) { return object != nullptr ? object->m_hObject : nullptr; }

}  // namespace

namespace gk::afx {

size_t TemporaryDcCount() { return Map().TemporaryCount(); }

}  // namespace gk::afx

// Derived destructors have already detached by now, so they leave m_hDC null and DeleteDC is
// skipped for window and paint contexts.
CDC::~CDC() {
  if (m_hDC != nullptr) ::DeleteDC(Detach());
}

// The answer may be a temporary object, so use it at once and do not keep the pointer beyond the
// next DeleteTempMap.
CDC* CDC::FromHandle(HDC dc) { return Map().FromHandle(dc); }
void CDC::DeleteTempMap() { Map().DeleteTemporaries(); }

// The attribute handle changes only after the bind succeeded; a refused bind leaves it as it was.
BOOL CDC::Attach(HDC dc) {
  if (!Map().Bind(m_hDC, dc, this)) return FALSE;
  m_hAttribDC = dc;
  return TRUE;
}

// Gives the handle back without destroying it: from here on the caller has to delete or release
// the context.
HDC CDC::Detach() {
  m_hAttribDC = nullptr;
  return Map().Unbind(m_hDC, this);
}

// A null `dc` asks for a memory context compatible with the screen. The new context belongs to
// this object once attached, and DeleteDC or the destructor frees it.
BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(HandleOf(dc))); }

// Detaches first, so the map no longer links this object to the handle value when the context goes
// away. The object stays usable and can be attached again; a second call finds m_hDC null and
// answers FALSE.
BOOL CDC::DeleteDC() {
  if (m_hDC == nullptr) return FALSE;
  return ::DeleteDC(Detach());
}

int CDC::GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

// The typed overloads answer a wrapper for the object that was selected before, possibly a
// temporary one. Callers select it back before destroying their own object, since GDI objects
// should not be deleted while selected.
CPen* CDC::SelectObject(CPen* pen) {
  return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, HandleOf(pen))));
}
CBrush* CDC::SelectObject(CBrush* brush) {
  return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, HandleOf(brush))));
}
CFont* CDC::SelectObject(CFont* font) {
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, HandleOf(font))));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, HandleOf(bitmap))));
}
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  HGDIOBJ old = ::SelectObject(m_hDC, HandleOf(object));
  // HGDI_ERROR is an error value and not a handle, so it must not reach FromHandle and get a
  // wrapper.
  return old == HGDI_ERROR ? nullptr : CGdiObject::FromHandle(old);
}
HGDIOBJ CDC::SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }

CGdiObject* CDC::SelectStockObject(int index) {
  HGDIOBJ stock = ::GetStockObject(index);
  // An unknown index yields no stock object; stopping here leaves the current selection untouched.
  if (stock == nullptr) return nullptr;
  HGDIOBJ old = ::SelectObject(m_hDC, stock);
  return old == HGDI_ERROR ? nullptr : CGdiObject::FromHandle(old);
}

CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground) {
  return CPalette::FromHandle(::SelectPalette(m_hDC, static_cast<HPALETTE>(HandleOf(palette)), forceBackground));
}
UINT CDC::RealizePalette() { return ::RealizePalette(m_hDC); }

CFont* CDC::GetCurrentFont() const {
  return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
}
CBitmap* CDC::GetCurrentBitmap() const {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}

COLORREF CDC::SetTextColor(COLORREF colour) { return ::SetTextColor(m_hDC, colour); }
COLORREF CDC::GetTextColor() const { return ::GetTextColor(m_hDC); }
COLORREF CDC::SetBkColor(COLORREF colour) { return ::SetBkColor(m_hDC, colour); }
COLORREF CDC::GetBkColor() const { return ::GetBkColor(m_hDC); }
int CDC::SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
int CDC::GetBkMode() const { return ::GetBkMode(m_hDC); }
UINT CDC::SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
UINT CDC::GetTextAlign() const { return ::GetTextAlign(m_hDC); }
int CDC::SetTextCharacterExtra(int extra) { return ::SetTextCharacterExtra(m_hDC, extra); }

BOOL CDC::TextOut(int x, int y, LPCTSTR text, int count) { return ::TextOut(m_hDC, x, y, text, count); }
BOOL CDC::TextOut(int x, int y, const CString& text) { return ::TextOut(m_hDC, x, y, text, text.GetLength()); }

BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT rect, LPCTSTR text, UINT count, const INT* dx) {
  return ::ExtTextOut(m_hDC, x, y, options, rect, text, count, dx);
}
BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT rect, const CString& text, const INT* dx) {
  return ::ExtTextOut(m_hDC, x, y, options, rect, text, static_cast<UINT>(text.GetLength()), dx);
}

CSize CDC::GetTextExtent(LPCTSTR text, int count) const {
  // Starts at zero so that a failed measurement answers an empty size instead of stack contents.
  SIZE size{0, 0};
  ::GetTextExtentPoint32(m_hDC, text, count, &size);
  return CSize(size);
}
CSize CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }

BOOL CDC::GetTextMetrics(TEXTMETRIC* metrics) const { return ::GetTextMetrics(m_hDC, metrics); }

int CDC::GetTextFace(CString& face) const {
  // Zero-filled so that `face` becomes an empty string when the call writes nothing.
  char buffer[LF_FACESIZE] = {};
  const int n = ::GetTextFace(m_hDC, LF_FACESIZE, buffer);
  face = buffer;
  return n;
}

int CDC::DrawText(LPCTSTR text, int count, LPRECT rect, UINT format) {
  return ::DrawText(m_hDC, text, count, rect, format);
}
int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
  return ::DrawText(m_hDC, text, text.GetLength(), rect, format);
}
int CDC::DrawTextEx(LPTSTR text, int count, LPRECT rect, UINT format, DRAWTEXTPARAMS* params) {
  return ::DrawTextEx(m_hDC, text, count, rect, format, params);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop) {
  return ::BitBlt(m_hDC, x, y, width, height, HandleOf(src), xSrc, ySrc, rop);
}
BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                     int srcHeight, DWORD rop) {
  return ::StretchBlt(m_hDC, x, y, width, height, HandleOf(src), xSrc, ySrc, srcWidth, srcHeight, rop);
}
int CDC::SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
int CDC::GetStretchBltMode() const { return ::GetStretchBltMode(m_hDC); }

// A null window gives the context of the whole screen. The window handle is stored because the
// release needs the same one, and the destructor then does not depend on the CWnd still existing.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd != nullptr ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }

CClientDC::~CClientDC() {
  // Detaching empties m_hDC, which keeps ~CDC from calling DeleteDC on a context that has to go
  // back through ReleaseDC.
  HDC dc = Detach();
  if (dc != nullptr) ::ReleaseDC(m_hWnd, dc);
}

namespace {

// Typed counterparts of HandleOf for calls that want an HBRUSH or HRGN rather than a generic
// HGDIOBJ; null passes through as null here too.
HBRUSH BrushOf(const CBrush* brush) { return brush != nullptr ? static_cast<HBRUSH>(brush->m_hObject) : nullptr; }
HRGN RegionOf(const CRgn* region) { return region != nullptr ? static_cast<HRGN>(region->m_hObject) : nullptr; }

}  // namespace

int CDC::SaveDC() { return ::SaveDC(m_hDC); }
BOOL CDC::RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }

// Like the other origin setters below, answers the previous origin so the caller can restore it;
// `old` starts at zero, so a failed call answers (0, 0).
CPoint CDC::SetViewportOrg(int x, int y) {
  POINT old{0, 0};
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return CPoint(old);
}
CPoint CDC::SetViewportOrg(POINT point) { return SetViewportOrg(point.x, point.y); }
CPoint CDC::GetViewportOrg() const {
  POINT origin{0, 0};
  ::GetViewportOrgEx(m_hDC, &origin);
  return CPoint(origin);
}
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  POINT old{0, 0};
  ::OffsetViewportOrgEx(m_hDC, dx, dy, &old);
  return CPoint(old);
}
CPoint CDC::SetWindowOrg(int x, int y) {
  POINT old{0, 0};
  ::SetWindowOrgEx(m_hDC, x, y, &old);
  return CPoint(old);
}
CPoint CDC::GetWindowOrg() const {
  POINT origin{0, 0};
  ::GetWindowOrgEx(m_hDC, &origin);
  return CPoint(origin);
}
CPoint CDC::SetBrushOrg(int x, int y) {
  POINT old{0, 0};
  ::SetBrushOrgEx(m_hDC, x, y, &old);
  return CPoint(old);
}
void CDC::LPtoDP(LPPOINT points, int count) const { ::LPtoDP(m_hDC, points, count); }
// A RECT is four LONGs laid out like two POINTs, (left, top) and (right, bottom), hence the count
// of 2. With MM_TEXT and a viewport origin of (10, 5), {0, 0, 20, 10} becomes {10, 5, 30, 15}. A
// mapping that flips an axis can leave left above right or top above bottom.
void CDC::LPtoDP(LPRECT rect) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(rect), 2); }
void CDC::DPtoLP(LPPOINT points, int count) const { ::DPtoLP(m_hDC, points, count); }
void CDC::DPtoLP(LPRECT rect) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(rect), 2); }
int CDC::SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
int CDC::GetROP2() const { return ::GetROP2(m_hDC); }
int CDC::SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }

// A null region removes the clip region, so drawing is no longer limited by it.
int CDC::SelectClipRgn(CRgn* region) { return ::SelectClipRgn(m_hDC, RegionOf(region)); }
// A null region is meaningful only with RGN_COPY, where it resets the clipping; the other modes
// need a region to combine.
int CDC::SelectClipRgn(CRgn* region, int mode) { return ::ExtSelectClipRgn(m_hDC, RegionOf(region), mode); }
int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
  return ::IntersectClipRect(m_hDC, left, top, right, bottom);
}
int CDC::IntersectClipRect(LPCRECT rect) { return IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom); }
int CDC::ExcludeClipRect(int left, int top, int right, int bottom) {
  return ::ExcludeClipRect(m_hDC, left, top, right, bottom);
}
int CDC::ExcludeClipRect(LPCRECT rect) { return ExcludeClipRect(rect->left, rect->top, rect->right, rect->bottom); }
int CDC::GetClipBox(LPRECT box) const { return ::GetClipBox(m_hDC, box); }
BOOL CDC::PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
BOOL CDC::RectVisible(LPCRECT rect) const { return ::RectVisible(m_hDC, rect); }

// Unlike the other overloads this answers the region type code, not the old object, so the former
// clipping cannot be selected back from the result; use SaveDC and RestoreDC for that. GDI clips
// with a copy, so the caller keeps its region.
int CDC::SelectObject(CRgn* region) { return ::SelectClipRgn(m_hDC, RegionOf(region)); }

CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
CBrush* CDC::GetCurrentBrush() const {
  return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}

// Answers the position before the move, which LineTo would otherwise have started from.
CPoint CDC::MoveTo(int x, int y) {
  POINT old{0, 0};
  ::MoveToEx(m_hDC, x, y, &old);
  return CPoint(old);
}
CPoint CDC::MoveTo(POINT point) { return MoveTo(point.x, point.y); }
BOOL CDC::LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
BOOL CDC::LineTo(POINT point) { return ::LineTo(m_hDC, point.x, point.y); }
BOOL CDC::Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
BOOL CDC::Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
BOOL CDC::Rectangle(int left, int top, int right, int bottom) { return ::Rectangle(m_hDC, left, top, right, bottom); }
BOOL CDC::Rectangle(LPCRECT rect) { return ::Rectangle(m_hDC, rect->left, rect->top, rect->right, rect->bottom); }
BOOL CDC::RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
  return ::RoundRect(m_hDC, left, top, right, bottom, cornerWidth, cornerHeight);
}
BOOL CDC::RoundRect(LPCRECT rect, POINT corner) {
  return ::RoundRect(m_hDC, rect->left, rect->top, rect->right, rect->bottom, corner.x, corner.y);
}
BOOL CDC::Ellipse(int left, int top, int right, int bottom) { return ::Ellipse(m_hDC, left, top, right, bottom); }
BOOL CDC::Ellipse(LPCRECT rect) { return ::Ellipse(m_hDC, rect->left, rect->top, rect->right, rect->bottom); }
BOOL CDC::Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  return ::Arc(m_hDC, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}
BOOL CDC::Pie(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  return ::Pie(m_hDC, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) { ::FillRect(m_hDC, rect, BrushOf(brush)); }
void CDC::FrameRect(LPCRECT rect, CBrush* brush) { ::FrameRect(m_hDC, rect, BrushOf(brush)); }
void CDC::InvertRect(LPCRECT rect) { ::InvertRect(m_hDC, rect); }

// Fills without creating a brush: an opaque ExtTextOut with no text paints just the rectangle in
// the background colour. That colour is part of the context's state, so the old one is put back
// afterwards.
void CDC::FillSolidRect(LPCRECT rect, COLORREF colour) {
  const COLORREF old = ::SetBkColor(m_hDC, colour);
  ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}
void CDC::FillSolidRect(int x, int y, int width, int height, COLORREF colour) {
  // Right and bottom are exclusive: (10, 20) with size 30 by 40 gives {10, 20, 40, 60}.
  const RECT rect{x, y, x + width, y + height};
  FillSolidRect(&rect, colour);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight) {
  Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}
// Draws a frame one pixel thick and leaves the interior alone. The top and left strips stop one
// pixel short, so the top right and bottom left corners take the `bottomRight` colour. For a 10 by
// 5 frame at (0, 0), the top covers x 0 to 8, the left y 0 to 3, the right column x = 9 over y 0
// to 4, and the bottom row y = 4 over x 0 to 9.
void CDC::Draw3dRect(int x, int y, int width, int height, COLORREF topLeft, COLORREF bottomRight) {
  FillSolidRect(x, y, width - 1, 1, topLeft);
  FillSolidRect(x, y, 1, height - 1, topLeft);
  FillSolidRect(x + width - 1, y, 1, height, bottomRight);
  FillSolidRect(x, y + height - 1, width, 1, bottomRight);
}

BOOL CDC::DrawEdge(LPRECT rect, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rect, edge, flags); }
void CDC::DrawFocusRect(LPCRECT rect) { ::DrawFocusRect(m_hDC, rect); }
BOOL CDC::DrawFrameControl(LPRECT rect, UINT type, UINT state) { return ::DrawFrameControl(m_hDC, rect, type, state); }
BOOL CDC::FillRgn(CRgn* region, CBrush* brush) { return ::FillRgn(m_hDC, RegionOf(region), BrushOf(brush)); }
BOOL CDC::FrameRgn(CRgn* region, CBrush* brush, int width, int height) {
  return ::FrameRgn(m_hDC, RegionOf(region), BrushOf(brush), width, height);
}
BOOL CDC::PaintRgn(CRgn* region) { return ::PaintRgn(m_hDC, RegionOf(region)); }
BOOL CDC::InvertRgn(CRgn* region) { return ::InvertRgn(m_hDC, RegionOf(region)); }
COLORREF CDC::SetPixel(int x, int y, COLORREF colour) { return ::SetPixel(m_hDC, x, y, colour); }
COLORREF CDC::GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
BOOL CDC::DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }

// The image type is added here, so `flags` should carry only the DSS_* state bits; another DST_*
// type would mix with DST_ICON. The brush matters only for DSS_MONO, and an icon needs no drawing
// callback, hence the nullptr.
BOOL CDC::DrawState(CPoint point, CSize size, HICON icon, UINT flags, CBrush* brush) {
  return ::DrawState(m_hDC, BrushOf(brush), nullptr, reinterpret_cast<LPARAM>(icon), 0, point.x, point.y, size.cx,
                     size.cy, flags | DST_ICON);
}
// Works as the icon overload does, but passes the bitmap's handle as the data; a null `bitmap`
// passes zero.
BOOL CDC::DrawState(CPoint point, CSize size, CBitmap* bitmap, UINT flags, CBrush* brush) {
  return ::DrawState(m_hDC, BrushOf(brush), nullptr, reinterpret_cast<LPARAM>(bitmap != nullptr ? bitmap->m_hObject : nullptr),
                     0, point.x, point.y, size.cx, size.cy, flags | DST_BITMAP);
}

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop) { return ::PatBlt(m_hDC, x, y, width, height, rop); }

// Meant for use while handling WM_PAINT. BeginPaint fills m_ps, which must stay unchanged until
// the destructor hands it to EndPaint.
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd != nullptr ? wnd->m_hWnd : nullptr) {
  Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
  // EndPaint releases the context itself through m_ps, so the detached handle is only tested: null
  // means no context was held and there is no painting to end.
  if (Detach() != nullptr) ::EndPaint(m_hWnd, &m_ps);
}

// Covers the whole window including its frame and caption, with the origin at the window's top
// left corner rather than that of the client area.
CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd != nullptr ? wnd->m_hWnd : nullptr) { Attach(::GetWindowDC(m_hWnd)); }

CWindowDC::~CWindowDC() {
  // The same order as in ~CClientDC: detach, then release with the stored window handle, so the
  // base destructor has nothing to delete.
  HDC dc = Detach();
  if (dc != nullptr) ::ReleaseDC(m_hWnd, dc);
}
