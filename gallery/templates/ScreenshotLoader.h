// How a template package's screenshot picture is decoded.
//
// The reader calls one replaceable loader. The default one recognises BMP, PNG and GIF
// by the file's first bytes and hands the file to that codec; anything else fails with
// ME_BMP_FORMAT. Tests (and the general picture loader, once there is one) install
// their own.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "imaging/core/RasterImage.h"

namespace gk::templates {

using ScreenshotLoader = CErrorResult (*)(const char* path, CRasterImage* image);

// The loader in use.
ScreenshotLoader GetScreenshotLoader();
// Installs `loader` and answers the one it replaces; nullptr restores the default.
ScreenshotLoader SetScreenshotLoader(ScreenshotLoader loader);

// The default loader described above.
CErrorResult LoadScreenshotByContent(const char* path, CRasterImage* image) noexcept(false);

}  // namespace gk::templates
