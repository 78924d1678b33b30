/*
 * Paints the texture over the target through a canvas attached for this one call; if attaching
 * fails, it returns without painting or reporting an error.
 */
#include "imaging/draw/TextureFill.h"

#include <algorithm>

#include "imaging/core/RasterImage.h"
#include "imaging/draw/DrawingFacade.h"
#include "imaging/filters/AffineMatrix.h"

void FillWithTexture(CRasterImage& target, const CRasterImage& texture, const CAffineMatrix* matrix, int opacity) {
  CImageCanvas canvas(PF_RGB24);
  if (canvas.AttachImage(target) != 0) return;
  // Bilinear, wrapping at the texture's edges so that it tiles.
  CBrushHolder holder;
  holder.SetImageBrush(texture, false, matrix != nullptr ? matrix->GetElements() : nullptr, 1, 0, 0);
  canvas.SetFillBrush(holder);
  // Clamped before the cast, since 256 would wrap to 0.
  canvas.SetFillOpacity(BYTE(std::clamp(opacity, 0, 255)));
  canvas.FillAll();
  canvas.DetachImage();
}
