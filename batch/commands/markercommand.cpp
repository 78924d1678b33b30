#include "batch/commands/markercommand.h"

#include <algorithm>
#include <cstdint>

#include "batch/batchjob.h"
#include "platform/files/fileutils.h"
#include "platform/afx/errorresult.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/RowPipeline.h"
#include "imaging/filters/BlendOperation.h"
#include "imaging/filters/ImageLoad.h"
#include "imaging/filters/ResizeFilter.h"
#include "platform/kernel/paths.h"

namespace {

using Kind = CommandParameterRow::Kind;

constexpr CommandParameterRow kMarkerParameters[] = {
    {MarkerCommand::kMarkerPlacement, "MarkerPlacement", Kind::kInteger, 0, 8, 8, true},
    {MarkerCommand::kMarkerVerticalOffset, "MarkerVerticalOffset", Kind::kInteger, -8192, 8192, 0, true},
    {MarkerCommand::kMarkerHorizontalOffset, "MarkerHorizontalOffset", Kind::kInteger, -8192, 8192, 0, true},
    {MarkerCommand::kMarkerOpacity, "MarkerOpacity", Kind::kInteger, 0, 100, 75, true},
    {MarkerCommand::kMarkerSize, "MarkerSize", Kind::kInteger, 5, 500, 100, true},
    {MarkerCommand::kMarkerFilePath, "MarkerFilePath", Kind::kString, 0, 0, 0, true},
    {MarkerCommand::kMarkerResourceID, "MarkerResourceID", Kind::kInteger, 0, 65535, 0, true},
    {MarkerCommand::kEnableMarker, "EnableMarker", Kind::kBoolean, 0, 0, 0, true},
};

// The picture's stored pixels become `format`: read through that presentation into a
// new picture, which the picture then takes over. Failures are thrown.
void ConvertStorage(CRasterImage& picture, int format) {
  CRasterImage copy;
  copy.Create(picture.GetWidth(), picture.GetHeight(), format).ThrowIfFailed();
  picture.SetAccessFormat(format, ACCESS_READ).ThrowIfFailed();
  CopyImagePixels(copy, picture).ThrowIfFailed();
  picture.MoveFrom(copy);
}

// Makes the picture able to take the marker: a presentation with alpha that the blend
// writes through, converting the stored pixels first where that presentation cannot be
// written back (grey under a colour marker, indexed pictures, grey with alpha).
void PrepareDestination(CRasterImage& picture, bool greyMarker) {
  switch (static_cast<int>(picture.GetPixelFormat())) {
    case PF_GREY8:
      if (greyMarker) {
        picture.SetAccessFormat(PF_GREY_ALPHA, ACCESS_READ_WRITE).ThrowIfFailed();
      } else {
        ConvertStorage(picture, PF_RGB24);
        picture.SetAccessFormat(PF_ARGB32, ACCESS_READ_WRITE).ThrowIfFailed();
      }
      break;
    case PF_GREY_ALPHA:
    case PF_INDEX_ALPHA:
      ConvertStorage(picture, PF_ARGB32);
      break;
    case PF_RGB24: picture.SetAccessFormat(PF_ARGB32, ACCESS_READ_WRITE).ThrowIfFailed(); break;
    case PF_ARGB32:
    case PF_PARGB32: break;
    default:  // 1-, 4- and 8-bit indexed
      ConvertStorage(picture, PF_RGB24);
      picture.SetAccessFormat(PF_ARGB32, ACCESS_READ_WRITE).ThrowIfFailed();
      break;
  }
}

// The marker as the blend reads it: with alpha (opaque where it has none).
void PrepareMarker(CRasterImage& marker) {
  const CPixelFormat format = marker.GetPixelFormat();
  if (format.HasAlpha()) return;
  marker.SetAccessFormat(format == PF_GREY8 ? PF_GREY_ALPHA : PF_ARGB32, ACCESS_READ).ThrowIfFailed();
}

// Hands the picture's rows back and presents its stored format again, however the
// command ends.
class StoredPresentation {
 public:
  explicit StoredPresentation(CRasterImage& picture) : m_picture(picture) {}
  ~StoredPresentation() {
    m_picture.FlushRows();
    // Reading the code drops a failure instead of throwing it from a destructor.
    (void)m_picture.SetAccessFormat(m_picture.GetStorageFormat(), ACCESS_READ_WRITE).GetCode();
  }
  StoredPresentation(const StoredPresentation&) = delete;
  StoredPresentation& operator=(const StoredPresentation&) = delete;

 private:
  CRasterImage& m_picture;
};

}  // namespace

