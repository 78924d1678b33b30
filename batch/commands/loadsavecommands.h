// LoadCommand opens a pipeline (decodes the picture's source file into the job's
// picture); SaveCommand closes a batch pipeline (encodes the picture into the target
// file). Both always run. LoadCommand's list is never stored in the registry: the
// job builders set its file name per picture.
#pragma once

#include "batch/genericcommand.h"

class LoadCommand : public GenericCommand {
 public:
  enum Index { kLoadFileName = 0, kDraftLoad = 1, kLoadWidth = 2, kLoadHeight = 3 };

  LoadCommand();
  void InitParameters() override;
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

  SaveCommand();
  void InitParameters() override;
  int Execute(CBatchJob* job) override;
};
