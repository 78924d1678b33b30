/*
 * Turns the attributes of one picture tag into at most one of an icon handle, a bitmap handle or a
 * decoded image. Load empties the object, then picks a loader by tag kind; the first source named
 * in the attributes decides, even when loading from it fails. m_owned tells Free which handles it
 * must destroy and which are borrowed. The decoded image belongs to a unique_ptr and does not
 * depend on that flag.
 */
#include "controls/HtmlPicture.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "imaging/core/JpegSections.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/ImageLoad.h"
#include "platform/afx/errorresult.h"
#include "platform/base/rect.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/icons.h"
#include "platform/user/resimages.h"

namespace {

// Largest icon side in pixels; it bounds the scaled copy to 256 * 256 = 65536 words.
constexpr int kMaxIconSize = 256;

// A picture file read by the image library as 0xAARRGGBB words, top row first.
bool ReadPixels(const char* path, int* width, int* height, std::vector<uint32_t>* pixels) {
  if (!CHtmlPicture::IsRegularFile(path)) return false;
  CRasterImage image;
  try {
    CImageFileInfo info;
    const int code = LoadImageFile(nullptr, path, &image, &info, 0, 0);
    // Deleted before the code is tested, so the error return below frees it too.
    delete info.sections;
    if (code != 0) return false;
    // The loop below steps four bytes per pixel, which holds only in this access format.
    if (image.SetAccessFormat(PF_ARGB32, ACCESS_READ).GetCode() != 0) return false;
  } catch (const CMException&) {
    return false;
  }
  const int w = image.GetWidth(), h = image.GetHeight();
  if (w <= 0 || h <= 0) return false;
  // The cast comes first so that the product is computed in size_t; a large picture could overflow
  // int.
  pixels->assign(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    BYTE* row = nullptr;
    if (image.GetRowPixels(&row, y, 0, w, nullptr).GetCode() != 0 || row == nullptr) return false;
    for (int x = 0; x < w; ++x) {
      // Bytes are joined lowest first, so the word does not depend on the machine's byte order:
      // 0x10, 0x20, 0x30, 0xFF give 0xFF302010.
      const BYTE* p = row + 4 * x;
      (*pixels)[static_cast<size_t>(y) * w + x] =
          static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
          (static_cast<uint32_t>(p[3]) << 24);
    }
    image.ReleaseRow(y);
  }
  *width = w;
  *height = h;
  return true;
}

// The drawn size of an icon: pixels, or a percentage of the system icon size.
int IconSide(int value, bool percent) { return percent ? MulDiv(kSystemIconSize, value, 100) : value; }

// Only converts the number and checks nothing, so callers look the handle up in the table before
// they keep it.
HANDLE HandleOf(uint64_t number) { return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(number)); }

}  // namespace

CHtmlPicture::CHtmlPicture() = default;

// Defined here because the header only declares CRasterImage, and unique_ptr needs the complete
// type to delete it.
CHtmlPicture::~CHtmlPicture() { Free(); }

