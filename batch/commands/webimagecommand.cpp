#include "batch/commands/webimagecommand.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "batch/applicationmodel.h"
#include "batch/batchjob.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/commands/resizerotatecommands.h"
#include "batch/commands/shadowflattencommands.h"
#include "platform/files/fileutils.h"
#include "batch/settings.h"
#include "templates/GalleryTemplate.h"
#include "platform/afx/errorresult.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/JpegTransform.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"

namespace {

using Kind = CommandParameterRow::Kind;

constexpr CommandParameterRow kWebImageParameters[] = {
    {WebImageCommand::kSrcPath, "SrcPath", Kind::kString, 0, 0, 0, true},
    {WebImageCommand::kTargetPath, "TargetPath", Kind::kString, 0, 0, 0, true},
    {WebImageCommand::kRotationAngle, "RotationAngle", Kind::kInteger, 0, 360, 0, true},
    {WebImageCommand::kTargetWidth, "TargetWidth", Kind::kInteger, 1, 8192, 800, true},
    {WebImageCommand::kTargetHeight, "TargetHeight", Kind::kInteger, 1, 8192, 600, true},
    {WebImageCommand::kJpegFormat, "JpegFormat", Kind::kInteger, 0, 3, 0, true},
    {WebImageCommand::kJpegQuality, "JpegQuality", Kind::kInteger, 0, 100, 80, true},
    {WebImageCommand::kResizeImages, "ResizeImages", Kind::kBoolean, 0, 0, 0, true},
    // The maximum is "all bits set" (stored as -1).
    {WebImageCommand::kImageInfoData, "ImageInfoData", Kind::kInteger, 0, 0xFFFFFFFF, 0, true},
};

// Web pictures are shrunk to fit the box, never enlarged (see FitsInside).
constexpr int kWebResizeMode = 8;

std::atomic<CApplicationModel*> g_lentModel{nullptr};

CApplicationModel& Model() {
  CApplicationModel* lent = g_lentModel.load();
  return lent != nullptr ? *lent : GetApplicationModel();
}

bool FitsInside(int64_t width, int64_t height, int64_t boxWidth, int64_t boxHeight) {
  return width <= boxWidth && height <= boxHeight;
}

// The file's length, 0 when it cannot be read (a missing target among them);
// lengths beyond an int are held at the largest one.
int FileLength(const CString& path) {
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(std::filesystem::path(path.GetString()), error);
  if (error) return 0;
  return length > static_cast<std::uintmax_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
}

// Where transparent parts of a picture go: the selected template's background, the
// gallery settings' colour when no template is selected, else white.
COLORREF FlattenBackground(CApplicationModel& model) {
  if (const CGalleryTemplate* selected = model.GetSelectedTemplate()) return selected->GetDefaultBackground();
  COLORREF color = 0xFFFFFF;
  if (const CGenericParameter* p = model.GetWebGallerySettings().GetParameter(web_settings::kWebBackgroundColor))
    p->GetColor(color);
  return color;
}

// The one saved size and one file size a picture adds to the model's lists. What is
// not recorded by the time the picture's run ends (a failure, an exception) is
// recorded as 0 x 0 and 0, so the lists stay aligned with the gallery's pictures.
class PictureSizes {
 public:
  PictureSizes(CApplicationModel& model, size_t item) : model_(model), item_(item) {}
  PictureSizes(const PictureSizes&) = delete;
  PictureSizes& operator=(const PictureSizes&) = delete;
  ~PictureSizes() {
    try {
      if (!sizeDone_) model_.AddSavedSize(item_, CSize(0, 0));
      if (!lengthDone_) model_.AddFileSize(item_, 0);
    } catch (...) {
      // Out of memory while unwinding: the lists are the least of the worries.
    }
  }

  void AddSize(const CSize& size) {
    sizeDone_ = true;
    model_.AddSavedSize(item_, size);
  }
  // SaveCommand records the saved size itself.
  void SizeRecordedBySave() { sizeDone_ = true; }
  void AddLengthOf(const CString& path) {
    lengthDone_ = true;
    model_.AddFileSize(item_, FileLength(path));
  }

  size_t item() const { return item_; }

