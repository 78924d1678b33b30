// Running the outside tools the tests compare against (ImageMagick, pngcheck, ...).
// Commands go through the shell, so callers quote the paths they build in.
#pragma once

#include <string>

#include "tests/support/file_bytes.h"

namespace gk::test {

// Whether `name` is a command the shell can find; tests skip their check without it.
bool HaveTool(const char* name);

// Runs `command` through the shell, collecting its standard output in `output` when
// given; true when it exited normally with status 0.
bool RunShell(const std::string& command, Bytes* output = nullptr);

}  // namespace gk::test
