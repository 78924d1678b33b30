// Fuzz target: BASIC pages run by the template script host with the limits of
// downloaded content, a step limit, a small memory limit and a time limit (waits
// included). The input is the page; without "<?kit" it is taken as one code block.
// Every run must come back, release every interpreter block, clear its stop
// request, leave the host usable and write nothing beside its output folder.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Common/kitbasic/kithost.h"
#include "gallery/TemplateScriptHost.h"
#include "tests/fuzz/fuzz_sandbox.h"

namespace {

std::chrono::steady_clock::time_point g_started;

// Ends a page that runs (or waits) longer than a moment.
int TooLong() { return std::chrono::steady_clock::now() - g_started > std::chrono::milliseconds(200) ? 1 : 0; }

size_t EntriesIn(const std::string& folder) {
  std::error_code ec;
  size_t n = 0;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gk::fuzz::Sandbox& sandbox = gk::fuzz::Sandbox::Get();
  static const std::string out = [&] {
    std::filesystem::create_directories(sandbox.Folder() + "/out");
    std::filesystem::create_directories(sandbox.Folder() + "/pkg");
    sandbox.Put("pkg/data.txt", "one\ntwo\n");
    sandbox.Put("pkg/lib.kit", "export sub twice(n)\nreturn 2 * n\nend sub\n");
    return sandbox.Folder() + "/out";
  }();
  static const size_t entries = EntriesIn(sandbox.Folder());
  if (data == nullptr) return 0;
  std::string page(reinterpret_cast<const char*>(data), size);
  if (page.find("<?kit") == std::string::npos) page = "<?kit\n" + page + "\nkit?>";

  kithost::SetStepLimit(20000);
  kithost::SetStopPoll(TooLong);
  CTemplateScriptHost host;
  host.MemoryLimit = size_t{8} << 20;
  host.InitInterpreter();
  host.PageText = CString(page);
  host.SetPackageFolder(CString((sandbox.Folder() + "/pkg/").c_str()));
  host.SetOutputFolder(CString(out.c_str()));
  host.SetStartPage("index.html");
  g_started = std::chrono::steady_clock::now();
  const int code = host.Run().GetCode();
  kithost::SetStopPoll(nullptr);
  kithost::SetStepLimit(0);
  if (code != 0 && code != ME_BAD_ARGUMENT) std::abort();
  if (kithost::TrackedBlocks() != 0 || kithost::StopRequested() || kithost::SandboxActive()) std::abort();
  if (std::chrono::steady_clock::now() - g_started > std::chrono::seconds(5)) std::abort();
  if (EntriesIn(sandbox.Folder()) != entries) std::abort();  // nothing beside out/ and pkg/
  // Scripts may fill the output folder; the next input starts from an empty one.
  if (EntriesIn(out) > 64) {
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    std::filesystem::create_directories(out, ec);
  }
  return 0;
}
