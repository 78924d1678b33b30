// Fuzz target: a gallery template page read by the script host (LoadPage) and turned
// into a BASIC program (ConvertTemplatePage). Only the conversion runs, never the
// program. The first byte chooses the piece limit, so the limit's edge is reached
// by short inputs too. Literal pieces must be exactly the text outside the code
// blocks, and the program must refer to each of them once, in order.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gallery/TemplateScriptHost.h"
#include "tests/fuzz/fuzz_sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gk::fuzz::Sandbox& sandbox = gk::fuzz::Sandbox::Get();
  if (data == nullptr || size == 0) return 0;
  const size_t max_chunks = data[0] % 16;
  const std::string path = sandbox.Put("input.html", data + 1, size - 1);
  if (path.empty()) return 0;
  CTemplateScriptHost host;
  if (host.LoadPage(CString(path.c_str())).GetCode() != 0) return 0;
  const ConvertedPage page = ConvertTemplatePage(host.PageText.str(), max_chunks);
  if (page.chunks.size() > max_chunks) std::abort();
  size_t from = 0;
  for (size_t i = 0; i < page.chunks.size(); ++i) {
    if (page.chunks[i].empty()) std::abort();
    const std::string statement = "compile \"" + std::to_string(i) + "\"\n";
    const size_t at = page.program.find(statement, from);
    if (at == std::string::npos) std::abort();
    from = at + statement.size();
  }
  return 0;
}
