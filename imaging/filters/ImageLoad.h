// The load entry points: any readable picture file (detected by content), a picture
// scaled to fit a box for the thumbnail lists, and the pictures among the program's
// resources. They live beside the resize filter and the blend because thumbnails are
// resampled and pictures with alpha may be laid onto a background colour.
#pragma once

#include "platform/afx/errorresult.h"
#include "imaging/core/FormatDetect.h"
#include "platform/base/wintypes.h"
#include "platform/kernel/files.h"

class CJpegSectionList;
class CProgressTracker;
class CRasterImage;

// What a loader found.
struct CImageFileInfo {
  int width = 0;
  int height = 0;
  // JPEG markers and Exif of the file; set only by LoadImageThumbnail for a JPEG with
  // Exif data. The caller owns it (delete it).
  CJpegSectionList* sections = nullptr;
  int fileFormat = IMAGE_FORMAT_UNKNOWN;
  int pixelFormat = 0;  // the loaded picture's presented format
  WIN32_FILE_ATTRIBUTE_DATA attributes = {};
};

// Loads a BMP, GIF, JPEG, PNG or TIFF file into `image`. Returns 0 or the reader's
// code (101 for a format without a reader; `info` then keeps only the format id).
// With `compositeAlpha` a picture with alpha (ARGB, grey with alpha) is laid onto
// `background` (0x00BBGGRR) and comes out without alpha. Detection failures (201 the
// file cannot be opened, 202 under 16 bytes) and failures of the compositing are
// thrown as CMException.
int LoadImageFile(CProgressTracker* progress, const char* fileName, CRasterImage* image, CImageFileInfo* info,
                  BYTE compositeAlpha, COLORREF background) noexcept(false);

// The width and height the file declares, read from its header without decoding the
// pixels (BMP, GIF: the logical screen, JPEG, PNG, TIFF: the first page). 0, 101 for
// a format without a reader or a header that gives no size, or the failure of
// detection or of the header read. Never throws.
int ReadImageFileSize(const char* fileName, int* width, int* height) noexcept;

// The size a W x H picture takes when fitted into a MW x MH box, keeping its shape,
// never enlarged and never below 1 x 1.
SIZE FitThumbnailSize(int width, int height, int maxWidth, int maxHeight);

// Loads the file scaled to fit maxWidth x maxHeight (JPEG through its reduced decode or
// Exif thumbnail). Pictures with alpha are always laid onto `background`; indexed ones
// come out RGB. `compositeFlag` is accepted for callers and not consulted. For a JPEG,
// `info` gets the full size and the section list (the caller owns it). Returns 0, 101
// (unreadable format or an empty box) or the reader's code; detection failures and
// failures after the load are thrown.
int LoadImageThumbnail(const char* fileName, CRasterImage* thumbnail, int maxWidth, int maxHeight,
                       CImageFileInfo* info, BYTE compositeFlag, COLORREF background) noexcept(false);

// The "PNGImage" resource `resourceId`: 101 not found, 102 not lockable, else the PNG
// reader's result. `module` null means the program's own resources.
CErrorResult LoadPngResource(CRasterImage* image, UINT resourceId, HINSTANCE module = nullptr);
// The bitmap resource `resourceId` (a packed DIB): 101 not found, 102 no memory, else
// the result of attaching it (a copy: the picture owns its pixels).
CErrorResult LoadBitmapResource(CRasterImage* image, UINT resourceId, HINSTANCE module = nullptr);
