// Lossless rotation and mirroring of JPEG files: the coefficients are moved, not
// decoded and encoded again, and the source's first Exif APP1 and first comment are
// put back into the result.
//
// Partial blocks at the right and bottom edges that a transformation cannot move are
// trimmed. After any transformation but 0, Exif Orientation values other than 1 are
// set to 1 (the pixels now stand as they are to be shown, and a viewer must not turn
// them again); every other byte of the Exif block is kept as it was, its thumbnail
// included.
//
// The whole source is read into memory and the result is built there before the
// target stream is opened (mode 3), so a failure never leaves a half-written target
// and never harms the file that was there.
//
// Codes: 101 a transformation code outside 0..7; 512 the JPEG library refused the
// source; stream failures as thrown by the streams (201, 202, 200, 203, 208).
#pragma once

#include "platform/afx/errorresult.h"

class CImageStream;
class CProgressTracker;

// Transformation codes.
enum : int {
  kJpegTransformNone = 0,
  kJpegTransformMirrorLeftRight = 1,
  kJpegTransformMirrorTopBottom = 2,
  kJpegTransformTranspose = 3,
  kJpegTransformTransverse = 4,
  kJpegTransformRotate90 = 5,
  kJpegTransformRotate180 = 6,
  kJpegTransformRotate270 = 7,
};

// The tracker is not used (the transformation cannot report progress).
CErrorResult TransformJpegFile(CProgressTracker* progress, const char* sourceName, const char* targetName,
                               int transform);
// Reads the source stream (opened and closed here) and writes the target (mode 3).
// Failures come back as the result.
CErrorResult TransformJpeg(CProgressTracker* progress, CImageStream* source, CImageStream* target, int transform);

// As TransformJpegFile, but the result is always marked as standing as it is to be
// shown (Orientation 1), also with transformation 0: for a source whose pixels are
// turned upright by `transform` (see UprightJpegTransform).
CErrorResult TransformJpegFileUpright(CProgressTracker* progress, const char* sourceName, const char* targetName,
                                      int transform);

// The Exif Orientation of a JPEG file, 1 to 8; 1 when the file has none, has a value
// outside 1..8, is no JPEG or cannot be read.
int ReadJpegFileOrientation(const char* fileName);

// The transformation that turns a picture stored with `orientation` upright and then
// a further `clockwiseAngle` degrees (90, 180 or 270; every other angle adds nothing).
int UprightJpegTransform(int orientation, int clockwiseAngle);