 private:
  CApplicationModel& model_;
  size_t item_;
  bool sizeDone_ = false;
  bool lengthDone_ = false;
};

// Runs the registered command `name` on the inner job with a copy of its current list
// changed by `adjust`. The command's status; -1 when no such command is registered.
template <typename Adjust>
int RunInner(CApplicationModel& model, CBatchJob& inner, const char* name, Adjust adjust) {
  GenericCommand* command = model.FindCommand(name);
  if (command == nullptr) return command_status::kFailed;
  CParameterList list = command->GetParameters();
  adjust(list);
  struct Unpoint {
    CBatchJob& job;
    ~Unpoint() { job.SetParameters(nullptr); }
  } unpoint{inner};
  inner.SetParameters(&list);
  return command->Execute(&inner);
}

struct WebRequest {
  CString source;
  CString target;
  int angle = 0;
  int boxWidth = 0;
  int boxHeight = 0;
  int jpegFormat = 0;
  int quality = 0;
  bool resize = false;  // after the "never enlarge" rule
};

// Load, resize, rotate, flatten and save on a private job.
int Reencode(CApplicationModel& model, const WebRequest& request, PictureSizes& sizes) {
  // Re-encoding the source over itself would replace the user's original.
  if (IsSameFile(request.source, request.target)) return ME_BAD_ARGUMENT;

  CBatchJob inner;
  inner.SetLoadUpright(true);
  inner.SetItemIndex(sizes.item());  // the save records under the picture's index
  int status = RunInner(model, inner, "LoadCommand", [&](CParameterList& list) {
    GenericCommand::WriteString(list, LoadCommand::kLoadFileName, request.source);
  });
  if (status != command_status::kOk) return status;

  CRasterImage* picture = inner.GetPicture();
  if (request.resize && picture != nullptr && picture->IsValid()) {
    // The resize runs before the turn, so a quarter turn swaps the box.
    const bool quarter = request.angle == 90 || request.angle == 270;
    const int width = quarter ? request.boxHeight : request.boxWidth;
    const int height = quarter ? request.boxWidth : request.boxHeight;
    // Mode 8 makes a picture that fits inside the box exactly the box's size;
    // such a picture keeps its own.
    if (!FitsInside(picture->GetWidth(), picture->GetHeight(), width, height)) {
      status = RunInner(model, inner, "ResizeCommand", [&](CParameterList& list) {
        GenericCommand::WriteBool(list, ResizeCommand::kEnableResize, true);
        GenericCommand::WriteInt(list, ResizeCommand::kThumbnailWidth, width);
        GenericCommand::WriteInt(list, ResizeCommand::kThumbnailHeight, height);
        GenericCommand::WriteInt(list, ResizeCommand::kResizeMode, kWebResizeMode);
        GenericCommand::WriteBool(list, ResizeCommand::kSharpen, false);
      });
      if (status != command_status::kOk) return status;
    }
  }

  if (request.angle != 0) {
    status = RunInner(model, inner, "RotateCommand", [&](CParameterList& list) {
      GenericCommand::WriteInt(list, RotateCommand::kRotationAngle, request.angle);
    });
    if (status != command_status::kOk) return status;
  }

  picture = inner.GetPicture();
  if (picture != nullptr && picture->IsValid() && picture->GetPixelFormat().HasAlpha()) {
    // Grey with alpha is read as ARGB, so a coloured background stays coloured.
    if (picture->GetPixelFormat() == PF_GREY_ALPHA) picture->SetAccessFormat(PF_ARGB32, ACCESS_READ).ThrowIfFailed();
    const COLORREF background = FlattenBackground(model);
    status = RunInner(model, inner, "FlattenCommand", [&](CParameterList& list) {
      GenericCommand::WriteColor(list, FlattenCommand::kBackgroundColor, background);
      GenericCommand::WriteBool(list, FlattenCommand::kTransparent, false);
    });
    if (status != command_status::kOk) return status;
  }

  GenericCommand* save = model.FindCommand("SaveCommand");
  if (save == nullptr) return command_status::kFailed;
  // A save records the picture's size whether it writes or fails, and the file is
  // measured either way, also when the write failure comes as an exception.
  sizes.SizeRecordedBySave();
  try {
    status = RunInner(model, inner, "SaveCommand", [&](CParameterList& list) {
      GenericCommand::WriteString(list, SaveCommand::kSaveFileName, request.target);
      GenericCommand::WriteInt(list, SaveCommand::kOutputFormat, SaveCommand::kFormatJpeg);
      GenericCommand::WriteBool(list, SaveCommand::kDeleteIterator, true);
      GenericCommand::WriteInt(list, SaveCommand::kOutputJPEGQuality, request.quality);
      GenericCommand::WriteInt(list, SaveCommand::kJPEGFormat, request.jpegFormat);
    });
  } catch (...) {
    sizes.AddLengthOf(request.target);
    throw;
  }
  sizes.AddLengthOf(request.target);
  return status;
}

// A plain copy or a lossless turn of a JPEG source: turned upright by its Exif
// `orientation`, then by the angle, and marked upright, so that every viewer shows it
// at the size the pages give, the upright one. The sizes come
// from the written file's header. A failed turn still records what the target holds.
int CopyLosslessly(const WebRequest& request, int orientation, PictureSizes& sizes) {
  const int transform = UprightJpegTransform(orientation, request.angle);
  const bool sameFile = IsSameFile(request.source, request.target);
  int status = ME_SUCCESS;
  if (transform != kJpegTransformNone || orientation != 1) {
    // Turning the file over itself would lose the original's orientation for good.
    status = sameFile ? ME_BAD_ARGUMENT
                      : TransformJpegFileUpright(nullptr, request.source, request.target, transform).GetCode();
  } else if (!sameFile) {  // a file that is its own target already is its copy
    CopyOneFile(request.source, request.target).ThrowIfFailed();
  }

  int width = 0;
  int height = 0;
  int pixelFormat = 0;
  ReadJpegFileInfo(request.target, &width, &height, &pixelFormat);
  sizes.AddSize(CSize(width, height));
  sizes.AddLengthOf(request.target);
  return status;
}

}  // namespace

