// CImageList: the class-library object of an image list (platform/controls/imagelist.h).
// An object made with Create owns its list and destroys it with itself; Attach takes
// a list over, Detach gives it back. FromHandle answers the attached object of a
// handle, or a temporary one freed at idle time, like the other handle maps.
#pragma once

#include "platform/afx/gdiobj.h"
#include "platform/afx/geometry.h"
#include "platform/afx/object.h"
#include "platform/controls/imagelist.h"

class CDC;

class CImageList : public CObject {
  DECLARE_DYNAMIC(CImageList)

 public:
  CImageList() = default;
  ~CImageList() override;  // destroys the list it holds
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  HIMAGELIST m_hImageList = nullptr;
  operator HIMAGELIST() const { return m_hImageList; }
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }

  static CImageList* FromHandle(HIMAGELIST list);
  static CImageList* FromHandlePermanent(HIMAGELIST list);
  static void DeleteTempMap();
  BOOL Attach(HIMAGELIST list);  // FALSE when already holding one or `list` is attached elsewhere
  HIMAGELIST Detach();

  // cx x cy pictures (ILC_* flags); FALSE when a list is held already or the size is refused.
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // From a bitmap resource of the program cut into pictures cx wide (as high as the
  // bitmap), `mask` the transparent colour (CLR_NONE: none).
  BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
  BOOL DeleteImageList();

  int GetImageCount() const;
  CSize GetIconSize() const;  // (0, 0) without a list
  int Add(CBitmap* bitmap, CBitmap* mask);  // the first index added, -1 on failure
  int Add(CBitmap* bitmap, COLORREF mask);
  int Add(HICON icon);
  int Replace(int index, HICON icon);
  BOOL Remove(int index);  // -1 removes all
  COLORREF SetBkColor(COLORREF colour);
  COLORREF GetBkColor() const;
  BOOL Draw(CDC* dc, int index, POINT point, UINT style);
  BOOL DrawEx(CDC* dc, int index, POINT point, SIZE size, COLORREF background, COLORREF foreground, UINT style);
};

namespace gk::afx {

// How many temporary image-list objects the calling thread holds.
size_t TemporaryImageListCount();

}  // namespace gk::afx
