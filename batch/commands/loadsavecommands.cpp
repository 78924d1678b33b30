#include "batch/commands/loadsavecommands.h"

#include <atomic>

#include "batch/batchjob.h"
#include "imaging/core/BmpCodec.h"
#include "platform/afx/errorresult.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/JpegTransform.h"
#include "imaging/core/Orientation.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/TiffCodec.h"
#include "imaging/filters/ImageLoad.h"

namespace {

using Kind = CommandParameterRow::Kind;

constexpr CommandParameterRow kLoadParameters[] = {
    {LoadCommand::kLoadFileName, "LoadFileName", Kind::kString, 0, 0, 0, true},
    {LoadCommand::kDraftLoad, "DraftLoad", Kind::kInteger, 0, 0, 0, true},
    {LoadCommand::kLoadWidth, "LoadWidth", Kind::kInteger, 0, 0, 0, true},
    {LoadCommand::kLoadHeight, "LoadHeight", Kind::kInteger, 0, 0, 0, true},
};

// Output settings belong to the batch wizard, not to a style: presets leave them out.
constexpr CommandParameterRow kSaveParameters[] = {
    {SaveCommand::kSaveFileName, "SaveFileName", Kind::kString, 0, 0, 0, false},
    {SaveCommand::kOutputFormat, "OutputFormat", Kind::kInteger, 0, 3, 1, false},
    {SaveCommand::kOutputJPEGQuality, "OutputJPEGQuality", Kind::kInteger, 0, 100, 80, false},
    {SaveCommand::kJPEGFormat, "JPEGFormat", Kind::kInteger, 0, 3, 0, false},
    {SaveCommand::kBMPCompression, "BMPCompression", Kind::kInteger, 0, 1, 0, false},
    {SaveCommand::kBMPType, "BMPType", Kind::kInteger, 0, 1, 0, false},
    {SaveCommand::kDeleteIterator, "DeleteIterator", Kind::kBoolean, 0, 0, 1, false},
};

// A job without a current list reads like one with an empty list: every value 0,
// false or empty.
const CParameterList& ListOf(const CBatchJob& job) {
  static const CParameterList kNoParameters;
  const CParameterList* list = job.GetParameters();
  return list != nullptr ? *list : kNoParameters;
}

// The decoded picture in a form the rest of the pipeline works on: grey, grey with
// alpha, RGB and ARGB as they are; indexed pictures as RGB, every index replaced by
// its palette colour. An empty result for anything else. Failures are thrown.
void PrepareDecoded(CRasterImage& decoded, CRasterImage& result) {
  const int format = decoded.GetPixelFormat();
  switch (format) {
    case PF_GREY8:
    case PF_GREY_ALPHA:
    case PF_RGB24:
    case PF_ARGB32:
      result.MoveFrom(decoded);
      return;
    case PF_INDEX1:
    case PF_INDEX4:
    case PF_INDEX8: {
      decoded.SetAccessFormat(PF_RGB24, ACCESS_READ).ThrowIfFailed();
      CRasterImage rgb;
      rgb.Create(decoded.GetWidth(), decoded.GetHeight(), PF_RGB24).ThrowIfFailed();
      CopyImagePixels(rgb, decoded).ThrowIfFailed();
      result.MoveFrom(rgb);
      return;
    }
    default:
      return;
  }
}

// Run-length encoding exists for 4- and 8-bit rows only; every other picture is
// written uncompressed rather than refused. The writer stores the rows as they lie
// in memory, so the stored bit count decides.
int BmpCompressionFor(const CRasterImage& picture, int compression) {
  const int bits = picture.GetStorageBitsPerPixel();
  return bits == 4 || bits == 8 ? compression : BMP_COMPRESSION_NONE;
}

// Writes the picture in the chosen format; nothing for an unknown format. Every
// failure, thrown or returned by the writer, comes back as the result.
CErrorResult WritePicture(CProgressTracker* tracker, const char* fileName, CRasterImage& picture, int format,
                          int compression, int bmpType, const CJpegSaveOptions& jpegOptions) {
  try {
    switch (format) {
      case SaveCommand::kFormatBmp: return SaveBmpFile(tracker, fileName, picture, compression, bmpType);
      case SaveCommand::kFormatJpeg: return SaveJpegFile(tracker, fileName, &picture, &jpegOptions);
      case SaveCommand::kFormatTiff: return SaveTiffFile(tracker, fileName, &picture, nullptr);
      case SaveCommand::kFormatPng: return SavePngFile(tracker, fileName, &picture, false);
      default: return CErrorResult();
    }
  } catch (const CMException& e) {
    return CErrorResult(e);
  }
}

// Installed at start-up, read by the workers.
std::atomic<SaveCommand::SizeRecorder> g_sizeRecorder{nullptr};
std::atomic<SaveCommand::FailureRecorder> g_failureRecorder{nullptr};

}  // namespace