bool CHtmlPicture::IsRegularFile(const char* path) {
  struct stat info {};
  return path != nullptr && *path != '\0' && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Every field is reset, so a second call does nothing, and a borrowed handle loaded next is not
// taken for an owned one.
void CHtmlPicture::Free() {
  if (m_owned) {
    if (m_icon != nullptr) DestroyIcon(m_icon);
    if (m_bitmap != nullptr) DeleteObject(m_bitmap);
  }
  m_icon = nullptr;
  m_bitmap = nullptr;
  m_image.reset();
  m_owned = false;
}

bool CHtmlPicture::Load(HtmlTagKind kind, const HtmlImageAttributes& attributes) {
  Free();
  switch (kind) {
    case HtmlTagKind::Icon: return LoadIconPicture(attributes);
    case HtmlTagKind::Bitmap:
    case HtmlTagKind::ImageList: return LoadBitmapPicture(attributes);
    case HtmlTagKind::Png: return LoadPngPicture(attributes);
    default: return false;
  }
}

bool CHtmlPicture::LoadIconPicture(const HtmlImageAttributes& a) {
  const int width = IconSide(a.width, a.widthIsPercent);
  const int height = IconSide(a.height, a.heightIsPercent);
  // Tested after percentages are resolved, so zero, negative and oversized results are refused
  // before the buffer is sized from them.
  if (width < 1 || height < 1 || width > kMaxIconSize || height > kMaxIconSize) return false;
  if (a.resourceId != 0) {
    m_icon = static_cast<HICON>(
        LoadImage(nullptr, MAKEINTRESOURCE(static_cast<UINT>(a.resourceId)), IMAGE_ICON, width, height, 0));
    m_owned = true;
  } else if (!a.file.empty()) {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    if (!ReadPixels(a.file.c_str(), &w, &h, &pixels)) return false;
    std::vector<uint32_t> sized(static_cast<size_t>(width) * height);
    // Nearest-pixel scaling: from 64 to 16 pixels wide, x = 5 reads column 5 * 64 / 16 = 20. The
    // last x still gives a column below w, and the 64-bit products cannot overflow.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        sized[static_cast<size_t>(y) * width + x] =
            pixels[static_cast<size_t>(static_cast<int64_t>(y) * h / height) * w + static_cast<int64_t>(x) * w / width];
    m_icon = gk::gdi::NewIcon(width, height, sized, true, POINT{width / 2, height / 2}, false);
    m_owned = true;
  } else if (a.moduleResourceId != 0 && !a.module.empty()) {
    return false;  // no modules are loaded in this system
  } else if (a.handle != 0) {
    // m_owned stays false from Free, so the caller's icon is used without being destroyed here.
    if (gk::gdi::LookupAs<gk::gdi::Icon>(HandleOf(a.handle)) != nullptr)
      m_icon = static_cast<HICON>(HandleOf(a.handle));
  }
  return m_icon != nullptr;
}

bool CHtmlPicture::LoadBitmapPicture(const HtmlImageAttributes& a) {
  // The tag's width and height are not consulted; the bitmap keeps the size of its source.
  if (a.resourceId != 0) {
    m_bitmap = LoadBitmap(nullptr, MAKEINTRESOURCE(static_cast<UINT>(a.resourceId)));
    m_owned = true;
  } else if (!a.file.empty()) {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    if (!ReadPixels(a.file.c_str(), &w, &h, &pixels)) return false;
    m_bitmap = gk::gdi::NewPixelSection(w, h, pixels.data());
    m_owned = true;
  } else if (a.moduleResourceId != 0 && !a.module.empty()) {
    return false;
  } else if (a.handle != 0) {
    // Borrowed like an icon handle; a number that is no live bitmap leaves m_bitmap null and the
    // load fails.
    if (gk::gdi::LookupAs<gk::gdi::Bitmap>(HandleOf(a.handle)) != nullptr)
      m_bitmap = static_cast<HBITMAP>(HandleOf(a.handle));
  }
  return m_bitmap != nullptr;
}

bool CHtmlPicture::LoadPngPicture(const HtmlImageAttributes& a) {
  auto image = std::make_unique<CRasterImage>();
  // Stays -1 when no source is named or the file is not a regular one, so that case fails like a
  // decoding error.
  int code = -1;
  try {
    if (a.resourceId != 0) {
      code = LoadPngResource(image.get(), static_cast<UINT>(a.resourceId)).GetCode();
    } else if (!a.file.empty() && IsRegularFile(a.file.c_str())) {
      code = LoadPngFile(nullptr, a.file.c_str(), image.get()).GetCode();
    }
  } catch (const CMException&) {
    code = -1;
  }
  if (code != 0 || !image->IsValid()) return false;
  // Handed over only after success, so a failed load leaves the object empty. m_owned stays false
  // for a png.
  m_image = std::move(image);
  return true;
}
