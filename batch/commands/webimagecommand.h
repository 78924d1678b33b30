// WebImageCommand writes the large JPEG picture of one gallery picture and records
// its size for the gallery pages: a plain copy or lossless turn when the source is a
// JPEG that needs no resizing, else load, resize, rotate, flatten and save on a
// private job with copies of the registered commands' lists. Always active.
//
// The written picture always stands upright with Exif orientation 1: a JPEG whose
// Exif orientation is not 1 is turned (losslessly where it is only copied) before the
// angle is applied, and the recorded size is the upright one.
//
// What the command knows of the source (size, file format) is the copy the job's
// item carries (CBatchItem::SetPictureInfo); an item without one is re-encoded, and
// its size is taken from the loaded picture.
//
// Every picture the command runs for appends exactly one saved size and one file
// size to the model's lists, also when it fails or throws (0 x 0 and 0 for what was
// not written), so the lists stay aligned with the gallery's pictures. Pictures that
// already fit inside the target box are never enlarged or stretched. A target that
// is the source file itself is never written: a plain copy has nothing to do, a
// lossless turn or a re-encode answers 101 and the file stays as it was.
#pragma once

#include "batch/genericcommand.h"

class CApplicationModel;

class WebImageCommand : public GenericCommand {
 public:
  enum Index {
    kSrcPath = 0,
    kTargetPath = 1,
    kRotationAngle = 2,
    kTargetWidth = 3,
    kTargetHeight = 4,
    kJpegFormat = 5,
    kJpegQuality = 6,
    kResizeImages = 7,
    kImageInfoData = 8,  // kept for stored lists; the item's picture information is read
  };

  // File format ids whose files are JPEG already and can be copied or turned as they
  // are.
  static bool IsJpegFormat(int fileFormat);

  // The model the command takes its inner commands, background colour and size
  // lists from: the program's own (GetApplicationModel) unless one is lent here
  // (tests); null returns to the program's.
  static void SetModel(CApplicationModel* model);

  WebImageCommand();
  void InitParameters() override;
  // -1 without a job or parameter list, an empty source or target path, or a missing
  // inner command; a failing inner command's status; for a lossless turn the
  // transformation's code; else 0. Failures of a copy or header read are thrown.
  int Execute(CBatchJob* job) override;
};