CJpegSaveOptions SaveCommand::JpegOptionsFor(int quality, int jpegFormat) {
  CJpegSaveOptions options;
  options.quality = quality;
  switch (jpegFormat) {
    case 1: options.optimise = 1; break;
    case 2: options.progressive = 1; break;
    case 3: options.lossless = 1; break;
    default: break;
  }
  return options;
}

LoadCommand::LoadCommand() { Setup("LoadCommand", false); }

void LoadCommand::InitParameters() { AddParameters(kLoadParameters); }

// DraftLoad, LoadWidth and LoadHeight travel with the list but do not change the load.
int LoadCommand::Execute(CBatchJob* job) {
  if (job == nullptr) return command_status::kFailed;
  const CString fileName = ReadString(ListOf(*job), kLoadFileName);
  if (fileName.IsEmpty()) return command_status::kFailed;

  CRasterImage* picture = job->GetPicture();
  if (picture == nullptr) picture = job->CreatePicture();

  CRasterImage decoded;
  CImageFileInfo info;
  int code = 0;
  try {
    code = LoadImageFile(job->GetTracker(), fileName, &decoded, &info, 0, 0);
  } catch (const CMException& e) {
    code = e.GetCode();  // the file could not be opened or is too short to be a picture
  }
  if (code == ME_CANCELLED) return command_status::kCancelled;

  // An unreadable file leaves the job an empty picture, never the one before: the
  // later commands then refuse to work and the save writes nothing, so no target is
  // made from an earlier picture or from half-decoded rows.
  CRasterImage prepared;
  if (code == ME_SUCCESS) {
    try {
      PrepareDecoded(decoded, prepared);
      if (job->LoadsUpright() && prepared.IsValid() && info.fileFormat == IMAGE_FORMAT_JPEG)
        code = OrientImage(&prepared, ReadJpegFileOrientation(fileName), nullptr);
    } catch (...) {
      picture->Clear();
      throw;
    }
  }
  picture->Clear();
  if (code == ME_SUCCESS && prepared.IsValid()) picture->MoveFrom(prepared);
  return command_status::kOk;
}

SaveCommand::SaveCommand() { Setup("SaveCommand", true); }

void SaveCommand::InitParameters() { AddParameters(kSaveParameters); }

void SaveCommand::SetSizeRecorder(SizeRecorder recorder) { g_sizeRecorder = recorder; }

void SaveCommand::SetFailureRecorder(FailureRecorder recorder) { g_failureRecorder = recorder; }

void SaveCommand::RecordFailure(size_t itemIndex) {
  if (FailureRecorder recorder = g_failureRecorder.load()) recorder(itemIndex);
}

int SaveCommand::Execute(CBatchJob* job) {
  if (job == nullptr) return command_status::kFailed;
  const CParameterList& list = ListOf(*job);
  const CString fileName = ReadString(list, kSaveFileName);
  const int format = ReadInt(list, kOutputFormat);
  const int compression = ReadInt(list, kBMPCompression);
  const int bmpType = ReadInt(list, kBMPType);
  const int quality = ReadInt(list, kOutputJPEGQuality);
  const int jpegFormat = ReadInt(list, kJPEGFormat);
  const bool deleteIterator = ReadBool(list, kDeleteIterator);
  if (fileName.IsEmpty()) return command_status::kFailed;

  // The writers may present the picture in another format while they read it; they
  // do that on a view that shares the pixels, so the job's picture stays as it is.
  const bool hasPixels = PictureToWorkOn(job) != nullptr;
  CErrorResult written;
  CSize size(0, 0);
  if (hasPixels) {
    CRasterImage view;
    view = *job->GetPicture();
    size = view.GetSize();
    written = WritePicture(job->GetTracker(), fileName, view, format, BmpCompressionFor(view, compression), bmpType,
                           JpegOptionsFor(quality, jpegFormat));
  }

  // One size per picture, also for one that was not written, so the gallery's lists
  // stay in step with the job's items.
  if (SizeRecorder recorder = g_sizeRecorder.load()) recorder(job->GetItemIndex(), size);
  if (deleteIterator && job->GetPicture() != nullptr) job->DeletePicture();

  if (!hasPixels || (written.GetCode() != ME_SUCCESS && written.GetCode() != ME_CANCELLED))
    RecordFailure(job->GetItemIndex());
  if (!hasPixels) return command_status::kFailed;
  written.ThrowIfFailed();
  return command_status::kOk;
}
