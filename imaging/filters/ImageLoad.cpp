/*
 * Turns image files and module resources into raster pictures. File entry points first detect the
 * format, then dispatch on it: to a full reader, to a header-only size lookup, or to the JPEG
 * thumbnail reader. Thumbnails are then fitted to the limits, resampled and laid onto the
 * background if they carry alpha. Errors travel in two ways: LoadImageFile and LoadImageThumbnail
 * return reader codes but let raised exceptions through, while ReadImageFileSize turns every
 * exception into a code. The resource loaders skip detection and hand a copy of the resource bytes
 * to the PNG reader or the DIB attachment.
 */
#include "imaging/filters/ImageLoad.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "imaging/core/BmpCodec.h"
#include "imaging/core/ColorValue.h"
#include "imaging/core/GifReader.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/JpegSections.h"
#include "imaging/core/MemoryBlock.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/RowPipeline.h"
#include "imaging/core/TiffCodec.h"
#include "imaging/filters/BlendOperation.h"
#include "imaging/filters/ResizeFilter.h"
#include "platform/kernel/globalmem.h"
#include "platform/resources/resources.h"

namespace {

using FileLoader = CErrorResult (*)(CProgressTracker*, const char*, CRasterImage*);

// The reader of a format id; null when the format has none.
FileLoader LoaderFor(int format) {
  switch (format) {
    case IMAGE_FORMAT_BMP: return &LoadBmpFile;
    case IMAGE_FORMAT_GIF: return &LoadGifFile;
    case IMAGE_FORMAT_JPEG: return &LoadJpegFile;
    case IMAGE_FORMAT_PNG: return &LoadPngFile;
    case IMAGE_FORMAT_TIFF: return &LoadTiffFile;
    default: return nullptr;
  }
}

uint32_t Little(const BYTE* bytes, int count) {
  uint32_t value = 0;
  // Starts at the last byte, the most significant one: 34 12 in hex gives 0x1234.
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

uint32_t Big(const BYTE* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

// The size in the fixed header of a BMP, GIF or PNG file; false when the header is
// short or gives none.
bool ReadFixedHeaderSize(const char* fileName, int format, int* width, int* height) {
  // 32 bytes reach past the furthest field read below, the BMP height ending at byte 26. Each
  // branch checks the count read, so a short file never passes its zero filling off as a size.
  BYTE header[32] = {};
  CFileImageStream stream(fileName);
  stream.Open(IMAGE_STREAM_READ);
  const DWORD got = stream.Read(header, sizeof(header), false);
  stream.Close();
  int64_t w = 0;
  int64_t h = 0;
  if (format == IMAGE_FORMAT_PNG && got >= 24 && std::memcmp(header + 12, "IHDR", 4) == 0) {
    w = Big(header + 16, 4);
    h = Big(header + 20, 4);
  } else if (format == IMAGE_FORMAT_GIF && got >= 10) {
    w = Little(header + 6, 2);
    h = Little(header + 8, 2);
  } else if (format == IMAGE_FORMAT_BMP && got >= 26) {
    if (Little(header + 14, 4) == 12) {  // the OS/2 header's 16-bit sizes
      w = Little(header + 18, 2);
      h = Little(header + 20, 2);
    } else {
      // The casts bring back the sign: a negative height marks rows stored top-down. In 64 bits
      // even -2147483648 can be negated, and the INT_MAX test then rejects it.
      w = static_cast<int32_t>(Little(header + 18, 4));
      h = static_cast<int32_t>(Little(header + 22, 4));
      if (h < 0) h = -h;
    }
  }
  if (w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

bool HasAlpha(int format) { return format == PF_ARGB32 || format == PF_GREY_ALPHA; }

// Lays a picture with alpha onto a plain background of `background`, replacing it
// with the alpha-free result (RGB24 for ARGB, grey for grey with alpha).
void CompositeOntoBackground(CRasterImage& image, COLORREF background) {
  const int format = image.GetPixelFormat();
  const CColorValue color(background);
  CRasterImage flat;
  // The new picture starts out filled with the background colour and has no alpha in its storage.
  flat.Create(image.GetWidth(), image.GetHeight(), format == PF_ARGB32 ? PF_RGB24 : PF_GREY8, &color)
      .ThrowIfFailed();
  // Presents the flat picture in the source's pixel format, so the blend gets both pictures in the
  // same layout.
  flat.SetAccessFormat(format, ACCESS_READ_WRITE).ThrowIfFailed();
  CBlendOperation blend(0);
  blend.opacity = 255;
  if (!RunRowOperation(blend, flat, image, nullptr, nullptr, nullptr)) ThrowError(ME_BAD_ARGUMENT);
  // Rows are flushed while the alpha view is still in force; only then does the view return to the
  // storage format, so the caller sees a picture without alpha.
  flat.FlushRows();
  flat.SetAccessFormat(flat.GetStorageFormat(), ACCESS_READ_WRITE).ThrowIfFailed();
  image.MoveFrom(flat);
}

// The size is passed separately because a thumbnail's record must give the size of the file's
// picture, not of the reduced one that was decoded.
void DescribeLoaded(CImageFileInfo* info, const CRasterImage& image, const char* fileName, int width, int height) {
  info->width = width;
  info->height = height;
  info->pixelFormat = image.GetPixelFormat();
  // A file whose attributes cannot be read keeps what the record held.
  GetFileAttributesExA(fileName, GetFileExInfoStandard, &info->attributes);
}

}  // namespace

int LoadImageFile(CProgressTracker* progress, const char* fileName, CRasterImage* image, CImageFileInfo* info,
                  BYTE compositeAlpha, COLORREF background) noexcept(false) {
  int format = IMAGE_FORMAT_UNKNOWN;
  // A failed detection is raised, whereas a format without a reader and a null image are returned
  // as codes.
  DetectImageFileFormat(fileName, &format).ThrowIfFailed();
  const FileLoader loader = LoaderFor(format);
  if (loader == nullptr || image == nullptr) return ME_BAD_ARGUMENT;
  const int code = loader(progress, fileName, image).GetCode();
  // Set before the code is examined, so the caller learns the format even when reading fails.
  if (info != nullptr) info->fileFormat = format;
  if (code != 0) return code;
  // Must come before compositing: the record then keeps the pixel format the reader delivered,
  // including alpha that the returned picture may lose.
  if (info != nullptr) DescribeLoaded(info, *image, fileName, image->GetWidth(), image->GetHeight());
  if (compositeAlpha && HasAlpha(image->GetPixelFormat())) CompositeOntoBackground(*image, background);
  return 0;
}

int ReadImageFileSize(const char* fileName, int* width, int* height) noexcept {
  if (width == nullptr || height == nullptr) return ME_BAD_ARGUMENT;
  *width = *height = 0;
  // The function is noexcept, so an exception leaving it would end the program; both handlers also
  // reset the sizes to 0.
  try {
    int format = IMAGE_FORMAT_UNKNOWN;
    const int detected = DetectImageFileFormat(fileName, &format).GetCode();
    if (detected != 0) return detected;
    switch (format) {
      case IMAGE_FORMAT_JPEG:
        return ReadJpegFileInfo(fileName, width, height, nullptr);
      case IMAGE_FORMAT_TIFF:
        return ReadTiffFileSize(fileName, width, height).GetCode();
      case IMAGE_FORMAT_BMP:
      case IMAGE_FORMAT_GIF:
      case IMAGE_FORMAT_PNG:
        return ReadFixedHeaderSize(fileName, format, width, height) ? 0 : ME_BAD_ARGUMENT;
      default:
        return ME_BAD_ARGUMENT;
    }
  } catch (const CMException& e) {
    *width = *height = 0;
    return e.GetCode();
  } catch (...) {
    *width = *height = 0;
    // Whatever is not a CMException is reported as a memory failure.
    return ME_OUT_OF_MEMORY;
  }
}

SIZE FitThumbnailSize(int width, int height, int maxWidth, int maxHeight) {
  SIZE size = {width, height};
  // Keeps the divisions below away from zero limits.
  if (maxWidth < 1) maxWidth = 1;
  if (maxHeight < 1) maxHeight = 1;
  // Pictures are only ever shrunk; one that already fits keeps its size.
  if (width > maxWidth || height > maxHeight) {
    // The larger ratio is the tighter limit and fixes its side. 400 x 200 into 100 x 100 gives
    // ratios 2 for height and 4 for width, so cx = 100 and cy = 100 / 2 = 50.
    const double heightRatio = static_cast<double>(height) / maxHeight;
    const double widthRatio = static_cast<double>(width) / maxWidth;
    if (heightRatio >= widthRatio) {
      size.cx = static_cast<LONG>(maxHeight / (static_cast<double>(height) / width));
      size.cy = maxHeight;
    } else {
      size.cx = maxWidth;
      size.cy = static_cast<LONG>(maxWidth / (static_cast<double>(width) / height));
    }
  }
  // A very thin picture must still give a picture.
  if (size.cx < 1) size.cx = 1;
  // Truncation can reach 0: 1000 x 3 into 100 x 100 gives a height of 0.3, which is raised to 1
  // here.
  if (size.cy < 1) size.cy = 1;
  return size;
}

int LoadImageThumbnail(const char* fileName, CRasterImage* thumbnail, int maxWidth, int maxHeight,
                       CImageFileInfo* info, BYTE /*compositeFlag*/, COLORREF background) noexcept(false) {
  int format = IMAGE_FORMAT_UNKNOWN;
  DetectImageFileFormat(fileName, &format).ThrowIfFailed();
  if (thumbnail == nullptr || maxWidth <= 0 || maxHeight <= 0) return ME_BAD_ARGUMENT;

  CRasterImage loaded;
  std::unique_ptr<CJpegSectionList> sections;
  int fullWidth = 0, fullHeight = 0;
  int code;
  if (format == IMAGE_FORMAT_JPEG) {
    int fullSize[2] = {0, 0};
    CJpegSectionList* list = nullptr;
    code = LoadJpegThumbnail(fileName, &loaded, fullSize, &list, maxWidth, maxHeight);
    // Owned at once, before the code is checked, so an early return or an exception still frees
    // the list.
    sections.reset(list);
    fullWidth = fullSize[0];
    fullHeight = fullSize[1];
  } else {
    const FileLoader loader = LoaderFor(format);
    if (loader == nullptr) return ME_BAD_ARGUMENT;
    code = loader(nullptr, fileName, &loaded).GetCode();
    fullWidth = loaded.GetWidth();
    fullHeight = loaded.GetHeight();
  }
  if (info != nullptr) info->fileFormat = format;
  if (code != 0) return code;

  // Fitted from the decoded picture, which for JPEG need not have the file's full size.
  const SIZE target = FitThumbnailSize(loaded.GetWidth(), loaded.GetHeight(), maxWidth, maxHeight);
  if (info != nullptr) {
    DescribeLoaded(info, loaded, fileName, fullWidth, fullHeight);
    // Ownership passes to the record; without a record the list is freed on return. For other
    // formats this stores null.
    info->sections = sections.release();
  }

  int pixelFormat = loaded.GetPixelFormat();
  // Palette indexes cannot be blended into intermediate values, so indexed pictures are read as
  // RGB. The record filled above still names the indexed format.
  if (pixelFormat == PF_INDEX1 || pixelFormat == PF_INDEX4 || pixelFormat == PF_INDEX8) {
    loaded.SetAccessFormat(PF_RGB24, ACCESS_READ).ThrowIfFailed();
    pixelFormat = PF_RGB24;
  }
  CRasterImage scaled;
  scaled.Create(target.cx, target.cy, pixelFormat).ThrowIfFailed();
  CResizeFilter resize(91);
  resize.ApplyToImage(scaled, loaded).ThrowIfFailed();
  if (HasAlpha(pixelFormat)) CompositeOntoBackground(scaled, background);
  // The caller's picture is touched only here, so any earlier failure leaves it as it was.
  thumbnail->MoveFrom(scaled);
  return 0;
}

CErrorResult LoadPngResource(CRasterImage* image, UINT resourceId, HINSTANCE module) {
  if (image == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  // Without a module, the resource comes from the application's current resource module.
  if (module == nullptr) module = AfxGetResourceHandle();
  const HRSRC found = FindResourceA(module, MAKEINTRESOURCE(resourceId), "PNGImage");
  const HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  if (loaded == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  const DWORD size = SizeofResource(module, found);
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr) return CErrorResult(ME_OUT_OF_MEMORY);
  try {
    // The PNG reader works on a stream, so the resource bytes are copied into one in memory.
    CMemoryImageStream stream;
    stream.Open(IMAGE_STREAM_READWRITE);
    stream.Write(bytes, size);
    stream.Close();
    return ReadPng(nullptr, &stream, image);
  } catch (const CMException& exception) {
    // Picture library exceptions become a result, so the caller sees stream failures in the same
    // form as ReadPng's own.
    return CErrorResult(exception);
  }
}

CErrorResult LoadBitmapResource(CRasterImage* image, UINT resourceId, HINSTANCE module) {
  if (image == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  if (module == nullptr) module = AfxGetResourceHandle();
  const HRSRC found = FindResourceA(module, MAKEINTRESOURCE(resourceId), RT_BITMAP);
  const HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr || size == 0) return CErrorResult(ME_BAD_ARGUMENT);
  // The bytes are copied because resource memory belongs to the module, while the picture is
  // attached to a global memory block.
  CMemoryBlock block = CMemoryBlock::Allocate(size);
  if (block.IsEmpty()) return CErrorResult(ME_OUT_OF_MEMORY);
  void* target = GlobalLock(block.GetHandle());
  if (target == nullptr) return CErrorResult(ME_OUT_OF_MEMORY);
  std::memcpy(target, bytes, size);
  GlobalUnlock(block.GetHandle());
  // A bitmap resource has no file header and begins directly with the DIB header, so it is
  // attached as a DIB instead of going through the BMP file reader.
  return image->AttachGlobalDib(block);
}
