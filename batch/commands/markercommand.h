// MarkerCommand blends a marker picture (a logo stored in a file) onto the job's
// picture: scaled, anchored at one of nine positions, offset inward and mixed with an
// opacity. The option page stores the path with "{APP_PATH}" for the program folder.
//
// Placements (MarkerPlacement), the anchor's edges in brackets: 0 top left, 1 top
// centre, 2 top right, 3 middle left, 4 centre, 5 middle right, 6 bottom left,
// 7 bottom centre, 8 bottom right (any other value: top left). A positive offset moves
// the marker away from the edge it is anchored to (right or down on a centred axis);
// the marker is then kept inside the picture, and a marker larger than the picture is
// cut to it.
//
// Afterwards the picture is stored grey (grey picture, grey marker), RGB 24 (grey
// picture with a colour marker, RGB and indexed pictures) or ARGB (pictures with alpha).
#pragma once

#include "batch/genericcommand.h"
#include "platform/base/wintypes.h"

// Where a w x h marker goes on a W x H picture (w <= W, h <= H): the placement table,
// the offsets, then the shift that keeps it inside. Offsets are taken in 64 bits, so a
// stored value of any size only pushes the marker against an edge.
RECT PlaceMarker(int pictureWidth, int pictureHeight, int markerWidth, int markerHeight, int placement,
                 int horizontalOffset, int verticalOffset);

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
  // 0 when disabled or done; -1 without a picture with pixels, without a path, or when
  // the marker file cannot be read (the picture unchanged); -6 when cancelled.
  int Execute(CBatchJob* job) override;
  // Active while EnableMarker is set and a marker file is named.
  bool IsActive(const CParameterList& parameters) const override;
};
