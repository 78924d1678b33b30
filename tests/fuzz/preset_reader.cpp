// Fuzz target: the preset file reader (CPreset::Load) over arbitrary file contents,
// into the parameter store of the program's real commands, then the writer over what
// was read. Neither may crash, overrun or leak, whatever the file holds, and no file
// may add a list to the store (each list is a registry key).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "batch/applicationmodel.h"
#include "batch/presets.h"
#include "tests/fuzz/fuzz_sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gk::fuzz::Sandbox& sandbox = gk::fuzz::Sandbox::Get();
  // Made once: building the commands is far slower than reading a preset. Never
  // destroyed, so nothing is saved at exit.
  static CApplicationModel* const model = new CApplicationModel;
  static const size_t lists = model->GetParameterStore().GetCount();
  if (data == nullptr) return 0;
  const std::string path = sandbox.Put("input.gkst", data, size);
  if (path.empty()) return 0;
  CParameterStore& store = model->GetParameterStore();
  CPreset::Load(path.c_str(), store);
  if (store.GetCount() != lists) std::abort();
  std::string text;
  WritePresetText(store, text);
  return 0;
}
