/*
 * Ties image-list handles to CImageList objects through the calling thread's handle map and
 * forwards picture operations to the ImageList_ functions. Create makes a list and then goes
 * through Attach, so the map and m_hImageList change together; DeleteImageList goes back through
 * Detach before destroying. Wrappers made for unattached handles take another path: they are
 * filled in directly and must be emptied before deletion.
 */
#include "platform/afx/imagelist.h"

#include "platform/afx/dc.h"
#include "platform/afx/handlemap.h"
#include "platform/afx/winapp.h"
#include "platform/gdi/gdiobject.h"
#include "platform/user/resimages.h"

IMPLEMENT_DYNAMIC(CImageList, CObject)

namespace {

// Sets the handle directly instead of calling Attach, which would bind the object as the handle's
// permanent one.
CImageList* MakeTemporary(HIMAGELIST list) {
  auto* object = new CImageList;
  object->m_hImageList = list;
  return object;
}

void ReleaseTemporary(CImageList* object) {
  // The destructor calls DeleteImageList, which stops early on a null handle; without this line it
  // would destroy a list that somebody else still uses.
  object->m_hImageList = nullptr;  // a temporary object never owns its list
  delete object;
}

gk::afx::HandleMap<CImageList, HIMAGELIST>& Map() {
  return gk::afx::ThreadHandleMap<CImageList, HIMAGELIST>(MakeTemporary, ReleaseTemporary);
}

HBITMAP BitmapOf(CBitmap* bitmap) {
  return bitmap != nullptr ? static_cast<HBITMAP>(bitmap->m_hObject) : nullptr;
}

}  // namespace

namespace gk::afx {

size_t TemporaryImageListCount() { return Map().TemporaryCount(); }

}  // namespace gk::afx

CImageList::~CImageList() { DeleteImageList(); }

CImageList* CImageList::FromHandle(HIMAGELIST list) { return Map().FromHandle(list); }
CImageList* CImageList::FromHandlePermanent(HIMAGELIST list) {
  return list != nullptr ? Map().LookupPermanent(list) : nullptr;
}
void CImageList::DeleteTempMap() { Map().DeleteTemporaries(); }

BOOL CImageList::Attach(HIMAGELIST list) { return Map().Bind(m_hImageList, list, this); }
HIMAGELIST CImageList::Detach() { return Map().Unbind(m_hImageList, this); }

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  if (m_hImageList != nullptr) return FALSE;
  HIMAGELIST list = ImageList_Create(cx, cy, flags, initial, grow);
  if (list == nullptr) return FALSE;
  // Until Attach succeeds no object owns the new list, so a refused one must be destroyed here or
  // it leaks.
  if (!Attach(list)) {
    ImageList_Destroy(list);
    return FALSE;
  }
  return TRUE;
}

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
  if (m_hImageList != nullptr || cx <= 0) return FALSE;
  HBITMAP strip = ::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(bitmapId));
  if (strip == nullptr) return FALSE;
  BITMAP info{};
  BOOL made = FALSE;
  // A strip narrower than one picture is refused, so the division below gives at least 1.
  if (::GetObject(strip, sizeof info, &info) != 0 && info.bmWidth >= cx) {
    const UINT flags = ILC_COLOR32 | (mask != CLR_NONE ? ILC_MASK : 0);
    // The quotient is only the starting capacity: a strip 96 wide with cx 16 reserves 6 pictures,
    // and the list is still empty until the strip is added.
    if (Create(cx, info.bmHeight, flags, info.bmWidth / cx, grow)) {
      const int first = mask != CLR_NONE ? ImageList_AddMasked(m_hImageList, strip, mask)
                                         : ImageList_Add(m_hImageList, strip, nullptr);
      made = first >= 0;
      // Undoes the Create above, so that a failed call leaves the object empty and ready for
      // another attempt.
      if (!made) DeleteImageList();
    }
  }
  ::DeleteObject(strip);
  return made;
}

BOOL CImageList::DeleteImageList() {
  if (m_hImageList == nullptr) return FALSE;
  // Unbinds before destroying, so the map does not keep an entry for a dead handle.
  HIMAGELIST list = Detach();
  return ImageList_Destroy(list);
}

int CImageList::GetImageCount() const { return m_hImageList != nullptr ? ImageList_GetImageCount(m_hImageList) : 0; }

CSize CImageList::GetIconSize() const {
  int cx = 0, cy = 0;
  if (m_hImageList == nullptr || !ImageList_GetIconSize(m_hImageList, &cx, &cy)) return CSize(0, 0);
  return CSize(cx, cy);
}

int CImageList::Add(CBitmap* bitmap, CBitmap* mask) { return ImageList_Add(m_hImageList, BitmapOf(bitmap), BitmapOf(mask)); }
int CImageList::Add(CBitmap* bitmap, COLORREF mask) { return ImageList_AddMasked(m_hImageList, BitmapOf(bitmap), mask); }
int CImageList::Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
// An index of -1 appends the icon instead of replacing a picture.
int CImageList::Replace(int index, HICON icon) { return ImageList_ReplaceIcon(m_hImageList, index, icon); }
BOOL CImageList::Remove(int index) { return ImageList_Remove(m_hImageList, index); }
COLORREF CImageList::SetBkColor(COLORREF colour) { return ImageList_SetBkColor(m_hImageList, colour); }
COLORREF CImageList::GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }

BOOL CImageList::Draw(CDC* dc, int index, POINT point, UINT style) {
  if (dc == nullptr) return FALSE;
  return ImageList_Draw(m_hImageList, index, dc->m_hDC, point.x, point.y, style);
}

BOOL CImageList::DrawEx(CDC* dc, int index, POINT point, SIZE size, COLORREF background, COLORREF foreground,
                        UINT style) {
  if (dc == nullptr) return FALSE;
  return ImageList_DrawEx(m_hImageList, index, dc->m_hDC, point.x, point.y, size.cx, size.cy, background, foreground,
                          style);
}
