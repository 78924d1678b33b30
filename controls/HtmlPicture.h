// CHtmlPicture: the picture of one icon, bmp, png or ilst tag, found by its attributes
// and freed with it (a given handle is used and never freed).
//
// Sources, in order of precedence: idres (a resource of the program), file, iddll with
// srcdll (modules are not loaded in this system: nothing), handle.
//   icon  an icon at the tag's size (idres, file, handle)
//   bmp   a bitmap at its own size (idres, file, handle); ilst the same, a strip of cells
//   png   a picture for blending (idres: a "PNGImage" resource, file: a PNG file)
//
// Outside text names these sources, so: a file is opened only when it is a regular
// file, and is read by the image library's loaders with their size checks (a device,
// a folder or a missing file gives nothing); a handle is drawn only when it is a live
// icon (icon tag) or bitmap (bmp, ilst) of the window system's table, so any other
// number gives nothing. A picture that cannot be had leaves the record empty.
#pragma once

#include <memory>

#include "controls/HtmlImageAttributes.h"
#include "controls/HtmlTagTable.h"
#include "platform/base/wintypes.h"

class CRasterImage;

class CHtmlPicture {
 public:
  CHtmlPicture();
  ~CHtmlPicture();
  CHtmlPicture(const CHtmlPicture&) = delete;
  CHtmlPicture& operator=(const CHtmlPicture&) = delete;

  // Frees what was loaded before, then loads the tag's picture; false when there is none.
  bool Load(HtmlTagKind kind, const HtmlImageAttributes& attributes);
  void Free();

  bool IsEmpty() const { return m_icon == nullptr && m_bitmap == nullptr && m_image == nullptr; }
  HICON GetIcon() const { return m_icon; }          // icon
  HBITMAP GetBitmap() const { return m_bitmap; }    // bmp, ilst
  CRasterImage* GetImage() const { return m_image.get(); }  // png
  bool IsOwned() const { return m_owned; }

  // Whether `path` names a regular file (following links); devices, pipes, folders and
  // missing files are not.
  static bool IsRegularFile(const char* path);

 private:
  bool LoadIconPicture(const HtmlImageAttributes& a);
  bool LoadBitmapPicture(const HtmlImageAttributes& a);
  bool LoadPngPicture(const HtmlImageAttributes& a);

  HICON m_icon = nullptr;
  HBITMAP m_bitmap = nullptr;
  std::unique_ptr<CRasterImage> m_image;
  bool m_owned = false;
};
