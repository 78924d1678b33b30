// Runs BASIC programs for the graphics tests, in plain C++ types so that the tests
// may include the drawing layer beside it (the interpreter's command names RECT and
// ERROR would clash with the platform's declarations).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kitbasic_test {

struct GraphicRun {
  bool failed = false;
  std::string output;
  std::vector<std::string> messages;  // "Warning: text", "Error: text", ...
  bool has(const std::string &message) const;
};

// Compiles and runs `program` as a host does; `at_end` is called at the end of the
// run while the graphics window is still open. Everything tracked is freed after.
GraphicRun run_graphic(const std::string &program, const std::function<void()> &at_end = {});

}  // namespace kitbasic_test
