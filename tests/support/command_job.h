// Runs one command on a picture the test owns, the way a job's pipeline would, and the
// fixture of the command tests: a private registry (the commands load their lists from
// it) and the image library's tables made once for the suite.
//
// Header only, for the batch tests and those above them.
#pragma once

#include "batch/batchjob.h"
#include "batch/genericcommand.h"
#include "batch/parameterlist.h"
#include "imaging/core/LibraryTables.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "tests/support/registry_sandbox.h"

namespace gk::test {

inline int RunCommand(GenericCommand& command, CParameterList& list, CRasterImage& picture,
                      CProgressTracker* tracker = nullptr) {
  CBatchJob job;
  job.SetPicture(&picture);
  job.SetParameters(&list);
  job.SetTracker(tracker);
  return command.Execute(&job);
}

class CommandTest : public RegistrySandbox {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitImageLibrary(), 0); }

  static int Run(GenericCommand& command, CParameterList& list, CRasterImage& picture,
                 CProgressTracker* tracker = nullptr) {
    return RunCommand(command, list, picture, tracker);
  }
};

}  // namespace gk::test
