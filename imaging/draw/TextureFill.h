// Tiling a texture over a whole picture, as the frame command lays its texture under
// the frame: bilinear sampling, wrapping at the texture's edges.
#pragma once

class CAffineMatrix;
class CRasterImage;

// Tiles the texture over the whole target (bilinear sampling through `matrix`, null
// for the identity) at `opacity` 0..255.
void FillWithTexture(CRasterImage& target, const CRasterImage& texture, const CAffineMatrix* matrix, int opacity);