RECT PlaceMarker(int pictureWidth, int pictureHeight, int markerWidth, int markerHeight, int placement,
                 int horizontalOffset, int verticalOffset) {
  const int64_t W = pictureWidth, H = pictureHeight, w = markerWidth, h = markerHeight;
  int64_t x = 0, y = 0;
  int64_t dx = horizontalOffset, dy = verticalOffset;
  switch (placement) {
    case 1: x = (W - w) / 2; break;
    case 2: x = W - w; dx = -dx; break;
    case 3: y = (H - h) / 2; break;
    case 4: x = (W - w) / 2; y = (H - h) / 2; break;
    case 5: x = W - w; y = (H - h) / 2; dx = -dx; break;
    case 6: y = H - h; dy = -dy; break;
    case 7: x = (W - w) / 2; y = H - h; dy = -dy; break;
    case 8: x = W - w; y = H - h; dx = -dx; dy = -dy; break;
    default: break;  // 0 and unknown codes: top left
  }
  x += dx;
  y += dy;
  // Kept inside; a later rule wins on its axis.
  int64_t sx = 0, sy = 0;
  if (x < 0) sx = -x;
  if (y < 0) sy = -y;
  if (x + w > W) sx = W - (x + w);
  if (y + h > H) sy = H - (y + h);
  x += sx;
  y += sy;
  return RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + w), static_cast<LONG>(y + h)};
}

MarkerCommand::MarkerCommand() { Setup("MarkerCommand", true); }

void MarkerCommand::InitParameters() { AddParameters(kMarkerParameters); }

int MarkerCommand::Execute(CBatchJob* job) {
  CRasterImage* picture = PictureToWorkOn(job);
  if (picture == nullptr || job->GetParameters() == nullptr) return command_status::kFailed;
  const CParameterList& list = *job->GetParameters();
  const int verticalOffset = ReadInt(list, kMarkerVerticalOffset);
  const int horizontalOffset = ReadInt(list, kMarkerHorizontalOffset);
  const int placement = ReadInt(list, kMarkerPlacement);
  // The option page keeps the opacity in 0..100; a stored value outside would wrap the
  // blend's arithmetic.
  const int opacity = std::clamp(ReadInt(list, kMarkerOpacity), 0, 100);
  const bool enabled = ReadInt(list, kEnableMarker) != 0;
  const CString path = ExpandAppPath(gk::ProgramFolder().c_str(), ReadString(list, kMarkerFilePath));
  const int size = ReadInt(list, kMarkerSize);

  if (!enabled) return command_status::kOk;
  if (path.IsEmpty()) return command_status::kFailed;

  CRasterImage marker;
  try {
    const int loaded = LoadImageFile(nullptr, path, &marker, nullptr, 0, 0);
    if (loaded == ME_CANCELLED) return command_status::kCancelled;
    if (loaded != 0) return command_status::kFailed;
  } catch (const CMException& e) {
    // A file that cannot be opened or is too short to be a picture.
    return e.GetCode() == ME_CANCELLED ? command_status::kCancelled : command_status::kFailed;
  }
  if (!marker.IsValid() || marker.GetWidth() <= 0 || marker.GetHeight() <= 0) return command_status::kFailed;

  if (size != 100) {
    const int64_t w = std::max<int64_t>(int64_t{marker.GetWidth()} * size / 100, 1);
    const int64_t h = std::max<int64_t>(int64_t{marker.GetHeight()} * size / 100, 1);
    if (w > INT32_MAX || h > INT32_MAX) ThrowError(ME_BAD_ARGUMENT);
    CRasterImage scaled;
    scaled.CreateCompatible(static_cast<int>(w), static_cast<int>(h), marker, ACCESS_READ_WRITE).ThrowIfFailed();
    CResizeFilter resize(kResizeAutoBilinear);
    resize.ApplyToImage(scaled, marker).ThrowIfFailed();
    marker.MoveFrom(scaled);
  }

  const int W = picture->GetWidth();
  const int H = picture->GetHeight();
  const RECT visible{0, 0, std::min(marker.GetWidth(), W), std::min(marker.GetHeight(), H)};
  const RECT destination = PlaceMarker(W, H, visible.right, visible.bottom, placement, horizontalOffset,
                                       verticalOffset);

  StoredPresentation restore(*picture);
  PrepareDestination(*picture, marker.GetPixelFormat().IsGrey());
  PrepareMarker(marker);

  CBlendOperation blend(kBlendNormal);
  blend.opacity = opacity * 255 / 100;
  if (!RunRowOperation(blend, *picture, marker, &destination, &visible, job->GetTracker()))
    return command_status::kCancelled;  // the rows blended so far stay (committed on the way out)
  return command_status::kOk;
}

bool MarkerCommand::IsActive(const CParameterList& parameters) const {
  return ReadInt(parameters, kEnableMarker) != 0 && !ReadString(parameters, kMarkerFilePath).IsEmpty();
}
