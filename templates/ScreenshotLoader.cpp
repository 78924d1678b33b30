#include "templates/ScreenshotLoader.h"

#include <sys/stat.h>

#include <atomic>

#include "imaging/filters/ImageLoad.h"

namespace gk::templates {

namespace {

// Read by loader threads; swapped by tests.
std::atomic<ScreenshotLoader> g_loader{&LoadScreenshotByContent};

}  // namespace

ScreenshotLoader GetScreenshotLoader() { return g_loader.load(); }

ScreenshotLoader SetScreenshotLoader(ScreenshotLoader loader) {
  return g_loader.exchange(loader != nullptr ? loader : &LoadScreenshotByContent);
}

CErrorResult LoadScreenshotByContent(const char* path, CRasterImage* image) noexcept(false) {
  // The general loader knows every format by its content; transparency is kept so the
  // wizard can show the screenshot over its own background. Only a regular file is
  // read: a FIFO in a package would make the catalogue wait for ever.
  struct stat st {};
  if (path == nullptr || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return CErrorResult(ME_FILE_OPEN);
  try {
    return CErrorResult(LoadImageFile(nullptr, path, image, nullptr, 0, 0xFFFFFF));
  } catch (const CMException& failure) {
    return CErrorResult(failure);
  }
}

}  // namespace gk::templates
