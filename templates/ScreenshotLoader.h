// How a template package's screenshot picture is decoded.
//
// The reader calls one replaceable loader. The default one is the general picture
// loader (every format the program reads, recognised by content). Tests install their
// own when they want no decoding at all.
#pragma once

#include "platform/afx/errorresult.h"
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
