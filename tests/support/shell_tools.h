// Running the outside tools the tests compare against (ImageMagick, pngcheck, ...).
// Commands go through the shell, so callers quote the paths they build in.
//
// RecordingTools stands in for the desktop's helper programs (xdg-open, xdg-email):
// small scripts in a folder of their own that record the arguments of every call.
#pragma once

#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

namespace gk::test {

// Whether `name` is a command the shell can find; tests skip their check without it.
bool HaveTool(const char* name);

// Runs `command` through the shell, collecting its standard output in `output` when
// given; true when it exited normally with status 0.
bool RunShell(const std::string& command, Bytes* output = nullptr);

// While it lives, PATH holds only its own folder (so no real helper runs, and a tool
// that was not added is missing); the old PATH comes back and the folder goes when it
// ends. The scripts use only the shell's built-in commands. XDG_CACHE_HOME points into
// the folder too, so what the program keeps there for the helpers (the copies of
// mailed pictures) goes with it.
class RecordingTools {
 public:
  RecordingTools();
  ~RecordingTools();
  RecordingTools(const RecordingTools&) = delete;
  RecordingTools& operator=(const RecordingTools&) = delete;

  // A recorder named `name` that ends with `exitStatus`; adding it again replaces it.
  // `alsoRun`, shell text run after recording (with the call's arguments in "$@"), lets
  // a recorder keep what it was handed; it names other programs by absolute path.
  void Add(const std::string& name, int exitStatus = 0, const std::string& alsoRun = std::string());
  void Remove(const std::string& name);
  // The arguments of every call of `name` so far (without the program name), oldest first.
  std::vector<std::vector<std::string>> Calls(const std::string& name) const;
  // The same after waiting (up to a few seconds) until there are at least `count`, for
  // programs started without waiting for them.
  std::vector<std::vector<std::string>> CallsOnceThere(const std::string& name, size_t count) const;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::string oldPath_;
  bool hadPath_ = false;
  std::string oldCache_;
  bool hadCache_ = false;
};

}  // namespace gk::test
