// Fuzz target: the image list file reader (CApplicationModel::LoadImageList) over
// arbitrary file contents. Two small pictures lie in the current folder, so relative
// names in the input can reach real entries. The reader must never crash, overrun
// or leak; a refused file must leave the list as it was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "batch/applicationmodel.h"
#include "tests/fuzz/fuzz_sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gk::fuzz::Sandbox& sandbox = gk::fuzz::Sandbox::Get();
  static const std::string kept = sandbox.Put("a.bmp", gk::fuzz::Sandbox::SmallBmp());
  static CApplicationModel* const model = [&] {
    sandbox.Put("b.bmp", gk::fuzz::Sandbox::SmallBmp());
    return new CApplicationModel;  // never destroyed, so nothing is saved at exit
  }();
  if (data == nullptr) return 0;
  const std::string path = sandbox.Put("input.gklst", data, size);
  if (path.empty()) return 0;
  CImageFileList& list = model->GetImageList();
  list.AddFile(kept.c_str());
  if (model->LoadImageList(path.c_str()).GetCode() != ME_SUCCESS &&
      (list.GetCount() != 1 || list.GetPath(0).str() != kept))
    std::abort();
  // The next input starts from an empty list with no loader running.
  list.StopLoading();
  list.RemoveAll();
  return 0;
}
