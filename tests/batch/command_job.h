// Runs one command on a picture the test owns, the way a job's pipeline would.
#pragma once

#include "batch/batchjob.h"
#include "batch/genericcommand.h"
#include "batch/parameterlist.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"

namespace gk::test {

inline int RunCommand(GenericCommand& command, CParameterList& list, CRasterImage& picture,
                      CProgressTracker* tracker = nullptr) {
  CBatchJob job;
  job.SetPicture(&picture);
  job.SetParameters(&list);
  job.SetTracker(tracker);
  return command.Execute(&job);
}

}  // namespace gk::test
