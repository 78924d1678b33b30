// Pictures stored turned or mirrored, as the Orientation tag of TIFF and Exif
// describes them (1 upright; 2 mirrored left to right; 3 half turn; 4 mirrored top to
// bottom; 5 transposed; 6 to be turned a quarter clockwise; 7 transverse; 8 to be
// turned a quarter anticlockwise), made upright by moving whole pixels.
#pragma once

class CProgressTracker;
class CRasterImage;

// Turns the picture as stored upright by `orientation` (values outside 2..8 leave it
// as it is). 0, ME_CANCELLED through the tracker, or the picture's failure code.
int OrientImage(CRasterImage* image, int orientation, CProgressTracker* tracker);

// Whether an orientation swaps width and height (5 to 8).
inline bool OrientationSwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }
