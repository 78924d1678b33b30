// LoadCommand opens a pipeline (decodes the picture's source file into the job's
// picture); SaveCommand closes a batch pipeline (encodes the picture into the target
// file). Both always run. LoadCommand's list is never stored in the registry: the
// job builders set its file name per picture.
//
// A source that cannot be read leaves the job an empty picture (0 x 0, no pixels):
// every later command of the pipeline answers -1 for it, and SaveCommand writes
// nothing. A save goes to a temporary file beside the target that replaces it only
// once complete, so a failed save keeps the file that was there.
#pragma once

#include "batch/genericcommand.h"
#include "imaging/core/JpegCodec.h"
#include "platform/afx/geometry.h"

class LoadCommand : public GenericCommand {
 public:
  enum Index { kLoadFileName = 0, kDraftLoad = 1, kLoadWidth = 2, kLoadHeight = 3 };

  LoadCommand();
  void InitParameters() override;
  // -1 for an empty file name, -6 when the decode was cancelled, else 0 (also when
  // the file could not be read: the job's picture is then empty). Grey, RGB and
  // ARGB pictures come in as they are, indexed ones as RGB. On a job that loads
  // upright (CBatchJob::SetLoadUpright) a JPEG is turned by its Exif orientation.
  int Execute(CBatchJob* job) override;
};

class SaveCommand : public GenericCommand {
 public:
  enum Index {
    kSaveFileName = 0,
    kOutputFormat = 1,       // 0 BMP, 1 JPEG, 2 TIFF, 3 PNG
    kOutputJPEGQuality = 2,
    kJPEGFormat = 3,         // 0 plain, 1 optimised, 2 progressive, 3 the third flag
    kBMPCompression = 4,     // 1 run-length encoding
    kBMPType = 5,            // 1 OS/2 header
    kDeleteIterator = 6,     // free the picture after saving
  };
  enum OutputFormat { kFormatBmp = 0, kFormatJpeg = 1, kFormatTiff = 2, kFormatPng = 3 };

  // Receives the width and height of every picture a save meets, with the index of
  // the job's item (0 x 0 for an empty picture, which is not written). The
  // application model installs its saved-size list here; null records nothing.
  using SizeRecorder = void (*)(size_t itemIndex, CSize size);
  static void SetSizeRecorder(SizeRecorder recorder);
  // Receives the index of the job's item whose picture a save did not write: it had
  // no picture (its source could not be read) or the writer failed. A cancelled
  // write is not a failure. The application model installs its list here.
  using FailureRecorder = void (*)(size_t itemIndex);
  static void SetFailureRecorder(FailureRecorder recorder);
  // Tells the installed recorder (commands that write pictures of their own, too).
  static void RecordFailure(size_t itemIndex);
  // The writer's options for a quality and a JPEG format (kJPEGFormat); what the
  // JPEG options dialog previews with.
  static CJpegSaveOptions JpegOptionsFor(int quality, int jpegFormat);

  SaveCommand();
  void InitParameters() override;
  // -1 for an empty file name (nothing written or recorded) or an empty picture
  // (size recorded, nothing written); else 0. An unknown format writes nothing and
  // answers 0. The size is recorded and, with DeleteIterator, the picture freed
  // before a failure of the writer is thrown as a CMException with its code.
  int Execute(CBatchJob* job) override;
};
