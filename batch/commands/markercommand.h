// MarkerCommand blends a marker picture (a logo stored in a file) onto the job's
// picture: scaled, anchored at one of nine positions, offset inward and mixed with an
// opacity. The option page stores the path with "{APP_PATH}" for the program folder.
#pragma once

#include "batch/genericcommand.h"

class MarkerCommand : public GenericCommand {
 public:
  enum Index {
    kMarkerPlacement = 0,
    kMarkerVerticalOffset = 1,
    kMarkerHorizontalOffset = 2,
    kMarkerOpacity = 3,
    kMarkerSize = 4,
    kMarkerFilePath = 5,
    kMarkerResourceID = 6,
    kEnableMarker = 7,
  };

  MarkerCommand();
  void InitParameters() override;
  int Execute(CBatchJob* job) override;
  // Active while EnableMarker is set and a marker file is named.
  bool IsActive(const CParameterList& parameters) const override;
};