bool WebImageCommand::IsJpegFormat(int fileFormat) { return fileFormat >= 21 && fileFormat <= kJpegFileFormat; }

void WebImageCommand::SetModel(CApplicationModel* model) { g_lentModel = model; }

WebImageCommand::WebImageCommand() { Setup("WebImageCommand", true); }

void WebImageCommand::InitParameters() { AddParameters(kWebImageParameters); }

int WebImageCommand::Execute(CBatchJob* job) {
  if (job == nullptr || job->GetParameters() == nullptr) return command_status::kFailed;
  const CParameterList& list = *job->GetParameters();
  WebRequest request;
  request.source = ReadString(list, kSrcPath);
  request.target = ReadString(list, kTargetPath);
  request.angle = ReadInt(list, kRotationAngle);
  request.boxWidth = ReadInt(list, kTargetWidth);
  request.boxHeight = ReadInt(list, kTargetHeight);
  request.jpegFormat = ReadInt(list, kJpegFormat);
  request.quality = ReadInt(list, kJpegQuality);
  request.resize = ReadBool(list, kResizeImages);

  CApplicationModel& model = Model();
  PictureSizes sizes(model, job->GetItemIndex());
  if (request.source.IsEmpty() || request.target.IsEmpty()) return command_status::kFailed;

  // Without what the list knew of the source, the picture is re-encoded, and only the
  // loaded picture's size decides about resizing.
  const std::optional<CItemPictureInfo>& info = job->GetItemPictureInfo();
  const bool reencode = !info || !IsJpegFormat(info->fileFormat);
  if (info && FitsInside(info->width, info->height, request.boxWidth, request.boxHeight)) request.resize = false;

  // The re-encode loads the picture upright (the inner job's LoadCommand). A picture
  // that ends without its target written is recorded as failed (the re-encode's save
  // records its own failures too; the model keeps each picture once).
  const auto failed = [&](int status) {
    if (status != command_status::kOk && status != ME_CANCELLED && status != command_status::kCancelled)
      SaveCommand::RecordFailure(job->GetItemIndex());
  };
  int status = command_status::kFailed;
  try {
    status = request.resize || reencode ? Reencode(model, request, sizes)
                                        : CopyLosslessly(request, ReadJpegFileOrientation(request.source), sizes);
  } catch (const CMException& e) {
    failed(e.GetCode() != 0 ? e.GetCode() : command_status::kFailed);
    throw;
  } catch (...) {
    failed(command_status::kFailed);
    throw;
  }
  failed(status);
  return status;
}
