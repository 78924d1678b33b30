// CThumbnailProvider: what a thumbnail view reads and edits of its items. The views
// of the controls never see the list class behind it; every image file list
// (batch/imagefilelist.h) implements this interface.
//
// Indices are display positions. Out-of-range indices give empty texts, null
// pictures, (0, 0) or no effect. A view that walks several items at once brackets
// the walk with Lock/Unlock so that the loader thread changes nothing in between.
#pragma once

#include <vector>

#include "platform/afx/cstring.h"
#include "platform/afx/geometry.h"
#include "platform/base/wintypes.h"
#include "platform/user/message.h"

class CRasterImage;

// The message a list posts to its notify window after each thumbnail: wParam the
// index, lParam 0 when the thumbnail was loaded, -1 when the file was unreadable and
// its entry was taken out of the list (later entries moved up by one).
constexpr UINT WM_THUMBNAIL_LOADED = WM_USER + 666;

class CThumbnailProvider {
 public:
  virtual ~CThumbnailProvider() = default;

  virtual int GetCount() = 0;
  // Caption of the item; empty out of range.
  virtual CString GetDisplayName(int index) = 0;
  // The thumbnail; null out of range or while it is not loaded. The picture stays the
  // list's: read it under Lock.
  virtual CRasterImage* GetThumbnail(int index) = 0;
  // The hover tooltip in the HTML subset of the tooltip drawer; the texts taken from
  // file names, folders and Exif fields are escaped. Empty out of range.
  virtual CString GetTooltipText(int index) = 0;
  // The size of a cell's thumbnail.
  virtual CSize GetThumbnailSize() = 0;
  // The picture's width and height; (0, 0) out of range or before the load.
  virtual CSize GetImageSize(int index) = 0;
  // The shell's icon of the file, drawn while no picture is ready; null when there is
  // none.
  virtual HICON GetFileIcon(int index) = 0;
  // Full path; empty out of range.
  virtual CString GetPath(int index) = 0;
  // Tries to fill the item from a cache; false when nothing was found.
  virtual bool LoadCachedPreview(int index) = 0;
  // The item's preview picture when it holds pixels, else null.
  virtual CRasterImage* GetPreviewImage(int index) = 0;
  // Asks the loader to continue from this item (an index beyond the end means the
  // last item); the items skipped are loaded afterwards.
  virtual void LoadFrom(int index) = 0;
  // Stops the loader and waits for it to end. Safe to call with the list locked.
  virtual void StopLoading() = 0;
  // The window that receives WM_THUMBNAIL_LOADED (null: none).
  virtual void SetNotifyWindow(HWND window) = 0;
  // The list's re-entrant critical section.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // The user may reorder and delete items.
  virtual bool IsEditable() = 0;
  virtual bool HasTooltips() = 0;
  // Moves the items at `indices` before `target`, keeping their given order, and
  // rewrites `indices` with their new positions; target -1 deletes them. False when
  // nothing can be done.
  virtual bool MoveItems(std::vector<int>& indices, int target) = 0;
  // Activates the item (double click).
  virtual void OpenItem(int index) = 0;
};
