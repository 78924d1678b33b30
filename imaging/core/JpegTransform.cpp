// Lossless transformation through TurboJPEG's transform, which moves the DCT
// coefficients. The transform copies no markers; the source's Exif block and comment
// are carried over by the section list, which then writes the final file.
#include "imaging/core/JpegTransform.h"

#include <turbojpeg.h>

#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegSections.h"
#include "imaging/core/PackedDib.h"

namespace {

// Owns the transform handle and the buffer it hands out.
struct TurboTransform {
  tjhandle handle = tjInitTransform();
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  ~TurboTransform() {
    tjFree(output);
    if (handle != nullptr) tjDestroy(handle);
  }
};

CMException JpegFailure(tjhandle handle) {
  CMException failure(ME_JPEG_LIBRARY);
  if (handle != nullptr) failure.SetMessage(tjGetErrorStr2(handle));
  return failure;
}

// The whole stream from its start; the stream is closed afterwards.
std::vector<BYTE> ReadWholeStream(CImageStream* stream, CJpegSectionList* list, bool* haveSections) {
  stream->Open(IMAGE_STREAM_READ);
  try {
    // Only the first Exif APP1 and the first comment are wanted, so every other
    // section is dropped while reading: the section limit cannot cost the Exif block.
    *haveSections = list->Read(stream, kJpegReadExif | kJpegReadExifOnly);
    if (*haveSections) list->KeepExifAndComment();
    stream->Seek(0, IMAGE_SEEK_BEGIN);
    std::vector<BYTE> bytes(stream->GetSize());
    if (!bytes.empty()) stream->Read(bytes.data(), static_cast<DWORD>(bytes.size()), true);
    stream->Close();
    return bytes;
  } catch (...) {
    stream->Close();
    throw;
  }
}

void WriteTarget(CImageStream* target, CJpegSectionList* list, bool withSections, const BYTE* bytes,
                 unsigned long size) {
  target->Open(IMAGE_STREAM_WRITE);
  try {
    if (!withSections || !list->Write(target)) target->Write(bytes, static_cast<DWORD>(size));
    target->Close();
  } catch (...) {
    target->Delete();
    throw;
  }
}

// `upright`: the result's Orientation values become 1 whatever the transformation.
CErrorResult Transform(CImageStream* source, CImageStream* target, int transform, bool upright) {
  try {
    if (source == nullptr || target == nullptr || transform < kJpegTransformNone ||
        transform > kJpegTransformRotate270)
      return CErrorResult(ME_BAD_ARGUMENT);
    CJpegSectionList list;
    bool haveSections = false;
    std::vector<BYTE> bytes = ReadWholeStream(source, &list, &haveSections);
    if (bytes.empty()) return CErrorResult(ME_JPEG_LIBRARY);

    TurboTransform turbo;
    if (turbo.handle == nullptr) return CErrorResult(ME_JPEG_LIBRARY);
    // The transform holds every coefficient of the picture at once, whatever the
    // file's size: a picture the library could not create is refused before that.
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(turbo.handle, bytes.data(), bytes.size(), &width, &height, &subsampling,
                            &colourSpace) != 0)
      return CErrorResult(JpegFailure(turbo.handle));
    if (!PackedDibSizeFits(width, height, colourSpace == TJCS_GRAY ? 8 : 24)) return CErrorResult(ME_OUT_OF_MEMORY);
    tjtransform request;
    std::memset(&request, 0, sizeof request);
    request.op = transform;  // the codes are the library's own operations
    request.options = TJXOPT_TRIM | TJXOPT_COPYNONE;
    const int rc = tjTransform(turbo.handle, bytes.data(), bytes.size(), 1, &turbo.output, &turbo.outputSize,
                               &request, 0);
    // A warning (such as a file cut short) still gives a usable result.
    if (rc != 0 && (tjGetErrorCode(turbo.handle) != TJERR_WARNING || turbo.output == nullptr))
      return CErrorResult(JpegFailure(turbo.handle));
    if (turbo.outputSize > kMaxMemoryStreamSize) return CErrorResult(ME_OUT_OF_MEMORY);

    bool withSections = false;
    CMemoryImageStream transformed(IMAGE_STREAM_READWRITE);
    if (haveSections) {
      if (upright || transform != kJpegTransformNone) list.ResetOrientation();
      transformed.Write(turbo.output, static_cast<DWORD>(turbo.outputSize));
      transformed.Seek(0, IMAGE_SEEK_BEGIN);
      // The transform's own APP0 is dropped; its tables, frame, scan and data follow
      // the kept Exif block and comment.
      withSections = list.Read(&transformed, kJpegReadImageData);
    }
    WriteTarget(target, &list, withSections, turbo.output, turbo.outputSize);
    return CErrorResult();
  } catch (const CMException& e) {
    return CErrorResult(e);
  } catch (const std::bad_alloc&) {
    return CErrorResult(ME_OUT_OF_MEMORY);
  }
}

