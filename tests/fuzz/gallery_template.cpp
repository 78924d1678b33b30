// Fuzz target: the gallery template package reader (CGalleryTemplate::Load) over
// arbitrary package text. The package folder holds a small screenshot, so names in
// the input can reach a picture that loads. The reader must never crash, overrun or
// leak, and every file and folder it accepts must stay inside the package and
// output folders.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "templates/GalleryTemplate.h"
#include "tests/fuzz/fuzz_sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gk::fuzz::Sandbox& sandbox = gk::fuzz::Sandbox::Get();
  static const bool prepared = !sandbox.Put("screenshot.png", gk::fuzz::Sandbox::SmallBmp()).empty();
  (void)prepared;
  if (data == nullptr) return 0;
  const std::string path = sandbox.Put("input.gkt", data, size);
  if (path.empty()) return 0;
  CGalleryTemplate package;
  try {
    package.Load(path.c_str()).GetCode();
  } catch (const CMException&) {
  }
  const std::string folder = sandbox.Folder() + "/";
  for (const auto& [source, destination] : package.GetFiles()) {
    if (source.str().compare(0, folder.size(), folder) != 0) std::abort();
    if (gk::templates::ReachesOutside(source.GetString() + folder.size())) std::abort();
    if (gk::templates::ReachesOutside(destination.GetString())) std::abort();
  }
  for (const CString& name : package.GetDirectories())
    if (gk::templates::ReachesOutside(name.GetString())) std::abort();
  return 0;
}