CErrorResult TransformFile(const char* sourceName, const char* targetName, int transform, bool upright) {
  try {
    CFileImageStream source(sourceName);
    CFileImageStream target(targetName);
    return Transform(&source, &target, transform, upright);
  } catch (const CMException& e) {
    return CErrorResult(e);
  }
}

// Where a transformation sends a point (x to the right, y down, from the centre), as
// the rows of a 2 x 2 matrix, by transformation code.
struct Turn {
  int xx, xy, yx, yy;
  bool operator==(const Turn&) const = default;
};
constexpr Turn kTurns[] = {
    {1, 0, 0, 1},    // none
    {-1, 0, 0, 1},   // mirror left-right
    {1, 0, 0, -1},   // mirror top-bottom
    {0, 1, 1, 0},    // transpose
    {0, -1, -1, 0},  // transverse
    {0, -1, 1, 0},   // a quarter clockwise
    {-1, 0, 0, -1},  // half turn
    {0, 1, -1, 0},   // a quarter anticlockwise
};
// The transformation each Orientation value asks for, by value 1..8.
constexpr int kUprightByOrientation[] = {kJpegTransformNone,         kJpegTransformMirrorLeftRight,
                                         kJpegTransformRotate180,    kJpegTransformMirrorTopBottom,
                                         kJpegTransformTranspose,    kJpegTransformRotate90,
                                         kJpegTransformTransverse,   kJpegTransformRotate270};

}  // namespace

CErrorResult TransformJpeg(CProgressTracker* /*progress*/, CImageStream* source, CImageStream* target,
                           int transform) {
  return Transform(source, target, transform, false);
}

CErrorResult TransformJpegFile(CProgressTracker* /*progress*/, const char* sourceName, const char* targetName,
                               int transform) {
  return TransformFile(sourceName, targetName, transform, false);
}

CErrorResult TransformJpegFileUpright(CProgressTracker* /*progress*/, const char* sourceName,
                                      const char* targetName, int transform) {
  return TransformFile(sourceName, targetName, transform, true);
}

int ReadJpegFileOrientation(const char* fileName) {
  try {
    CFileImageStream stream(fileName);
    stream.Open(IMAGE_STREAM_READ);
    CJpegSectionList list;
    const bool exif = ReadJpegHeaderSections(&stream, &list);
    stream.Close();
    const int orientation = exif ? list.GetRecord()->orientation : 1;
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
  } catch (const CMException&) {
    return 1;
  } catch (const std::bad_alloc&) {
    return 1;
  }
}

int UprightJpegTransform(int orientation, int clockwiseAngle) {
  const int first = orientation >= 1 && orientation <= 8 ? kUprightByOrientation[orientation - 1] : 0;
  int then = kJpegTransformNone;
  if (clockwiseAngle == 90) then = kJpegTransformRotate90;
  else if (clockwiseAngle == 180) then = kJpegTransformRotate180;
  else if (clockwiseAngle == 270) then = kJpegTransformRotate270;
  const Turn& a = kTurns[first];
  const Turn& b = kTurns[then];
  // b after a.
  const Turn both{b.xx * a.xx + b.xy * a.yx, b.xx * a.xy + b.xy * a.yy, b.yx * a.xx + b.yy * a.yx,
                  b.yx * a.xy + b.yy * a.yy};
  for (int code = 0; code < static_cast<int>(std::size(kTurns)); ++code)
    if (kTurns[code] == both) return code;
  return kJpegTransformNone;
}
